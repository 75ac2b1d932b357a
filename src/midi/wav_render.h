// Offline rendering of a Standard MIDI File through the built-in synthesizer into a WAV file:
// 44.1 kHz, stereo, 16 bit, as fast as the machine allows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vemmo {

inline constexpr int wavSampleRate = 44100;
inline constexpr int wavChannels = 2;

// Called now and then with the share of the song rendered so far, from 0 to 1.
using RenderProgress = std::function<void(double)>;

struct WavRenderResult {
    // Empty on success; otherwise what went wrong, naming the file concerned.
    std::string error;
    // Sample frames written (one frame is one left and one right sample).
    std::int64_t frames = 0;
    bool ok() const { return error.empty(); }
};

// A fade-out: full volume until `startSeconds`, then down to silence over `seconds`, where the
// render ends.
struct WavFade {
    double startSeconds = 0.0;
    double seconds = 0.0;
};

// Renders `midiPath` with the SoundFont at `soundFontPath` into `wavPath`. After the song's last
// event the sound is rendered on until it has died away (at most `maxTailSeconds`), so that
// reverb and released notes are not cut. The WAV file is written whole or not at all: on any
// failure no file is left at `wavPath` beyond what was there before. With a fade the render
// ends where the fade does.
WavRenderResult renderMidiToWav(const std::string& midiPath, const std::string& wavPath,
                                const std::string& soundFontPath,
                                const RenderProgress& progress = {}, double maxTailSeconds = 3.0,
                                std::optional<WavFade> fade = std::nullopt);

} // namespace vemmo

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

// Another render of the same song whose loudness a render takes on: the MIDI file and the
// SoundFont it is rendered with.
struct WavLevelMatch {
    std::string midiPath;
    std::string soundFontPath;
};

// What matching the loudness did, in dB (RMS of both channels over the whole file; dBFS).
struct WavLevel {
    double referenceRms = 0.0;
    // The render before its gain, the gain, and the render written.
    double renderedRms = 0.0;
    double renderedPeak = 0.0;
    double gain = 0.0;
    double writtenRms = 0.0;
    double writtenPeak = 0.0;
    // The limiter brought peaks down to levelCeilingDecibels, the loudest by this much.
    bool limited = false;
    double mostLimiting = 0.0;
};

struct WavRenderResult {
    // Empty on success; otherwise what went wrong, naming the file concerned.
    std::string error;
    // Sample frames written (one frame is one left and one right sample).
    std::int64_t frames = 0;
    // Set when the render matched another's loudness.
    std::optional<WavLevel> level;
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
//
// With `level` the render is made as loud as the other render (the same RMS, fade and tail
// alike), as far as levelMostGainDecibels allows, and its peaks are limited to
// levelCeilingDecibels instead of clipping. That takes a render of the other file and one
// more of this one (two when the limiter works) beyond the one written; the progress counts
// them all.
WavRenderResult renderMidiToWav(const std::string& midiPath, const std::string& wavPath,
                                const std::string& soundFontPath,
                                const RenderProgress& progress = {}, double maxTailSeconds = 3.0,
                                std::optional<WavFade> fade = std::nullopt,
                                const std::optional<WavLevelMatch>& level = std::nullopt);

} // namespace vemmo

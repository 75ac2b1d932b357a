// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, played through the machine's
// audio output, so that Vemmo makes sound without any MIDI port or external synthesizer. Part of
// the device library (device_table.h); the core reaches it only through that table.
#pragma once

#include "midi/midi_device.h"
#include "midi/sound_font.h"
#include "midi/wav_render.h"

#include <cstdint>
#include <fluidsynth.h>
#include <memory>
#include <string>
#include <vector>

namespace vemmo {

// Plays one packed short message (status in the lowest byte) on the synthesizer. System real-time
// messages have no meaning for it and are dropped.
void playShortMessage(fluid_synth_t* synth, std::uint32_t packed);

// The synthesizer settings of both the real-time device and the WAV renderer, so that a rendered
// song sounds as it plays: 44.1 kHz, reverb and chorus on, a gain that leaves headroom for fifteen
// tracks.
void applySynthSettings(fluid_settings_t* settings);

// FluidSynth's own messages never reach the terminal: Vemmo says once, in its own words, why there
// is no sound. Safe to call any number of times.
void silenceFluidSynthLog();

// The built-in synthesizer on the given SoundFont and audio driver. The SoundFont is loaded at the
// first open and kept; every close silences the synthesizer and releases the audio output.
class FluidSynthDevice final : public MidiDevice {
public:
    FluidSynthDevice(std::string soundFontPath, std::string audioDriver);
    ~FluidSynthDevice() override;
    FluidSynthDevice(const FluidSynthDevice&) = delete;
    FluidSynthDevice& operator=(const FluidSynthDevice&) = delete;

    bool open() override;
    // Makes the synthesizer and loads the SoundFont without opening the audio output, so that a
    // temporary SoundFont file can be removed before playing; open does it when it was not done.
    bool loadSoundFont();
    void sendShortMessage(std::uint32_t packed) override;
    void close() override;
    std::string name() const override;
    bool isBuiltInSynthesizer() const override { return true; }

    // What the last failed open reported, for messages.
    const std::string& lastError() const { return lastError_; }

private:
    std::string soundFontPath_;
    std::string audioDriver_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    bool soundFontLoaded_ = false;
    std::string lastError_;
};

// The audio driver through which the synthesizer can play on this machine, found by opening each
// candidate once; empty, with the reason in `problem`, when none opens.
std::string findAudioDriver(std::string& problem);

// The built-in synthesizer on the SoundFont found by VEMMO_SOUNDFONT or the standard paths and on
// a working audio driver; nothing, with the reason in `problem`, when either is missing.
std::unique_ptr<MidiDevice> makeFluidSynthDevice(std::string& problem);

// The renderer behind renderMidiToWav (wav_render.h), with the same contract.
WavRenderResult renderMidiToWavWithFluidSynth(const std::string& midiPath,
                                              const std::string& wavPath,
                                              const std::string& soundFontPath,
                                              const RenderProgress& progress, double maxTailSeconds,
                                              std::optional<WavFade> fade,
                                              const std::optional<WavLevelMatch>& level);
// The built-in synthesizer on the SoundFont file `soundFontPath`, already loaded (the file may be
// removed once it returns), and on a working audio driver; nothing, with the reason in
// `problem`, when there is no audio output or the file is no SoundFont.
std::unique_ptr<FluidSynthDevice> makeFluidSynthDevice(const std::string& soundFontPath,
                                                       std::string& problem);

} // namespace vemmo

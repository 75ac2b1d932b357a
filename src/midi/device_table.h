// The boundary between the core and the device library (vemmo-devices.so), which alone links
// FluidSynth, RtMidi, RtAudio, libsndfile and JACK: one table of factory functions behind the
// MidiDevice and AudioOutput interfaces.
#pragma once

#include "midi/audio_output.h"
#include "midi/midi_device.h"
#include "midi/wav_render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

// Raised whenever the table or a type it passes changes its layout.
inline constexpr std::uint32_t deviceTableVersion = 6;

// The library's file name; it lies beside the program that loads it.
inline constexpr const char* deviceLibraryFileName = "vemmo-devices.so";

// The one symbol the library exports: vemmo_device_table below.
inline constexpr const char* deviceTableSymbol = "vemmo_device_table";

// Both sides are built together by one compiler, so the table passes our C++ types; the version
// and the build commit keep a library of another build from being used.
struct DeviceTable {
    std::uint32_t version;
    const char* buildCommit;
    // Appends the output ports of one API, numbered on from those already in `ports`.
    void (*appendMidiPorts)(std::vector<MidiPortInfo>& ports, MidiPortApi api);
    // An RtMidi output on `port`; the caller owns it.
    MidiDevice* (*makeMidiPortDevice)(const MidiPortInfo& port);
    // The built-in synthesizer, or null with the reason in `problem`; the caller owns it.
    MidiDevice* (*makeSynthesizerDevice)(std::string& problem);
    // The built-in synthesizer on the SoundFont file `soundFontPath`, already loaded, or null with
    // the reason in `problem`; the caller owns it.
    MidiDevice* (*makeSynthesizerDeviceOn)(const std::string& soundFontPath, std::string& problem);
    WavRenderResult (*renderMidiToWav)(const std::string& midiPath, const std::string& wavPath,
                                       const std::string& soundFontPath,
                                       const RenderProgress& progress, double maxTailSeconds,
                                       std::optional<WavFade> fade,
                                       const std::optional<WavLevelMatch>& level);
    // The default audio output, or null with the reason in `problem`; the caller owns it.
    AudioOutput* (*makeAudioOutput)(int sampleRate, std::string& problem);
    bool (*writeStereoWav)(const std::string& path, const std::vector<float>& samples,
                           int sampleRate, std::string& problem);
    bool (*resampleStereo)(const std::vector<float>& samples, double fromRate, int toRate,
                           std::vector<float>& out, std::string& problem);
};

} // namespace vemmo

// Defined by the device library only; the core finds it with dlsym.
extern "C" const vemmo::DeviceTable* vemmo_device_table();

// The device library's entry: the table through which the core reaches FluidSynth, RtMidi and
// JACK. This library is loaded at run time only by the commands that make sound.
#include "midi/device_table.h"
#include "midi/fluidsynth_device.h"
#include "midi/rtaudio_output.h"
#include "midi/rtmidi_device.h"
#include "midi/sndfile_wav.h"
#include "util/version.h"

namespace vemmo {
namespace {

MidiDevice* makeMidiPortDevice(const MidiPortInfo& port) {
    return makeRtMidiDevice(port).release();
}

MidiDevice* makeSynthesizerDevice(std::string& problem) {
    return makeFluidSynthDevice(problem).release();
}

MidiDevice* makeSynthesizerDeviceOn(const std::string& soundFontPath, std::string& problem) {
    return makeFluidSynthDevice(soundFontPath, problem).release();
}

constexpr DeviceTable deviceTable{deviceTableVersion,
                                  buildCommit,
                                  &appendRtMidiPorts,
                                  &makeMidiPortDevice,
                                  &makeSynthesizerDevice,
                                  &makeSynthesizerDeviceOn,
                                  &renderMidiToWavWithFluidSynth,
                                  &makeRtAudioOutput,
                                  &writeStereoWavWithSndfile,
                                  &resampleStereoWithSoxr};

} // namespace
} // namespace vemmo

extern "C" __attribute__((visibility("default"))) const vemmo::DeviceTable* vemmo_device_table() {
    return &vemmo::deviceTable;
}

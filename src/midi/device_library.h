// Loads the device library (FluidSynth, RtMidi, JACK) at run time, the first time a command wants
// sound, so that exports and listings never load an audio or MIDI-port library.
#pragma once

#include "midi/device_table.h"

#include <string>

namespace vemmo {

// Where the device library is looked for: beside the running program.
std::string deviceLibraryPath();

// The table of the device library, loaded on the first call and kept for the life of the
// process (its devices' code lives in it). Null when it cannot be loaded, with the reason in
// `problem` as a clause that fits into a sentence.
const DeviceTable* loadDeviceTable(std::string& problem);

} // namespace vemmo

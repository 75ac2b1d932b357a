// MIDI output ports through RtMidi, the system's MIDI service and a running JACK server. Part of
// the device library (device_table.h); the core reaches it only through that table.
#pragma once

#include "midi/midi_device.h"

#include <memory>
#include <vector>

namespace vemmo {

// Appends the output ports of one API, numbered on from those already listed. No JACK server is
// ever started for this.
void appendRtMidiPorts(std::vector<MidiPortInfo>& ports, MidiPortApi api);

// An output on `port`, which it reopens by name on the port's API at every open.
std::unique_ptr<MidiDevice> makeRtMidiDevice(const MidiPortInfo& port);

} // namespace vemmo

// The choice of MIDI output from the window's Options menu: the built-in synthesizer or one of the
// system's MIDI output ports.
#pragma once

#include "midi/midi_device.h"
#include "session/host.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

struct Program;

struct MidiOutputChoice {
    std::string caption;
    // The port's name; nothing for the built-in synthesizer.
    std::optional<std::string> port;
    bool current = false;
};

// The built-in synthesizer first, then every output port the system offers; the output that
// plays is marked current, none when playback is silent.
std::vector<MidiOutputChoice> midiOutputChoices(const Program& program);
// The same for the ports given.
std::vector<MidiOutputChoice> midiOutputChoices(const Program& program,
                                                const std::vector<MidiPortInfo>& ports);

// Puts `device` in place of the current output. A song that is playing goes on through the new
// device: the old one is silenced and closed, the new one opened. During an export neither is
// touched until the export has ended.
void switchMidiOutput(Program& program, std::unique_ptr<MidiDevice> device);

// Chooses the output of a menu entry (nothing: the built-in synthesizer) and remembers the
// choice. Shows why there is no sound when the chosen output cannot make any.
void chooseMidiOutput(Program& program, const std::optional<std::string>& port);

} // namespace vemmo

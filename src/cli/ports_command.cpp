// `vemmo-cli ports`: the MIDI output ports this machine offers, with the default one marked.
#include "cli/cli_commands.h"
#include "midi/midi_device.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace vemmo::cli {

// Registers the subcommand so that parsing only stores the listing in commands.chosen; the listing
// runs when that is called, and its return value is the status. The port setting is therefore read
// at that moment, and listMidiOutputPorts uses it to mark the default.
void addPortsCommand(CLI::App& app, CommandTable& commands) {
    auto* ports = app.add_subcommand(
        "ports", "List the MIDI output ports; '*' marks the default output (setting "
                 "VEMMO_MIDI_PORT chooses by name)");
    ports->callback([&commands] {
        commands.chosen = [] {
            const auto setting = midiPortSetting();
            const auto list = listMidiOutputPorts(setting);
            if (list.empty()) {
                // An empty list counts as a failure only when midiPortProblem gives a reason;
                // otherwise it returns 0.
                const std::string problem = midiPortProblem();
                if (!problem.empty()) {
                    std::cerr << "No MIDI output ports: " << problem << ".\n";
                    return 1;
                }
                std::cerr << "No MIDI output ports; playback runs silently.\n";
                return 0;
            }
            for (const auto& port : list) {
                std::cout << (port.isDefault ? "* " : "  ") << port.number << ": " << port.name
                          << "\n";
            }
            return 0;
        };
    });
}

} // namespace vemmo::cli

#include "ui/commands/output_commands.h"

#include "ui/model/program.h"

namespace vemmo {

std::vector<MidiOutputChoice> midiOutputChoices(const Program& program) {
    std::vector<MidiOutputChoice> choices;
    choices.push_back({"Built-in synthesizer", std::nullopt, !program.midiPortChoice});
    for (const MidiPortInfo& port : listMidiOutputPorts(std::nullopt)) {
        choices.push_back({port.name, port.name, program.midiPortChoice == port.name});
    }
    return choices;
}

void switchMidiOutput(Program& program, std::unique_ptr<MidiDevice> device) {
    MidiOut& out = program.midiOut;
    const bool reopen = out.deviceOpen && !out.exporting;
    program.setMidiDevice(std::move(device));
    if (reopen) {
        out.open(-1);
    }
}

void chooseMidiOutput(Program& program, const std::optional<std::string>& port) {
    MidiDeviceChoice choice = chooseDefaultMidiDevice(port);
    program.midiPortChoice = port;
    switchMidiOutput(program, std::move(choice.device));
    if (!choice.silenceReason.empty() && program.host != nullptr) {
        MessageBox box;
        box.text = choice.silenceReason;
        box.icon = MessageIcon::Warning;
        program.host->showMessage(box);
    }
}

} // namespace vemmo

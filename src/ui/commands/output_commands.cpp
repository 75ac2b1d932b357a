#include "ui/commands/output_commands.h"

#include "ui/model/program.h"

namespace vemmo {

std::vector<MidiOutputChoice> midiOutputChoices(const Program& program) {
    return midiOutputChoices(program, listMidiOutputPorts(std::nullopt));
}

std::vector<MidiOutputChoice> midiOutputChoices(const Program& program,
                                                const std::vector<MidiPortInfo>& ports) {
    // What plays, not what was asked for: the default rule may have chosen a port (no SoundFont,
    // no audio output), and a chosen port may have been missing.
    const MidiDevice* device = program.midiDevice.get();
    // Without a device this is false and the name below stays empty.
    const bool synthesizer = device != nullptr && device->isBuiltInSynthesizer();
    const std::string deviceName = device != nullptr && !synthesizer ? device->name() : "";
    std::vector<MidiOutputChoice> choices;
    choices.push_back({"Built-in synthesizer", std::nullopt, synthesizer});
    // Starting from the synthesizer's state keeps ports unmarked while it plays. After the first
    // match it also keeps a second port of the same name unmarked.
    bool found = synthesizer;
    for (const MidiPortInfo& port : ports) {
        const bool current = !found && port.name == deviceName;
        found = found || current;
        choices.push_back({port.name, port.name, current});
    }
    return choices;
}

void switchMidiOutput(Program& program, std::unique_ptr<MidiDevice> device) {
    MidiOut& out = program.midiOut;
    // Read before the swap, because putting in the new device closes the old one and the state
    // would be lost.
    const bool reopen = out.deviceOpen && !out.exporting;
    program.setMidiDevice(std::move(device));
    if (reopen) {
        out.open(-1);
    }
}

void chooseMidiOutput(Program& program, const std::optional<std::string>& port) {
    MidiDeviceChoice choice = chooseDefaultMidiDevice(port);
    program.midiPortChoice = port;
    // The output chosen now speaks for itself; the start-up's notice is of another output.
    program.window.silenceNotice.clear();
    switchMidiOutput(program, std::move(choice.device));
    if (!choice.silenceReason.empty() && program.host != nullptr) {
        MessageBox box;
        box.text = choice.silenceReason;
        box.icon = MessageIcon::Warning;
        program.host->showMessage(box);
    }
}

} // namespace vemmo

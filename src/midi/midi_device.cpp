// The MIDI output devices of the core: the recorder of the tests, and the choice of the default
// output among the devices of the device library, which is loaded only here.
#include "midi/midi_device.h"

#include "midi/device_library.h"

#include <cstdlib>

namespace vemmo {

bool RecordingMidiDevice::open() {
    ++openCount;
    isOpen = true;
    return true;
}

// Records whether or not the device is open, so `messages` alone does not show that something was
// sent after close; the two counters and isOpen tell about that.
void RecordingMidiDevice::sendShortMessage(std::uint32_t packed) {
    messages.push_back(packed);
}

void RecordingMidiDevice::close() {
    ++closeCount;
    isOpen = false;
}

namespace {

// Asks the system's ports first and turns to JACK only when none of them is wanted, so JACK is
// left alone where it is not needed.
std::vector<MidiPortInfo> listPorts(const DeviceTable& devices,
                                    const std::optional<std::string>& portSetting) {
    std::vector<MidiPortInfo> ports;
    devices.appendMidiPorts(ports, MidiPortApi::System);
    if (!offersWantedPort(ports, portSetting)) {
        devices.appendMidiPorts(ports, MidiPortApi::Jack);
    }
    if (auto chosen = findDefaultMidiPort(ports, portSetting)) {
        // Uses the port's number as its index, which holds because the list starts empty and each
        // append numbers on from the ports already there. The mark is set here because
        // findDefaultMidiPort marks only its copy.
        ports[chosen->number].isDefault = true;
    }
    return ports;
}

} // namespace

// An empty list can mean that there are no ports or that the library did not load; midiPortProblem
// tells the two apart.
std::vector<MidiPortInfo> listMidiOutputPorts(const std::optional<std::string>& portSetting) {
    std::string problem;
    const DeviceTable* devices = loadDeviceTable(problem);
    return devices != nullptr ? listPorts(*devices, portSetting) : std::vector<MidiPortInfo>{};
}

std::string midiPortProblem() {
    std::string problem;
    return loadDeviceTable(problem) != nullptr ? std::string() : problem;
}

bool offersWantedPort(const std::vector<MidiPortInfo>& ports,
                      const std::optional<std::string>& portSetting) {
    for (const auto& port : ports) {
        // With a setting, any port whose name contains it counts, even a "Through" port. Without
        // one, any port counts that is not a "Through" port.
        if (portSetting ? port.name.find(*portSetting) != std::string::npos
                        : port.name.find("Through") == std::string::npos) {
            return true;
        }
    }
    return false;
}

std::optional<MidiPortInfo> findDefaultMidiPort(const std::vector<MidiPortInfo>& ports,
                                                const std::optional<std::string>& portSetting) {
    // Returns a marked copy of the first match in list order, so system ports win over JACK ports,
    // which are appended after them.
    auto firstWhere = [&](auto wanted) -> std::optional<MidiPortInfo> {
        for (const auto& port : ports) {
            if (wanted(port.name)) {
                MidiPortInfo chosen = port;
                chosen.isDefault = true;
                return chosen;
            }
        }
        return std::nullopt;
    };
    if (portSetting) {
        if (auto named = firstWhere([&](const std::string& name) {
                return name.find(*portSetting) != std::string::npos;
            })) {
            return named;
        }
    }
    // Also reached when a setting matches nothing: with "Piano" set and the ports "Midi Through"
    // and "Synth A", the choice falls on "Synth A".
    return firstWhere(
        [](const std::string& name) { return name.find("Through") == std::string::npos; });
}

std::optional<std::string> midiPortSetting() {
    const char* value = std::getenv("VEMMO_MIDI_PORT");
    // An empty value counts as unset. As a setting it would be found in every port name and would
    // keep the synthesizer from being tried.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Tries the built-in synthesizer, then the ports, then falls back to a NullMidiDevice with the
// reason as a sentence.
MidiDeviceChoice chooseDefaultMidiDevice(const std::optional<std::string>& portSetting) {
    std::string libraryProblem;
    const DeviceTable* devices = loadDeviceTable(libraryProblem);
    if (devices == nullptr) {
        return {std::make_unique<NullMidiDevice>(), "There is no sound: " + libraryProblem + "."};
    }
    std::string synthProblem;
    // A port setting skips the synthesizer altogether, even if no port turns out to match.
    // synthProblem then stays empty, which selects the shorter message at the end.
    if (!portSetting) {
        if (std::unique_ptr<MidiDevice> synth{devices->makeSynthesizerDevice(synthProblem)}) {
            return {std::move(synth), ""};
        }
    }
    const auto ports = listPorts(*devices, portSetting);
    if (auto chosen = findDefaultMidiPort(ports, portSetting)) {
        return {std::unique_ptr<MidiDevice>{devices->makeMidiPortDevice(*chosen)}, ""};
    }
    std::string reason = "There is no sound: ";
    if (!synthProblem.empty()) {
        reason += synthProblem + ", and no MIDI output port was found.";
    } else {
        reason += "no MIDI output port was found.";
    }
    return {std::make_unique<NullMidiDevice>(), reason};
}

std::unique_ptr<MidiDevice> makeSynthesizerOnSoundFont(const std::string& soundFontPath,
                                                       std::string& problem) {
    const DeviceTable* devices = loadDeviceTable(problem);
    if (devices == nullptr) {
        return nullptr;
    }
    // The table hands over a raw pointer that the caller owns, so it is wrapped at once; a null
    // one gives an empty unique_ptr, with the reason already in `problem`.
    return std::unique_ptr<MidiDevice>{devices->makeSynthesizerDeviceOn(soundFontPath, problem)};
}

std::unique_ptr<MidiDevice> makeDefaultMidiDevice(const std::optional<std::string>& portSetting) {
    // Drops the reason for silence; callers that want to report it use chooseDefaultMidiDevice.
    return chooseDefaultMidiDevice(portSetting).device;
}

} // namespace vemmo

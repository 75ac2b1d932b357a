// The MIDI output device: the one platform edge every real-time MIDI message crosses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// A device takes packed short messages: status in the lowest byte, then data1, then data2.
class MidiDevice {
public:
    virtual ~MidiDevice() = default;
    // Opens the device. A failure is not an error for the caller: playback then runs silently.
    virtual bool open() = 0;
    virtual void sendShortMessage(std::uint32_t packed) = 0;
    virtual void close() = 0;
    // What the device is, for messages and `vemmo-cli ports`.
    virtual std::string name() const = 0;
    // True for the built-in synthesizer, which the front ends list apart from the ports.
    virtual bool isBuiltInSynthesizer() const { return false; }
};

// Keeps every message in order, and counts opens and closes; the device of the tests.
class RecordingMidiDevice final : public MidiDevice {
public:
    bool open() override;
    void sendShortMessage(std::uint32_t packed) override;
    void close() override;
    std::string name() const override { return "recorder"; }

    std::vector<std::uint32_t> messages;
    int openCount = 0;
    int closeCount = 0;
    bool isOpen = false;
};

// Swallows everything: playback without any output port.
class NullMidiDevice final : public MidiDevice {
public:
    bool open() override { return false; }
    void sendShortMessage(std::uint32_t) override {}
    void close() override {}
    std::string name() const override { return "none"; }
};

// Where a port lives: the system's own MIDI service (the ALSA sequencer on Linux) or a running
// JACK server, which machines without a sequencer device still have.
enum class MidiPortApi { System, Jack };

struct MidiPortInfo {
    unsigned number = 0;
    std::string name;
    bool isDefault = false;
    MidiPortApi api = MidiPortApi::System;
};

// The MIDI output ports the system offers, with the default one marked. The ports of a running
// JACK server follow those of the system's own service when that has none the user wants (see
// offersWantedPort). No JACK server is ever started for this. None when the device library cannot
// be loaded (midiPortProblem says why).
std::vector<MidiPortInfo> listMidiOutputPorts(const std::optional<std::string>& portSetting);

// Empty when the device library, which holds every real output, can be loaded; otherwise why
// not, as a clause that fits into a sentence.
std::string midiPortProblem();

// Whether `ports` hold one that the user wants: one whose name contains `portSetting` when it is
// given, else one that is not a "Through" port (a loopback that sounds nowhere).
bool offersWantedPort(const std::vector<MidiPortInfo>& ports,
                      const std::optional<std::string>& portSetting);

// The first port whose name contains `portSetting` when it is given and such a port exists, else
// the first output port that is not a "Through" port, else none.
std::optional<MidiPortInfo> findDefaultMidiPort(const std::vector<MidiPortInfo>& ports,
                                                const std::optional<std::string>& portSetting);

// The setting VEMMO_MIDI_PORT from the environment, when it is set and not empty.
std::optional<std::string> midiPortSetting();

struct MidiDeviceChoice {
    std::unique_ptr<MidiDevice> device;
    // Empty when the device makes sound; otherwise one sentence that says why there is none, for
    // a front end to show once.
    std::string silenceReason;
};

// The default output. Without a port setting it is the built-in synthesizer; with one, or when
// the synthesizer has no SoundFont or no audio output, an RtMidi output on the default port (see
// findDefaultMidiPort), else a NullMidiDevice; a NullMidiDevice too when the device library
// cannot be loaded. Loads the device library.
MidiDeviceChoice chooseDefaultMidiDevice(const std::optional<std::string>& portSetting);

// The built-in synthesizer on the SoundFont file `soundFontPath`, already loaded (the file may be
// removed once it returns); nothing, with the reason in `problem`, when the device library, an
// audio output or the SoundFont cannot be had.
std::unique_ptr<MidiDevice> makeSynthesizerOnSoundFont(const std::string& soundFontPath,
                                                       std::string& problem);

// chooseDefaultMidiDevice without the reason.
std::unique_ptr<MidiDevice> makeDefaultMidiDevice(const std::optional<std::string>& portSetting);

} // namespace vemmo

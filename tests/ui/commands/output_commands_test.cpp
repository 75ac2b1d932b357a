/*
 * Checks what happens when the MIDI output is changed at run time, and which outputs the menu
 * offers. A switch hands a new device to the program, and whether that device is opened at once
 * depends on two things in midiOut: whether the old one was open and whether an export is running.
 * The menu tests pass in a made-up port list and compare the captions, port names and check marks
 * that come back.
 */
#include "midi/fluidsynth_device.h"
#include "ui/commands/output_commands.h"
#include "ui/model/program.h"

#include <functional>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

struct Outputs {
    std::unique_ptr<Program> program = std::make_unique<Program>();
    RecordingMidiDevice* first = nullptr;

    // The raw pointer has to be taken before the move, because afterwards the program owns the
    // device and the local unique_ptr is empty.
    Outputs() {
        auto device = std::make_unique<RecordingMidiDevice>();
        first = device.get();
        program->setMidiDevice(std::move(device));
    }
};

TEST(SwitchMidiOutput, APlayingSongGoesOnThroughTheNewDevice) {
    Outputs o;
    // Opening the output stands in for a playing song; no song is loaded here.
    o.program->midiOut.open(-1);
    auto next = std::make_unique<RecordingMidiDevice>();
    RecordingMidiDevice* second = next.get();
    switchMidiOutput(*o.program, std::move(next));
    // `first` is gone with its unique_ptr; what matters is the new device's state.
    EXPECT_EQ(second->openCount, 1);
    EXPECT_TRUE(o.program->midiOut.deviceOpen);
    o.program->midiOut.noteOn(0, 60, 100);
    // A short message is packed with the status in the lowest byte: 0x90 is note-on for channel 0,
    // 0x3C is note 60 and 0x64 is velocity 100, giving 0x643C90.
    EXPECT_EQ(second->messages, std::vector<std::uint32_t>{0x643C90});
}

TEST(SwitchMidiOutput, WithNothingPlayingTheNewDeviceWaitsForTheNextSong) {
    Outputs o;
    auto next = std::make_unique<RecordingMidiDevice>();
    RecordingMidiDevice* second = next.get();
    switchMidiOutput(*o.program, std::move(next));
    EXPECT_EQ(second->openCount, 0);
    EXPECT_FALSE(o.program->midiOut.deviceOpen);
    // This open must reach the new device, which shows that the switch replaced the device even
    // though it opened nothing.
    o.program->midiOut.open(-1);
    EXPECT_EQ(second->openCount, 1);
}

// The output is opened before the export flag is set, so the flag alone has to keep the new device
// closed; with the flag off, the same steps open it, as in the first test.
TEST(SwitchMidiOutput, DuringAnExportTheNewDeviceIsNotOpened) {
    Outputs o;
    o.program->midiOut.open(-1);
    o.program->midiOut.exporting = true;
    auto next = std::make_unique<RecordingMidiDevice>();
    RecordingMidiDevice* second = next.get();
    switchMidiOutput(*o.program, std::move(next));
    EXPECT_EQ(second->openCount, 0);
}

// A device that stands for an output port of that name, as the port device names itself.
class PortDevice final : public MidiDevice {
public:
    // The name is the part that matters, since the menu matches it against the port names; the
    // other methods do nothing.
    explicit PortDevice(std::string name) : name_(std::move(name)) {}
    bool open() override { return true; }
    void sendShortMessage(std::uint32_t) override {}
    void close() override {}
    std::string name() const override { return name_; }

private:
    std::string name_;
};

TEST(MidiOutputChoices, TheBuiltInSynthesizerComesFirstThenEveryPort) {
    Outputs o;
    const std::vector<MidiPortInfo> ports = {{0, "Midi Through:Port-0", false},
                                             {1, "Synth & Co:in", false, MidiPortApi::Jack}};
    const auto choices = midiOutputChoices(*o.program, ports);
    // One synthesizer entry plus two ports makes three. The synthesizer is told apart by having no
    // port name, and the port at position n of the list becomes choice n + 1.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].caption, "Built-in synthesizer");
    EXPECT_FALSE(choices[0].port.has_value());
    EXPECT_EQ(choices[2].caption, "Synth & Co:in");
    EXPECT_EQ(choices[2].port, std::optional<std::string>("Synth & Co:in"));
}

// The check mark goes to what plays: the default rule picks a port where the synthesizer cannot
// play, whatever the menu last chose.
TEST(MidiOutputChoices, MarksTheOutputInUseNotTheOneAskedFor) {
    const std::vector<MidiPortInfo> ports = {
        {0, "Midi Through:Port-0", false},
        {1, "Vemmo-jack:synth_in", false, MidiPortApi::Jack},
        {2, "Vemmo-jack:synth_in_2", false, MidiPortApi::Jack}};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MidiDevice>()> device;
        std::optional<std::string> choice;
        std::vector<bool> current;
    };
    // Each expected row has four marks, the synthesizer's and then one per port.
    // "Vemmo-jack:synth_in" is the beginning of "Vemmo-jack:synth_in_2", so those two cases fail
    // if names are compared by prefix instead of as a whole. In the last two cases no entry
    // matches the device in use, and no mark is set at all.
    const Case cases[] = {
        {"synthesizer",
         [] { return std::make_unique<FluidSynthDevice>("none.sf2", "none"); },
         std::nullopt,
         {true, false, false, false}},
        {"a port chosen by the default rule",
         [] { return std::make_unique<PortDevice>("Vemmo-jack:synth_in"); },
         std::nullopt,
         {false, false, true, false}},
        {"the port chosen in the menu",
         [] { return std::make_unique<PortDevice>("Vemmo-jack:synth_in_2"); },
         "Vemmo-jack:synth_in_2",
         {false, false, false, true}},
        {"a chosen port that was not found",
         [] { return std::make_unique<NullMidiDevice>(); },
         "Gone",
         {false, false, false, false}},
        {"a port that has gone since",
         [] { return std::make_unique<PortDevice>("Unplugged"); },
         std::nullopt,
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        Outputs o;
        o.program->setMidiDevice(c.device());
        o.program->midiPortChoice = c.choice;
        std::vector<bool> current;
        for (const MidiOutputChoice& choice : midiOutputChoices(*o.program, ports)) {
            current.push_back(choice.current);
        }
        EXPECT_EQ(current, c.current) << c.name;
    }
}

} // namespace
} // namespace vemmo

#include "ui/commands/output_commands.h"
#include "ui/model/program.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

struct Outputs {
    std::unique_ptr<Program> program = std::make_unique<Program>();
    RecordingMidiDevice* first = nullptr;

    Outputs() {
        auto device = std::make_unique<RecordingMidiDevice>();
        first = device.get();
        program->setMidiDevice(std::move(device));
    }
};

TEST(SwitchMidiOutput, APlayingSongGoesOnThroughTheNewDevice) {
    Outputs o;
    o.program->midiOut.open(-1);
    auto next = std::make_unique<RecordingMidiDevice>();
    RecordingMidiDevice* second = next.get();
    switchMidiOutput(*o.program, std::move(next));
    // `first` is gone with its unique_ptr; what matters is the new device's state.
    EXPECT_EQ(second->openCount, 1);
    EXPECT_TRUE(o.program->midiOut.deviceOpen);
    o.program->midiOut.noteOn(0, 60, 100);
    EXPECT_EQ(second->messages, std::vector<std::uint32_t>{0x643C90});
}

TEST(SwitchMidiOutput, WithNothingPlayingTheNewDeviceWaitsForTheNextSong) {
    Outputs o;
    auto next = std::make_unique<RecordingMidiDevice>();
    RecordingMidiDevice* second = next.get();
    switchMidiOutput(*o.program, std::move(next));
    EXPECT_EQ(second->openCount, 0);
    EXPECT_FALSE(o.program->midiOut.deviceOpen);
    o.program->midiOut.open(-1);
    EXPECT_EQ(second->openCount, 1);
}

TEST(SwitchMidiOutput, DuringAnExportTheNewDeviceIsNotOpened) {
    Outputs o;
    o.program->midiOut.open(-1);
    o.program->midiOut.exporting = true;
    auto next = std::make_unique<RecordingMidiDevice>();
    RecordingMidiDevice* second = next.get();
    switchMidiOutput(*o.program, std::move(next));
    EXPECT_EQ(second->openCount, 0);
}

TEST(MidiOutputChoices, TheBuiltInSynthesizerComesFirstAndMarksTheDefault) {
    Outputs o;
    auto choices = midiOutputChoices(*o.program);
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices[0].caption, "Built-in synthesizer");
    EXPECT_FALSE(choices[0].port.has_value());
    EXPECT_TRUE(choices[0].current);
    o.program->midiPortChoice = "some port";
    choices = midiOutputChoices(*o.program);
    EXPECT_FALSE(choices[0].current);
}

} // namespace
} // namespace vemmo

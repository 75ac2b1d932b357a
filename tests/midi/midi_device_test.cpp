/*
 * Checks two decisions on lists of port names, without touching real ports: whether the ports at
 * hand already hold the one the user wants, and which port becomes the default. Both take an
 * optional setting that is matched against part of a port's name.
 */
#include "midi/midi_device.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

// Numbers the ports by their place in the list, because size() is read before the new port is
// added.
std::vector<MidiPortInfo> portsNamed(const std::vector<std::string>& names) {
    std::vector<MidiPortInfo> ports;
    for (const auto& name : names) {
        ports.push_back(MidiPortInfo{static_cast<unsigned>(ports.size()), name, false});
    }
    return ports;
}

// The system's ports are enough unless the user would want something else; only then are the
// ports of a running JACK server asked for.
TEST(WantedPort, OnlyAMissingOrLoopbackPortCallsForJack) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> setting;
        bool wanted;
    };
    // Without a setting, one port that is no loopback is enough. With a setting, only a matching
    // name counts: "FLUID" rejects the USB port alone, while "Through" accepts even the loopback
    // port.
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"Midi Through:Midi Through Port-0 14:0"}, std::nullopt, false},
        {{"Midi Through:Midi Through Port-0 14:0", "USB Keys:USB Keys MIDI 1 20:0"},
         std::nullopt,
         true},
        {{"USB Keys:USB Keys MIDI 1 20:0"}, std::string("FLUID"), false},
        {{"USB Keys:USB Keys MIDI 1 20:0", "FLUID Synth (123):Synth input port"},
         std::string("FLUID"),
         true},
        {{"Midi Through:Midi Through Port-0 14:0"}, std::string("Through"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.names.size() << " ports, setting " << c.setting.value_or("(none)"));
        EXPECT_EQ(offersWantedPort(portsNamed(c.names), c.setting), c.wanted);
    }
}

TEST(DefaultPort, TheSettingFirstThenTheFirstPortThatIsNoLoopback) {
    auto ports = portsNamed(
        {"Midi Through:Midi Through Port-0 14:0", "vemmo-fs:midi_00", "other-synth:midi_in"});
    // The API is set by hand on the two later ports, so a result that lost it could be noticed.
    ports[1].api = MidiPortApi::Jack;
    ports[2].api = MidiPortApi::Jack;

    // Port 0 is a loopback, so the rule passes over it and takes port 1.
    const auto plain = findDefaultMidiPort(ports, std::nullopt);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->number, 1u);
    EXPECT_EQ(plain->api, MidiPortApi::Jack) << "the chosen port keeps its API";
    EXPECT_TRUE(plain->isDefault);

    const auto named = findDefaultMidiPort(ports, std::string("other"));
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->number, 2u);

    const auto unmatched = findDefaultMidiPort(ports, std::string("nowhere"));
    ASSERT_TRUE(unmatched.has_value());
    EXPECT_EQ(unmatched->number, 1u) << "a setting that names no port falls back to the rule";

    // A loopback port is not used as a last resort: the result is empty.
    EXPECT_FALSE(
        findDefaultMidiPort(portsNamed({"Midi Through:Midi Through Port-0 14:0"}), std::nullopt)
            .has_value());
}

} // namespace
} // namespace vemmo

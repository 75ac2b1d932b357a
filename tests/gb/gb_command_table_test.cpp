/*
 * Checks the lookup of command bytes from two sides. The first two tests ask the table alone for a
 * byte's kind and length, once as a sweep over all 256 values and once against a written-out list
 * of ranges. The last test asks for the length given the channel's state, which the table cannot
 * know. A wrong length would make a reader take arguments for commands.
 */
#include "gb/gb_command_table.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(GbCommandTable, EveryByteIsACommandOfTheEngine) {
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const GbCommandInfo info = gbCommandInfo(static_cast<std::uint8_t>(byte));
        EXPECT_NE(info.command, GbCommand::Unknown) << std::hex << byte;
        EXPECT_GE(info.length, 1) << std::hex << byte;
    }
}

TEST(GbCommandTable, KindsAndLengths) {
    struct Case {
        int first;
        int last;
        GbCommand command;
        int length;
    };
    // Both ends of a range are included, and a length counts the command byte itself: Tempo's 3 is
    // 0xDA and two argument bytes.
    const Case cases[] = {
        {0x00, 0xBF, GbCommand::Note, 1},          {0xC0, 0xCF, GbCommand::Note, 1}, // pitch B
        {0xD0, 0xD7, GbCommand::Octave, 1},        {0xD8, 0xD8, GbCommand::SpeedEnvelope, 3},
        {0xD9, 0xD9, GbCommand::Transpose, 2},     {0xDA, 0xDA, GbCommand::Tempo, 3},
        {0xDB, 0xDB, GbCommand::Voice, 2},         {0xDC, 0xDC, GbCommand::Envelope, 2},
        {0xDD, 0xDE, GbCommand::Skipped, 2},       {0xDF, 0xDF, GbCommand::SfxNotes, 1},
        {0xE0, 0xE1, GbCommand::Skipped, 3},       {0xE2, 0xE2, GbCommand::Skipped, 2},
        {0xE3, 0xE3, GbCommand::NoiseToggle, 1},   {0xE4, 0xE5, GbCommand::Skipped, 2},
        {0xE6, 0xE6, GbCommand::Skipped, 3},       {0xE7, 0xE8, GbCommand::Skipped, 2},
        {0xE9, 0xE9, GbCommand::TempoRelative, 2}, {0xEA, 0xEB, GbCommand::Skipped, 3},
        {0xEC, 0xED, GbCommand::Skipped, 1},       {0xEE, 0xEE, GbCommand::Skipped, 3},
        {0xEF, 0xEF, GbCommand::Skipped, 2},       {0xF0, 0xF0, GbCommand::EffectsNoise, 1},
        {0xF1, 0xF9, GbCommand::Skipped, 1},       {0xFA, 0xFA, GbCommand::Condition, 2},
        {0xFB, 0xFB, GbCommand::JumpIf, 4},        {0xFC, 0xFC, GbCommand::Jump, 3},
        {0xFD, 0xFD, GbCommand::Loop, 4},          {0xFE, 0xFE, GbCommand::Call, 3},
        {0xFF, 0xFF, GbCommand::Return, 1},
    };
    int covered = 0;
    for (const Case& c : cases) {
        for (int byte = c.first; byte <= c.last; ++byte) {
            const GbCommandInfo info = gbCommandInfo(static_cast<std::uint8_t>(byte));
            EXPECT_EQ(info.command, c.command) << std::hex << byte;
            EXPECT_EQ(info.length, c.length) << std::hex << byte;
            // A range adds its size, so 0xD0 to 0xD7 adds 8; a lone gap or overlap moves the total
            // off 256.
            ++covered;
        }
    }
    EXPECT_EQ(covered, 256) << "the cases list every byte once";
}

// The first flag is the noise channel, the second whether noise mode is already on. The table's
// plain lengths are 1 for 0xE3 and 0xF0, without the kit byte, but 3 for 0xD8, with the envelope
// byte.
TEST(GbCommandTable, LengthsThatDependOnTheChannel) {
    EXPECT_EQ(gbCommandLength(0xD8, false, false), 3);
    EXPECT_EQ(gbCommandLength(0xD8, true, false), 2) << "no envelope byte on the noise channel";
    EXPECT_EQ(gbCommandLength(0xE3, false, false), 2) << "switching noise on reads the kit";
    EXPECT_EQ(gbCommandLength(0xE3, false, true), 1) << "switching it off reads nothing";
    EXPECT_EQ(gbCommandLength(0xE3, true, true), 1);
    EXPECT_EQ(gbCommandLength(0xDC, true, true), 2);
    EXPECT_EQ(gbCommandLength(0xF0, false, false), 2) << "the effects' toggle reads a kit too";
    EXPECT_EQ(gbCommandLength(0xF0, true, true), 1);
}

} // namespace
} // namespace vemmo

/*
 * Runs a table of tempo commands, each on a new session, and compares the tempo before and after.
 */
#include "ui/commands/speed_commands.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

struct SpeedCase {
    const char* name;
    void (*command)(PlaybackSession&);
    int before;
    int after;
};

// Doubling 128 gives 256 and is cut to 255, while -20000 stops at -32768, the lowest 16-bit value.
// Halving 3 rounds down to 1. A tempo of 300 is left alone by plus one, since that command must
// not lower it.
TEST(SpeedCommands, KeepTheTempoWithinOneTo255InTheirDirection) {
    const SpeedCase cases[] = {
        {"double 128", doubleTempo, 128, 255},
        {"double 127", doubleTempo, 127, 254},
        {"double 255", doubleTempo, 255, 255},
        {"double 0", doubleTempo, 0, 0},
        {"double -20000", doubleTempo, -20000, -32768},
        {"halve 1", halveTempo, 1, 1},
        {"halve 0", halveTempo, 0, 0},
        {"halve 3", halveTempo, 3, 1},
        {"halve 70", halveTempo, 70, 35},
        {"minus 1", tempoMinusOne, 1, 1},
        {"minus 2", tempoMinusOne, 2, 1},
        {"minus 70", tempoMinusOne, 70, 69},
        {"plus 254", tempoPlusOne, 254, 255},
        {"plus 255", tempoPlusOne, 255, 255},
        {"plus 300", tempoPlusOne, 300, 300},
        {"plus 0", tempoPlusOne, 0, 1},
    };
    for (const SpeedCase& c : cases) {
        PlaybackSession session;
        session.tempo = static_cast<std::int16_t>(c.before);
        c.command(session);
        EXPECT_EQ(session.tempo, c.after) << c.name;
    }
}

} // namespace
} // namespace vemmo

#include "gb/gb_tempo.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(GbTempo, TempoValueGivesPacingAndQuarterNoteLength) {
    struct Case {
        std::int32_t tempoValue;
        std::int16_t sessionTempo;
        std::int64_t microseconds;
    };
    const Case cases[] = {
        {256, 34, 803651},    // the start value: 8761 / 256 = 34.2
        {144, 61, 452053},    // 60.84; 3139.26 x 144 = 452053.44
        {128, 68, 401825},    // 68.45; 401825.28
        {8761, 1, 0xFFFFFF},  // 27503057 microseconds do not fit three bytes
        {20000, 1, 0xFFFFFF}, // 0.44 is limited to 1
        {34, 255, 106735},    // 257.68 is limited to 255; 106734.84
        {1, 255, 3139},       {0, 255, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbSessionTempo(c.tempoValue), c.sessionTempo) << c.tempoValue;
        EXPECT_EQ(gbTempoMicroseconds(c.tempoValue), c.microseconds) << c.tempoValue;
    }
}

TEST(GbTempo, FadeTicksAreVolumeTimesFadeSixtyFourthsOfASecond) {
    struct Case {
        int volume;
        int fade;
        std::int32_t tempoValue;
        std::int32_t ticks;
    };
    const Case cases[] = {
        {8, 2, 256, 15},                     // 14.93
        {8, 1, 128, 15},                     // the same time at a tick half as long
        {15, 7, 256, 98},                    // 97.99
        {10, 1, 256, 10},                    // 9.33
        {1, 1, 256, 1},                      // 0.93
        {0, 3, 256, 1},                      // silent: still at least one tick
        {1, 1, 65535, 1}, {15, 7, 0, 25086}, // a tempo value of 0 counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbFadeTicks(c.volume, c.fade, c.tempoValue), c.ticks)
            << c.volume << " x " << c.fade << " at " << c.tempoValue;
    }
}

} // namespace
} // namespace vemmo

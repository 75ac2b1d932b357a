// The loop search's log of played positions: below, at and beyond the length where it goes over
// into a table, emptied by clear() or by a fresh log put in its place, it answers as a map that
// keeps the first tick of each position would.
#include "session/first_played_log.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace vemmo {
namespace {

using Expected = std::map<std::int32_t, std::int32_t>;

// Plays `count` positions as a track reads them (runs, repeats, jumps back, far positions), one
// tick each, into the log and the map.
void play(FirstPlayedLog& log, Expected& expected, std::mt19937& random, int count) {
    std::int32_t position = static_cast<std::int32_t>(random() % 1000);
    for (int tick = 0; tick < count; ++tick) {
        switch (random() % 8) {
        case 0:
            position = static_cast<std::int32_t>(random() % 2000); // back into played code
            break;
        case 1:
            position = static_cast<std::int32_t>(random() % 0x80000000u) - INT32_MAX / 2;
            break;
        default:
            position += 1 + static_cast<std::int32_t>(random() % 3);
            break;
        }
        log.notePlayed(position, tick);
        expected.try_emplace(position, tick);
    }
}

void expectAnswers(const FirstPlayedLog& log, const Expected& expected) {
    for (const auto& [at, tick] : expected) {
        const std::int32_t* found = log.find(at);
        ASSERT_NE(found, nullptr) << at;
        EXPECT_EQ(*found, tick) << at;
    }
    for (std::int32_t at = -3; at < 3000; ++at) {
        EXPECT_EQ(log.find(at) != nullptr, expected.count(at) == 1) << at;
    }
}

TEST(FirstPlayedLogTest, KeepsTheFirstTickOfEachPositionAsAMapWould) {
    constexpr int limit = static_cast<int>(FirstPlayedLog::logLimit);
    FirstPlayedLog log;
    std::mt19937 random(11);
    bool freshLog = false;
    for (const int played : {0, 5, 300, limit - 1, limit, limit + 1, 40000, 700, 2}) {
        SCOPED_TRACE("round of " + std::to_string(played));
        // Emptied as at each song: by clear() or by a fresh log put in its place.
        if (freshLog) {
            log = FirstPlayedLog{};
        } else {
            log.clear();
        }
        freshLog = !freshLog;
        Expected expected;
        play(log, expected, random, played);
        EXPECT_EQ(log.inTable(), played > limit);
        expectAnswers(log, expected);
    }
}

TEST(FirstPlayedLogTest, ALogPutInPlaceOfAnotherBringsItsPositions) {
    for (const int played : {3, static_cast<int>(FirstPlayedLog::logLimit) + 10}) {
        SCOPED_TRACE("log of " + std::to_string(played));
        std::mt19937 random(5);
        FirstPlayedLog source;
        Expected expected;
        play(source, expected, random, played);
        FirstPlayedLog log;
        log.notePlayed(-7, 1);
        log = std::move(source);
        EXPECT_EQ(log.find(-7), nullptr) << "what the log held before is gone";
        expectAnswers(log, expected);
    }
}

} // namespace
} // namespace vemmo

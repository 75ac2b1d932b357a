// The loop search's log of played positions: below, at and beyond the length where it goes over
// into a table, emptied by clear() or by a fresh log put in its place, it answers as a map that
// keeps the first tick of each position would.
#include "fixtures/played_positions.h"
#include "session/first_played_log.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace vemmo {
namespace {

using Expected = std::map<std::int32_t, std::int32_t>;

void play(FirstPlayedLog& log, Expected& expected, std::mt19937& random, int count) {
    testing_support::playPositions(log, expected, random, count);
}

void expectAnswers(const FirstPlayedLog& log, const Expected& expected) {
    testing_support::expectFirstTicks(log, expected);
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

// The first-played table of the loop search: whatever order and number of positions, it answers
// as a map that keeps the first tick of each would, and a cleared table knows nothing.
#include "fixtures/played_positions.h"
#include "session/position_ticks.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace vemmo {
namespace {

TEST(PositionTicksTest, KeepsTheFirstTickOfEachPositionAsAMapWould) {
    PositionTicks table;
    std::mt19937 random(7);
    // Rounds of a few positions to many thousands (the table grows several times), runs of
    // positions one after another as a track reads them, repeats, jumps, far and negative
    // positions; cleared between rounds as at each song.
    for (const int played : {0, 5, 300, 5000, 40000, 700}) {
        SCOPED_TRACE("round of " + std::to_string(played));
        table.clear();
        std::map<std::int32_t, std::int32_t> expected;
        testing_support::playPositions(table, expected, random, played);
        EXPECT_EQ(table.size(), expected.size());
        testing_support::expectFirstTicks(table, expected);
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(0), nullptr);
    table.notePlayed(0, 9);
    ASSERT_NE(table.find(0), nullptr);
    EXPECT_EQ(*table.find(0), 9);
}

TEST(PositionTicksTest, ATablePutInPlaceOfAnotherAnswersAsItself) {
    // A fresh table put in place of a filled one (a session started afresh) leaves it empty; a
    // filled one brings its positions.
    for (const int filled : {0, 3, 1000}) {
        SCOPED_TRACE("source of " + std::to_string(filled));
        PositionTicks source;
        for (int i = 0; i < filled; ++i) {
            source.notePlayed(10 * i, i + 1);
        }
        PositionTicks table;
        for (int i = 0; i < 600; ++i) {
            table.notePlayed(5 + 10 * i, 7);
        }
        table = std::move(source);
        EXPECT_EQ(table.size(), static_cast<std::size_t>(filled));
        EXPECT_EQ(table.find(5), nullptr) << "what the table held before is gone";
        for (int i = 0; i < filled; ++i) {
            ASSERT_NE(table.find(10 * i), nullptr) << i;
            EXPECT_EQ(*table.find(10 * i), i + 1);
        }
        table.notePlayed(5, 2);
        ASSERT_NE(table.find(5), nullptr);
        EXPECT_EQ(*table.find(5), 2);
    }
}

} // namespace
} // namespace vemmo

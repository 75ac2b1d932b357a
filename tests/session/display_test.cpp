/*
 * Resetting the track display wipes the text and light a row was left with and numbers the rows
 * afresh.
 */
#include "session/display.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(TrackDisplay, RowsAreNumberedOneToFifteenWithTheHiddenRowNine) {
    SessionDisplay display;
    display.rows[3].setText(TrackCell::Note, "C5");
    display.rows[3].setLit(TrackCell::Note, true);
    resetTrackDisplay(display);
    // Labels run one ahead of the index up to row 9; from row 10 they equal it, so "10" appears
    // twice.
    const char* numbers[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                             "9", "10", "10", "11", "12", "13", "14", "15"};
    for (int r = 0; r < trackRowCount; ++r) {
        EXPECT_EQ(display.rows[r].text(TrackCell::Trk), numbers[r]) << "row " << r;
    }
    EXPECT_EQ(display.rows[3].text(TrackCell::Note), "");
    EXPECT_FALSE(display.rows[3].isLit(TrackCell::Note));
}

} // namespace
} // namespace vemmo

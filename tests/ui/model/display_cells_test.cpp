/*
 * Writes numbers and text into the cells of track 3 and reads them back through the fixture's
 * reference to that same row. The cases cover repeated writes after outside changes, writes with
 * the display off, and decimal text appended to a string.
 */
#include "ui/model/display_cells.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

struct DisplayCells : ::testing::Test {
    Program program;
    TrackDisplayRow& row = program.window.rows[3];
};

TEST_F(DisplayCells, NumberCellsShowTheirTextAndKeepShowingItAfterAnyOtherWrite) {
    showHexCell(program, 3, TrackCell::Loc, 0x455C8C);
    showDecimalCell(program, 3, TrackCell::Pitc, -12);
    showCellOf(program, 3, TrackCell::Pan, 40,
               [](int pan) { return "L" + std::to_string(64 - pan); });
    EXPECT_EQ(row.text(TrackCell::Loc), "455C8C");
    EXPECT_EQ(row.text(TrackCell::Pitc), "-12");
    EXPECT_EQ(row.text(TrackCell::Pan), "L24");

    // A row cleared at a song start, or a cell written by anyone else, shows the number again
    // at the next write of the same number.
    row.texts = {};
    row.setText(TrackCell::Pitc, "x");
    showHexCell(program, 3, TrackCell::Loc, 0x455C8C);
    showDecimalCell(program, 3, TrackCell::Pitc, -12);
    EXPECT_EQ(row.text(TrackCell::Loc), "455C8C");
    EXPECT_EQ(row.text(TrackCell::Pitc), "-12");

    // A negative value shows as its 32-bit two's complement pattern, so -1 fills all eight digits.
    showHexCell(program, 3, TrackCell::Loc, -1);
    EXPECT_EQ(row.text(TrackCell::Loc), "FFFFFFFF");
    showTextCell(program, 3, TrackCell::Chan, "SQ1");
    EXPECT_EQ(row.text(TrackCell::Chan), "SQ1");
}

TEST_F(DisplayCells, WithoutADisplayNothingIsWritten) {
    program.displayShown = false;
    showHexCell(program, 3, TrackCell::Loc, 0x100);
    showDecimalCell(program, 3, TrackCell::Vol, 100);
    showTextCell(program, 3, TrackCell::Chan, "DIR");
    showSongNumber(program, program.window.song.spd, 70);
    EXPECT_EQ(row.text(TrackCell::Loc), "");
    EXPECT_EQ(row.text(TrackCell::Vol), "");
    EXPECT_EQ(row.text(TrackCell::Chan), "");
    EXPECT_EQ(program.window.song.spd, "");
}

TEST_F(DisplayCells, SmallNumbersAppendAsToStringWritesThem) {
    // The values stand on both sides of a change in digit count (9 and 10, 99 and 100), with a
    // negative and a six-digit one.
    for (const int value : {0, 7, 9, 10, 99, 100, 127, 255, 256, -3, 100000}) {
        std::string text = "a/";
        appendDecimal(text, value);
        EXPECT_EQ(text, "a/" + std::to_string(value));
    }
}

} // namespace
} // namespace vemmo

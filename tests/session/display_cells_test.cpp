#include "session/display_cells.h"
#include "session/player.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

struct DisplayCells : ::testing::Test {
    Player program;
    TrackDisplayRow& row = program.display.rows[3];
};

TEST_F(DisplayCells, NumberCellsShowTheLastWriteWhateverCameBefore) {
    showHexCell(program, 3, TrackCell::Loc, 0x455C8C);
    showDecimalCell(program, 3, TrackCell::Pitc, -12);
    showCellOf(program, 3, TrackCell::Pan, 40,
               [](std::string& text, std::int32_t pan) { text = "L" + std::to_string(64 - pan); });
    EXPECT_EQ(row.text(TrackCell::Loc), "455C8C");
    EXPECT_EQ(row.text(TrackCell::Pitc), "-12");
    EXPECT_EQ(row.text(TrackCell::Pan), "L24");

    // Several writes between two reads: the last one shows, in its own format.
    showHexCell(program, 3, TrackCell::Loc, 0x10);
    showHexCell(program, 3, TrackCell::Loc, -1);
    showDecimalCell(program, 3, TrackCell::Pitc, 300);
    showDecimalCell(program, 3, TrackCell::Pitc, 7);
    EXPECT_EQ(row.text(TrackCell::Loc), "FFFFFFFF");
    EXPECT_EQ(row.text(TrackCell::Pitc), "7");

    // A text written after a number replaces it, and a number after a text; a cleared row
    // shows nothing until the next write, including a number written but never read.
    showDecimalCell(program, 3, TrackCell::Vol, 100);
    row.setText(TrackCell::Vol, "x");
    EXPECT_EQ(row.text(TrackCell::Vol), "x");
    showDecimalCell(program, 3, TrackCell::Vol, 100);
    EXPECT_EQ(row.text(TrackCell::Vol), "100");
    showHexCell(program, 3, TrackCell::Loc, 0x455C8C);
    row.clearTexts();
    EXPECT_EQ(row.text(TrackCell::Loc), "");
    EXPECT_EQ(row.text(TrackCell::Vol), "");
    showHexCell(program, 3, TrackCell::Loc, 0x455C8C);
    EXPECT_EQ(row.text(TrackCell::Loc), "455C8C");

    // Writing a text in place drops the number not yet shown.
    showDecimalCell(program, 3, TrackCell::Len, 24);
    row.textToWrite(TrackCell::Len).append("C4");
    EXPECT_EQ(row.text(TrackCell::Len), "C4");

    showTextCell(program, 3, TrackCell::Chan, "SQ1");
    EXPECT_EQ(row.text(TrackCell::Chan), "SQ1");
    // A copy of the row (a snapshot) shows the same texts.
    showDecimalCell(program, 3, TrackCell::Mod, 12);
    const TrackDisplayRow copy = row;
    EXPECT_EQ(copy.text(TrackCell::Mod), "12");
    EXPECT_EQ(copy.text(TrackCell::Loc), "455C8C");
}

TEST_F(DisplayCells, WithoutADisplayNothingIsWritten) {
    program.displayShown = false;
    showHexCell(program, 3, TrackCell::Loc, 0x100);
    showDecimalCell(program, 3, TrackCell::Vol, 100);
    showTextCell(program, 3, TrackCell::Chan, "DIR");
    showSongNumber(program, program.display.song.spd, 70);
    EXPECT_EQ(row.text(TrackCell::Loc), "");
    EXPECT_EQ(row.text(TrackCell::Vol), "");
    EXPECT_EQ(row.text(TrackCell::Chan), "");
    EXPECT_EQ(program.display.song.spd, "");
}

TEST_F(DisplayCells, SmallNumbersAppendAsToStringWritesThem) {
    for (const int value : {0, 7, 9, 10, 99, 100, 127, 255, 256, -3, 100000}) {
        std::string text = "a/";
        appendDecimal(text, value);
        EXPECT_EQ(text, "a/" + std::to_string(value));
    }
}

} // namespace
} // namespace vemmo

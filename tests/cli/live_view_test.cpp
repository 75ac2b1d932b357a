#include "cli/live_view.h"

#include <gtest/gtest.h>

namespace vemmo::cli {
namespace {

TEST(LiveView, ShowsTitleCountersAndOnlyTheRowsOfTheSong) {
    Program program;
    program.display.song.title = "Playing Song 1A\nGame & Co - Title";
    program.display.song.time = "0:09";
    program.display.song.beat = "4";
    program.display.song.loop = "1";
    program.display.song.spd = "70";
    program.session.loopLimit = 2;
    TrackDisplayRow& first = program.display.rows[0];
    first.setText(TrackCell::Loc, "1A2B");
    first.setText(TrackCell::Note, "C5/E5");
    first.setLit(TrackCell::Note, true);
    first.setText(TrackCell::Voic, "3");
    first.setText(TrackCell::Vol, "100");
    // A chord held until the channel's next one, as the GB engine holds its steady notes: no gate
    // lights its cells, yet it sounds.
    TrackDisplayRow& held = program.display.rows[2];
    held.setText(TrackCell::Loc, "4102");
    held.setText(TrackCell::Note, "E4");
    program.tracks[2].sounding = true;
    TrackDisplayRow& tenth = program.display.rows[10];
    tenth.setText(TrackCell::Loc, "1C00");
    tenth.setText(TrackCell::Note, "G4");
    tenth.enabled = false;

    const auto lines = liveViewLines(program);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Playing Song 1A Game & Co - Title");
    EXPECT_EQ(lines[1], "time 0:09   beat 4      loop 1/2     tempo 70");
    EXPECT_EQ(lines[2], "  1    note C5/E5          voice 3    vol 100");
    EXPECT_EQ(lines[3], "  3    note E4             voice      vol ");
    // A muted track is marked, and a released chord shows no note.
    EXPECT_EQ(lines[4], "  10 x note -              voice      vol ");

    program.session.loopLimit = 0;
    EXPECT_EQ(liveViewLines(program)[1], "time 0:09   beat 4      loop 1/-     tempo 70");
}

TEST(LiveView, RedrawOverwritesThePreviousDrawingInPlace) {
    LiveView view;
    EXPECT_EQ(redrawLiveView(view, {"a", "b"}), "\r\x1b[2Ka\n\r\x1b[2Kb\n");
    EXPECT_EQ(redrawLiveView(view, {"c", "d", "e"}),
              "\r\x1b[2A\r\x1b[2Kc\n\r\x1b[2Kd\n\r\x1b[2Ke\n");
    // A shorter drawing clears the old extra line and returns below its own last line.
    EXPECT_EQ(redrawLiveView(view, {"f"}), "\r\x1b[3A\r\x1b[2Kf\n\r\x1b[2K\n\r\x1b[2K\n\x1b[2A");
    EXPECT_EQ(view.linesDrawn, 1);
}

} // namespace
} // namespace vemmo::cli

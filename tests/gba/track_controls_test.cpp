/*
 * Checks what the control and flow commands of a GBA track do when the track is stepped. Each test
 * writes a track as raw bytes, with labels and pointers for jumps, and the rig turns it into a
 * song that is set up for playing. A step runs commands until a wait or an end command and returns
 * the MIDI messages sent, which are compared in order. Further checks look at the track's
 * position, its display row and the session state shared by the tracks, such as tempo, loop count
 * and stop request.
 */
#include "fixtures/gba_session_rig.h"
#include "gba/track_controls.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::label;
using testing_support::MidiList;
using testing_support::pointerTo;
using testing_support::TrackBytes;

using Tracks = testing_support::GbaSongRig;

// One tick of a track whose bytes are `bytes` and a wait.
struct ControlCase {
    const char* name;
    TrackBytes bytes;
    MidiList sent;
};

TEST(ControlCommands, MessagesOfEachCommandOnTheTracksChannel) {
    // A byte below 0x80 where a command is expected repeats the last command, and at the start of
    // a track it counts as volume. Modulation depth is tripled after its command but doubled when
    // repeated: 5 gives 15 or 10. Limiting comes after scaling, so 0x50 x 3 = 240 and 0x40 x 2 =
    // 128 both become 127. Argument bytes such as 0xC8 are taken as values even though they look
    // like commands.
    const ControlCase cases[] = {
        {"volume", {0xBE, 0x64}, {{0xB0, 7, 100}}},
        {"volume and two repeated values",
         {0xBE, 0x64, 0x50, 0x3C},
         {{0xB0, 7, 100}, {0xB0, 7, 80}, {0xB0, 7, 60}}},
        {"volume data bytes at the start of a track", {0x20}, {{0xB0, 7, 32}}},
        {"pan", {0xBF, 0x30, 0x50}, {{0xB0, 10, 48}, {0xB0, 10, 80}}},
        {"pitch bend", {0xC0, 0x40, 0x00}, {{0xE0, 0, 64}, {0xE0, 0, 0}}},
        {"bend range",
         {0xC1, 0x0C},
         {{0xB0, 100, 0}, {0xB0, 101, 0}, {0xB0, 6, 12}, {0xB0, 38, 0}}},
        {"vibrato rate", {0xC2, 0x05}, {{0xB0, 98, 8}, {0xB0, 99, 1}, {0xB0, 6, 5}}},
        {"modulation depth",
         {0xC4, 0x05},
         {{0xB0, 98, 9}, {0xB0, 99, 1}, {0xB0, 6, 15}, {0xB0, 1, 127}}},
        {"modulation off, then a repeated depth of twice its value",
         {0xC4, 0x00, 0x05},
         {{0xB0, 98, 9},
          {0xB0, 99, 1},
          {0xB0, 6, 0},
          {0xB0, 1, 0},
          {0xB0, 98, 9},
          {0xB0, 99, 1},
          {0xB0, 6, 10},
          {0xB0, 1, 127}}},
        {"voice change and a repeated voice", {0xBD, 0x28, 0x29}, {{0xC0, 40, 0}, {0xC0, 41, 0}}},
        {"wait mode skips its data bytes", {0xCD, 0x01, 0x05, 0x06}, {}},
        {"ignored commands with one argument",
         {0xB5, 1, 0xB6, 2, 0xB7, 3, 0xB8, 4, 0xBA, 5, 0xC3, 6},
         {}},
        {"ignored commands without argument", {0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC}, {}},
        {"key shift and special event send nothing", {0xBC, 0x0C, 0xB9, 0x12, 0x0A, 0xFF}, {}},
        {"values beyond a data byte are limited to 127",
         {0xC4, 0x50, 0x40, 0xC1, 0xC8, 0xBF, 0xC8, 0xC0, 0xFF, 0xC2, 0x90},
         {{0xB0, 98, 9},
          {0xB0, 99, 1},
          {0xB0, 6, 127},
          {0xB0, 1, 127},
          {0xB0, 98, 9},
          {0xB0, 99, 1},
          {0xB0, 6, 127},
          {0xB0, 1, 127},
          {0xB0, 100, 0},
          {0xB0, 101, 0},
          {0xB0, 6, 127},
          {0xB0, 38, 0},
          {0xB0, 10, 127},
          {0xE0, 0, 127},
          {0xB0, 98, 8},
          {0xB0, 99, 1},
          {0xB0, 6, 127}}},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackBytes bytes = c.bytes;
        // The wait ends the tick; without it the step would read on past the bytes of the case.
        bytes.push_back(0x81);
        Tracks rig({bytes});
        EXPECT_EQ(rig.step(), c.sent);
        // The extra 1 is the wait byte. This also catches an ignored command that takes too few or
        // too many arguments, even when no message gives it away.
        EXPECT_EQ(rig.track(0).position, rig.start() + static_cast<int>(c.bytes.size()) + 1)
            << "every command and data byte advanced the position by its length";
    }
}

// The cells show values relative to the centre of 64: pan 0x30 is 48 - 64 = -16, shown as L16, and
// bend 0x7F is 127 - 64 = 63. A cell at its neutral value is not lit. Modulation shows the byte
// from the track, 5, and not the scaled 15 that is sent.
TEST(ControlCommands, DisplayTextsAndLitCells) {
    Tracks rig({{0xBE, 0x64, 0xBF, 0x40, 0xC0, 0x40, 0xC4, 0x00, 0x81, 0xBF, 0x30, 0xC0, 0x00,
                 0xC4, 0x05, 0xB9, 0x12, 0x0A, 0xFF, 0x81, 0xBF, 0x50, 0xC0, 0x7F, 0x81}});
    TrackDisplayRow& row = rig.row(0);
    rig.step();
    EXPECT_EQ(row.text(TrackCell::Vol), "100");
    EXPECT_EQ(row.text(TrackCell::Pan), "C");
    EXPECT_FALSE(row.isLit(TrackCell::Pan));
    EXPECT_EQ(row.text(TrackCell::Pitc), "0");
    EXPECT_FALSE(row.isLit(TrackCell::Pitc));
    EXPECT_EQ(row.text(TrackCell::Mod), "0");
    EXPECT_FALSE(row.isLit(TrackCell::Mod));
    // The step after a wait of 0x81 runs no commands, so it takes two steps to reach the next
    // group.
    rig.step();
    rig.step();
    EXPECT_EQ(row.text(TrackCell::Pan), "L16");
    EXPECT_TRUE(row.isLit(TrackCell::Pan));
    EXPECT_EQ(row.text(TrackCell::Pitc), "-64");
    EXPECT_TRUE(row.isLit(TrackCell::Pitc));
    EXPECT_EQ(row.text(TrackCell::Mod), "5");
    EXPECT_TRUE(row.isLit(TrackCell::Mod));
    // The second argument comes first, then the first and the third, in hex without leading zeros:
    // 0x12, 0x0A, 0xFF reads A.12.FF.
    EXPECT_EQ(rig.program->display.song.specialEvent, "A.12.FF");
    rig.step();
    rig.step();
    EXPECT_EQ(row.text(TrackCell::Pan), "R16");
    EXPECT_EQ(row.text(TrackCell::Pitc), "63");
}

// Above 0x80 the shift is the argument minus 256: 0xF4 is 244 - 256 = -12. The border value 0x80
// itself stays positive at 128, unlike in a signed byte.
TEST(ControlCommands, KeyShiftTakesArgumentsAbove0x80AsNegative) {
    const std::pair<int, int> cases[] = {
        {0x0C, 12}, {0xF4, -12}, {0x80, 128}, {0xFF, -1}, {0x81, -127}};
    for (const auto& [arg, shift] : cases) {
        Tracks rig({{0xBC, arg, 0x81}});
        rig.step();
        EXPECT_EQ(rig.track(0).keyShift, shift) << "argument " << arg;
    }
}

TEST(ControlCommands, TempoSetsTheSessionTempo) {
    Tracks rig({{0xBB, 0x4B, 0x81}});
    EXPECT_EQ(rig.program->session.tempo, 70);
    EXPECT_EQ(rig.step(), MidiList{}) << "tempo events go only into an export";
    EXPECT_EQ(rig.program->session.tempo, 75);
}

// Both tracks jump on the third and the fifth of the six steps, so counting every track would give
// 4 instead of 2. Labels take up no bytes, which puts the second track just behind its wait at
// start + 1.
TEST(StreamCommands, OnlyTheFirstTracksJumpsAreCounted) {
    Tracks rig({{label("first"), 0x81, 0xB2, pointerTo("first")},
                {label("second"), 0x81, 0xB2, pointerTo("second")}});
    for (int tick = 0; tick < 6; ++tick) {
        rig.step(0);
        rig.step(1);
    }
    EXPECT_EQ(rig.program->session.loopCount, 2);
    EXPECT_EQ(rig.track(1).position, rig.start(1) + 1);
}

// The call takes 5 bytes, so its return point is offset 5. The subroutine sends 32, the return
// leads to the volume command that sends 16, and the return command at offset 7 finds no open
// call. The end command stands at offset 8.
TEST(StreamCommands, CallAndReturnGoBackBehindTheCall) {
    Tracks rig({{0xB3, pointerTo("sub"), 0xBE, 0x10, 0xB4, 0xB1, label("sub"), 0xBE, 0x20, 0xB4}});
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 32}, {0xB0, 7, 16}}))
        << "the return without a call after the subroutine is skipped";
    EXPECT_TRUE(rig.program->session.stopRequested);
    EXPECT_FALSE(rig.track(0).inSubroutine);
    EXPECT_EQ(rig.track(0).position, rig.start() + 8) << "the end command keeps its position";
}

// A track holds one return point, not a stack. The inner call replaces the outer return point, so
// after 64 and 48 the outer return command has nowhere to go, is skipped, and the stream reaches
// the end command just before the inner label.
TEST(StreamCommands, ACallInsideASubroutineOverwritesTheReturnPoint) {
    Tracks rig({{0xB3, pointerTo("outer"), 0xB1, label("outer"), 0xB3, pointerTo("inner"), 0xBE,
                 0x30, 0xB4, 0xB1, label("inner"), 0xBE, 0x40, 0xB4}});
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 64}, {0xB0, 7, 48}}));
    EXPECT_EQ(rig.track(0).position, rig.rom.labels.at("inner") - 1)
        << "the outer return was lost; the stream ran on to the end command";
}

// The zero word after the command is no usable target. The position stays on the command at offset
// 2, volume 0x20 is not sent, and the failed jump does not count as a loop.
TEST(StreamCommands, AJumpOrCallNowhereEndsTheSongLikeTheEndCommand) {
    for (int command : {0xB2, 0xB3}) {
        Tracks rig({{0xBE, 0x10, command, 0, 0, 0, 0, 0xBE, 0x20}});
        EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 16}})) << "command " << command;
        EXPECT_TRUE(rig.program->session.stopRequested);
        EXPECT_EQ(rig.track(0).position, rig.start() + 2);
        EXPECT_EQ(rig.program->session.loopCount, 0);
    }
}

// The end command raises a request and does not block the other tracks: stepping track 1
// afterwards still sends its volume, on channel 1.
TEST(StreamCommands, TheEndCommandStopsOnlyAfterTheOtherTracksRan) {
    Tracks rig({{0xB1}, {0xBE, 0x11, 0x81}});
    EXPECT_EQ(rig.step(0), MidiList{});
    EXPECT_TRUE(rig.program->session.stopRequested);
    EXPECT_EQ(rig.step(1), (MidiList{{0xB1, 7, 17}}));
}

// The halves show the rounding, which goes to the even number: 5 x 1.5 = 7.5 becomes 8, but 3 x
// 1.5 = 4.5 becomes 4. 100 x 1.5 = 150 is cut to 127. The bank message precedes the program change
// because a bank takes effect with the next program change.
TEST(VolumeCommands, GeneratorVoicesScaleTheVolume) {
    // Voice 1 is a wave generator: 1.5 x the volume, at most 127.
    Tracks rig({{0xBD, 0x01, 0xBE, 0x50, 0x64, 0x05, 0x03, 0x81}}, {{1, 0x03}});
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 32, 6},
                                    {0xC0, 81, 0},
                                    {0xB0, 7, 120},
                                    {0xB0, 7, 127},
                                    {0xB0, 7, 8},
                                    {0xB0, 7, 4}}));
    // The cell shows the volume as the track gives it, 3, and not the scaled 4 that was sent.
    EXPECT_EQ(rig.row(0).text(TrackCell::Vol), "3");
    EXPECT_EQ(rig.row(0).text(TrackCell::Chan), "TRI");
}

} // namespace
} // namespace vemmo

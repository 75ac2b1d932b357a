// The tick entry, the command loop, the flow commands and the limits of the GB interpreter.
#include "gb/gb_track.h"
#include "gb_engine_fixture.h"

namespace vemmo {
namespace {

using testing_support::GbBlockPlan;
using testing_support::GbBytes;
using testing_support::MidiTexts;

class GbTrackTest : public testing_support::GbEngineTest {};

// Speed 1 with a full, steady envelope, then octave 3: pitch C is key 72.
const GbBytes speedOne = {0xD8, 0x01, 0xF0, 0xD4};

// Joins streams, mostly a test's own bytes to speedOne. Its four bytes fill 0x4100 to 0x4103, so
// the first byte after them in channel 0 is at 0x4104, which the loop and jump targets rely on.
GbBytes operator+(GbBytes a, const GbBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(GbTrackTest, NoteWaitsItsLengthPlusOneTimesSpeedAndFadesWithItsEnvelope) {
    // Speed 12, volume 8 (velocity 68), fade 2: 8 x 2 / 64 s is 15 ticks at the start tempo.
    // Octave 4, then D (key 86) of length nibble 4: (4 + 1) x 12 = 60 ticks.
    // Then C (key 84) of length nibble 1: 24 ticks, still fading after 15.
    startSong({{0xD8, 0x0C, 0x82, 0xD3, 0x34, 0x11, 0xFF}});
    EXPECT_EQ(runTimedTicks(80),
              (MidiTexts{"0: 90 56 44", "15: 80 56 00", "60: 90 54 44", "75: 80 54 00"}));
    // The cell shows the wait of the latest note, (1 + 1) x 12, and not the 15 ticks it sounds.
    EXPECT_EQ(row(0).text(TrackCell::Len), "24");
    EXPECT_FALSE(program.session.stopRequested) << "the last note is still waiting";
}

TEST_F(GbTrackTest, AWaitOfOneTickRunsTheNextNoteInTheNextTick) {
    startSong({speedOne + GbBytes{0x10, 0x30, 0x50, 0xFF}});
    // Length nibble 0 at speed 1 waits (0 + 1) x 1 = 1 tick. The old note ends before the new one
    // starts in the same tick.
    EXPECT_EQ(runTimedTicks(3), (MidiTexts{"0: 90 48 7F", "1: 80 48 00", "1: 90 4A 7F",
                                           "2: 80 4A 00", "2: 90 4C 7F"}));
    EXPECT_FALSE(program.session.stopRequested);
    runTicks(1);
    EXPECT_TRUE(program.session.stopRequested);
}

TEST_F(GbTrackTest, AtSpeedZeroTheNotesOfATickFormOneChord) {
    startSong({{0xD8, 0x00, 0xF0, 0xD4, 0x10, 0x50, 0xD8, 0x01, 0xF0, 0x83, 0xFF}});
    EXPECT_EQ(runTicks(1), (MidiTexts{"90 48 7F", "90 4C 7F", "90 4F 7F"}));
    EXPECT_EQ(row(0).text(TrackCell::Note), "C6/E6/G6") << "the keys the notes send";
    EXPECT_EQ(row(0).text(TrackCell::Velocity), "127/127/127");
    EXPECT_EQ(row(0).text(TrackCell::Extra), "---");
    EXPECT_EQ(row(0).text(TrackCell::Len), "4");
    EXPECT_EQ(track(0).waitTicks, 4);
}

TEST_F(GbTrackTest, EveryCommandIsSteppedOverWithItsLength) {
    struct Case {
        int slot;
        GbBytes command;
        // The note after the command: C before any octave command, or on the noise channel the
        // first drum of kit 0 (its key 38) or kit 1 (42).
        const char* note = "C10";
    };
    const Case cases[] = {
        {0, {0xD0}},
        {0, {0xD8, 0x01, 0xF0}},
        {3, {0xD8, 0x01}, "D3"},
        {0, {0xD9, 0x00}},
        {0, {0xDA, 0x01, 0x00}},
        {0, {0xDB, 0x00}},
        {0, {0xDC, 0xF0}},
        {0, {0xDD, 0xDD}},
        {0, {0xDE, 0xDE}},
        {0, {0xDF, 0xDF}}, // the sound effects' notes, and back
        {0, {0xE0, 0xE0, 0xE0}},
        {0, {0xE1, 0xE1, 0xE1}},
        {0, {0xE2, 0xE2}},
        {0, {0xE3, 0x00}},
        {0, {0xE3, 0x00, 0xE3}},
        {3, {0xE3, 0x01}, "F#3"},
        {0, {0xE4, 0xE4}},
        {0, {0xE5, 0xE5}},
        {0, {0xE6, 0xE6, 0xE6}},
        {0, {0xE7, 0xE7}},
        {0, {0xE8, 0xE8}},
        {0, {0xE9, 0xE9}},
        {0, {0xEA, 0xEA, 0xEA}},
        {0, {0xEB, 0xEB, 0xEB}},
        {0, {0xEC}},
        {0, {0xED}},
        {0, {0xEE, 0xEE, 0xEE}},
        {0, {0xEF, 0xEF}},
        {0, {0xF0, 0xF0}},
        {0, {0xF1}},
        {0, {0xF5}},
        {0, {0xF9}},
        {0, {0xFA, 0xFA}},
        {0, {0xFB, 0xFB, 0xFB, 0xFB}},
        {0, {0xFD, 0x01, 0x00, 0x41}}, // a loop of one pass is stepped over at once
    };
    for (const Case& c : cases) {
        std::vector<GbBytes> streams(4, GbBytes{0xFF});
        const GbBytes prefix = c.slot == 3 ? GbBytes{0xD8, 0x01} : GbBytes{0xD8, 0x01, 0xF0};
        streams[static_cast<std::size_t>(c.slot)] = prefix + c.command + GbBytes{0x12, 0xFF};
        startSong(streams);
        runTicks(1);
        const auto commandEnd = static_cast<std::int32_t>(prefix.size() + c.command.size());
        EXPECT_EQ(track(c.slot).position, channelStart(c.slot) + commandEnd + 1)
            << ::testing::PrintToString(c.command);
        EXPECT_EQ(row(c.slot).text(TrackCell::Note), c.note) << ::testing::PrintToString(c.command);
        EXPECT_EQ(track(c.slot).waitTicks, 3) << ::testing::PrintToString(c.command);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(GbTrackTest, OctaveCommandsCountDownFromSeven) {
    for (int byte = 0xD0; byte <= 0xD7; ++byte) {
        startSong({{static_cast<std::uint8_t>(byte), 0xD8, 0x01, 0xF0, 0x10, 0xFF}});
        runTicks(1);
        EXPECT_EQ(channel(0).octave, 7 - (byte - 0xD0));
        // From 0xD0 to 0xD7 the key of C falls from 36 + 12 x 7 = 120 to 36.
        EXPECT_EQ(track(0).chordKeys[0], 36 + 12 * channel(0).octave);
    }
}

TEST_F(GbTrackTest, CountedLoopPlaysItsBodyThatManyTimesWithoutCountingLoops) {
    // The body at 0x4104 is one note; FD 03 plays it three times in all, then steps over.
    startSong({speedOne + GbBytes{0x10, 0xFD, 0x03, 0x04, 0x41, 0x30, 0xFF}});
    // Ticks 1 and 2 meet the loop and jump back, tick 3 meets it a third time and goes on to 0x30,
    // and tick 4 reads the end byte.
    EXPECT_EQ(runTimedTicks(5),
              (MidiTexts{"0: 90 48 7F", "1: 80 48 00", "1: 90 48 7F", "2: 80 48 00", "2: 90 48 7F",
                         "3: 80 48 00", "3: 90 4A 7F"}));
    EXPECT_EQ(program.session.loopCount, 0);
    EXPECT_EQ(channel(0).loopCounter, 0) << "the loop is over";
    EXPECT_TRUE(program.session.stopRequested);
}

TEST_F(GbTrackTest, LoopCounterStartsAfreshForTheNextLoop) {
    // Two passes of one loop, then two passes of another: each starts with its own count.
    startSong(
        {speedOne + GbBytes{0x10, 0xFD, 0x02, 0x04, 0x41, 0x30, 0xFD, 0x02, 0x09, 0x41, 0xFF}});
    EXPECT_EQ(runTicks(4), (MidiTexts{"90 48 7F", "80 48 00", "90 48 7F", "80 48 00", "90 4A 7F",
                                      "80 4A 00", "90 4A 7F"}));
    EXPECT_FALSE(program.session.stopRequested);
    runTicks(1);
    EXPECT_TRUE(program.session.stopRequested);
}

TEST_F(GbTrackTest, EndlessJumpsOfTheFirstChannelCountLoops) {
    // FD 00 and FC jump every time, back to the note at 0x4104 or 0x4204; only slot 0 counts.
    startSong({speedOne + GbBytes{0x10, 0xFD, 0x00, 0x04, 0x41},
               speedOne + GbBytes{0x10, 0xFC, 0x04, 0x42}});
    runTicks(4);
    // Tick 0 plays the first note and ticks 1 to 3 each jump once. Slot 1 jumps as often, so
    // counting it too would give 6.
    EXPECT_EQ(program.session.loopCount, 3);
    startSong({speedOne + GbBytes{0x10, 0xFC, 0x04, 0x41},
               speedOne + GbBytes{0x10, 0xFD, 0x00, 0x04, 0x42}});
    runTicks(6);
    // Five jumps in six ticks; the three of the song before are not carried over.
    EXPECT_EQ(program.session.loopCount, 5);
    EXPECT_FALSE(program.session.stopRequested);
}

TEST_F(GbTrackTest, CallReturnsToTheByteAfterItAndTheLastReturnEndsTheSong) {
    // The 0xFF in the block at 0x4200 returns to 0x4107, the note after the three bytes of the
    // call. The 0xFF that follows is met outside a call and ends the channel.
    startSong({speedOne + GbBytes{0xFE, 0x00, 0x42, 0x30, 0xFF}}, {{0x4200, {0x10, 0xFF}}});
    EXPECT_EQ(runTimedTicks(2), (MidiTexts{"0: 90 48 7F", "1: 80 48 00", "1: 90 4A 7F"}));
    EXPECT_FALSE(track(0).inSubroutine);
    EXPECT_FALSE(program.session.stopRequested);
    runTicks(1);
    EXPECT_TRUE(program.session.stopRequested);
    // Four bytes of speedOne, three of the call and one note put the end byte at offset 8.
    EXPECT_EQ(track(0).position, channelStart(0) + 8) << "the position stays on the end byte";
}

TEST_F(GbTrackTest, AReturnOutsideACallEndsOnlyItsOwnChannel) {
    // Channel 2 ends at once; the others play on, and the song ends with the last of them.
    startSong({speedOne + GbBytes{0x0F, 0xFF},
               speedOne + GbBytes{0x03, 0xFF},
               {0xFF},
               {0xD8, 0x01, 0x10, 0xFF}});
    EXPECT_EQ(runTicks(1), (MidiTexts{"99 26 7F"})) << "the noise channel still played its tick";
    EXPECT_FALSE(program.session.stopRequested);
    EXPECT_TRUE(gb().flows[2].ended);
    // Five ticks have run by now: the rest 0x03 covers ticks 0 to 3, and channel 1 reads its end
    // byte in tick 4.
    runTicks(4);
    EXPECT_TRUE(gb().flows[1].ended) << "channel 1 ends after its four ticks";
    EXPECT_FALSE(program.session.stopRequested);
    // The rest 0x0F lasts 16 ticks, so the end byte of channel 0 comes in tick 16, the seventeenth
    // to run.
    runTicks(12);
    EXPECT_TRUE(program.session.stopRequested) << "channel 0 ends after sixteen ticks";
    EXPECT_EQ(track(2).position, channelStart(2)) << "the position stays on the end byte";
}

TEST_F(GbTrackTest, ChannelWithoutAValidPositionStaysSilent) {
    // The jump's target 0x8000 does not qualify.
    startSong({speedOne + GbBytes{0x10, 0xFC, 0x00, 0x80}, speedOne + GbBytes{0x0F}});
    EXPECT_EQ(runTicks(5), (MidiTexts{"90 48 7F"})) << "held until a next chord that never comes";
    EXPECT_EQ(track(0).position, noPointer);
    EXPECT_FALSE(program.session.stopRequested);
}

TEST_F(GbTrackTest, SongWhoseChannelsAreAllSilentEnds) {
    // Channel 1 loses its position in tick 0. Channel 0 waits two ticks and jumps to address 0 in
    // tick 2, so no channel is left then.
    startSong({speedOne + GbBytes{0x11, 0xFC, 0x00, 0x00}, {0xFC, 0x00, 0x80}});
    runTicks(2);
    EXPECT_FALSE(program.session.stopRequested) << "channel 0 still plays";
    runTicks(1);
    EXPECT_TRUE(program.session.stopRequested);
}

TEST_F(GbTrackTest, StreamThatNeverWaitsEndsTheSongAfterTheTick) {
    // Slot 1 jumps to itself; slot 0 runs notes of speed 0 forever.
    startSong({{0xD8, 0x00, 0xF0, 0x10, 0xFC, 0x03, 0x41}, {0xFC, 0x00, 0x42}});
    EXPECT_EQ(runTicks(1), MidiTexts{});
    EXPECT_TRUE(program.session.stopRequested);
    EXPECT_EQ(track(0).chordSize, 128) << "the chord list keeps its first 128 notes";
}

TEST_F(GbTrackTest, TheCommandGuardIsThePlayersOwn) {
    // The fuzz targets lower it: 11 commands are the speed, then 5 notes and 5 jumps back.
    program.commandsPerTickLimit = 11;
    startSong({{0xD8, 0x00, 0xF0, 0x10, 0xFC, 0x03, 0x41}});
    runTicks(1);
    EXPECT_TRUE(program.session.stopRequested);
    EXPECT_EQ(track(0).chordSize, 5);
}

TEST_F(GbTrackTest, NoteLengthsWrapAsTheCartridgesEngineCountsThem) {
    // The engine keeps speed x units to a byte and the note's frames (T x that / 256) to a byte:
    // longer notes wrap round to short ones, and one that wraps to nothing lasts a frame.
    struct Case {
        std::uint8_t speed;
        std::uint8_t tempoHigh;
        std::uint8_t tempoLow;
        std::int32_t wait;
    };
    const Case cases[] = {
        {0xFF, 0x01, 0x00, 240}, // 16 x 255 = 4080 keeps 240
        {0x10, 0x01, 0x00, 1},   // 16 x 16 = 256 keeps 0: one frame, one tick at T 256
        {0x10, 0x00, 0x80, 2},   // one frame is two ticks at T 128
        {0x0C, 0x01, 0x00, 192}, // no wrap
        {0x0C, 0x01, 0x55, 192}, // 192 x 341 = 65472 frames / 256: just no wrap
        {0x0C, 0x01, 0x60, 6},   // 192 x 352 = 67584 wraps to 2048: 8 frames, 5.8 ticks
    };
    for (const Case& c : cases) {
        startSong({{0xDA, c.tempoHigh, c.tempoLow, 0xD8, c.speed, 0xF0, 0xD4, 0x1F, 0x30, 0xFF}});
        EXPECT_EQ(runTimedNoteOns(1), MidiTexts{"0: 90 48 7F"});
        EXPECT_EQ(row(0).text(TrackCell::Len), std::to_string(c.wait)) << int{c.speed};
        const std::string next = std::to_string(c.wait) + ": 90 4A 7F";
        EXPECT_EQ(runTimedNoteOns(c.wait), MidiTexts{next}) << int{c.speed} << " " << c.wait;
    }
}

TEST_F(GbTrackTest, TempoChangeLeavesTheNotesOtherChannelsPlayAsLongAsTheyWere) {
    // The setter plays 8 ticks, then halves the tick (T 128) and plays 12 of the new ticks. The
    // other channel's note of 16 ticks has 8 left, 8 frames: 16 new ticks, so its next note
    // comes in tick 24, whether its channel steps before the setter or after it.
    const GbBytes setter = {0xD8, 0x01, 0xF0, 0xD4, 0x17, 0xDA, 0x00, 0x80, 0x1B, 0x30, 0xFF};
    const GbBytes other = {0xD8, 0x01, 0xF0, 0xD4, 0x3F, 0x50, 0xFF};
    for (const int setterSlot : {0, 1}) {
        const std::string s = std::to_string(setterSlot);
        const std::string o = std::to_string(1 - setterSlot);
        startSong(setterSlot == 0 ? std::vector<GbBytes>{setter, other}
                                  : std::vector<GbBytes>{other, setter});
        const MidiTexts noteOns = runTimedNoteOns(30);
        const MidiTexts first = setterSlot == 0 ? MidiTexts{"0: 90 48 7F", "0: 91 4A 7F"}
                                                : MidiTexts{"0: 90 4A 7F", "0: 91 48 7F"};
        EXPECT_EQ(noteOns, (MidiTexts{first[0], first[1], "8: 9" + s + " 48 7F",
                                      "20: 9" + s + " 4A 7F", "24: 9" + o + " 4C 7F"}))
            << "the tempo set in slot " << setterSlot;
    }
}

TEST_F(GbTrackTest, TempoRelativeAddsASignedByteToTheTempoValue) {
    startSong({{0xDA, 0x00, 0x80, 0xE9, 0xF0, 0x10, 0xE9, 0x20, 0x10, 0xFF}});
    runTicks(1);
    EXPECT_EQ(gb().song.tempoValue, 112);
    runTicks(1);
    EXPECT_EQ(gb().song.tempoValue, 144);
    EXPECT_EQ(program.session.tempo, 61);
}

TEST_F(GbTrackTest, ConditionalJumpIsTakenWhenItsByteEqualsTheCondition) {
    // FA 02; FB 01 (not taken) to the note E at 0x4150; FB 02 (taken) to the note F at 0x4160.
    startSong(
        {speedOne + GbBytes{0xFA, 0x02, 0xFB, 0x01, 0x50, 0x41, 0xFB, 0x02, 0x60, 0x41, 0x10}},
        {{0x4150, {0x50, 0xFF}}, {0x4160, {0x60, 0xFF}}});
    EXPECT_EQ(runTicks(1), (MidiTexts{"90 4D 7F"}));
    EXPECT_EQ(channel(0).condition, 2);
}

TEST_F(GbTrackTest, EffectsNoiseToggleReadsAKitOnlyWhenItSwitchesNoiseOn) {
    // Noise on with kit 3: F0 switches it off (one byte), so 40 is kit 3's fourth drum (key 36);
    // F0 05 switches it on again, reading a kit the song's drums do not use.
    startSong(
        {{0xFF}, {0xFF}, {0xFF}, {0xE3, 0x03, 0xD8, 0x01, 0xF0, 0x40, 0xF0, 0x05, 0x40, 0xFF}});
    EXPECT_EQ(runTimedNoteOns(3, "99"), (MidiTexts{"0: 99 24 7F", "1: 99 24 7F"}));
    EXPECT_TRUE(channel(3).noiseOn);
}

TEST_F(GbTrackTest, EndlessLoopCommandInsideACountedLoopEndsThatLoop) {
    // 0x4104 C; FD 02 to 0x410A: D; then FD 00 meets the counted loop's counter, which ends it:
    // the channel goes on to E instead of jumping back.
    startSong({speedOne + GbBytes{0x10, 0xFD, 0x02, 0x0A, 0x41, 0xFF, 0x30, 0xFD, 0x00, 0x04, 0x41,
                                  0x50, 0xFF}});
    EXPECT_EQ(runTimedNoteOns(4, "90"), (MidiTexts{"0: 90 48 7F", "1: 90 4A 7F", "2: 90 4C 7F"}));
    EXPECT_EQ(channel(0).loopCounter, 0);
}

TEST_F(GbTrackTest, GateLightsTheChordCellsUntilItRunsOut) {
    // Fade 1 of volume 15 at the start tempo: 15 x 238.91 / 256 = 13.99, 14 ticks.
    startSong({{0xD8, 0x20, 0xF1, 0xD4, 0x10, 0xFF}});
    runTicks(1);
    EXPECT_EQ(track(0).gateTicks, 14);
    // The cells are still dark in the tick that starts the chord and light up from the next one.
    EXPECT_FALSE(row(0).isLit(TrackCell::Note));
    runTicks(1);
    EXPECT_TRUE(row(0).isLit(TrackCell::Note));
    EXPECT_TRUE(row(0).isLit(TrackCell::Velocity));
    EXPECT_TRUE(row(0).isLit(TrackCell::Extra));
    EXPECT_EQ(runTicks(12), MidiTexts{});
    // Fourteen ticks, 0 to 13, have run; the note ends in tick 14.
    EXPECT_EQ(runTicks(1), (MidiTexts{"80 48 00"}));
    EXPECT_FALSE(row(0).isLit(TrackCell::Note));
}

TEST_F(GbTrackTest, UnknownCodeBoxEndsTheSong) {
    startSong({speedOne + GbBytes{0x10, 0xFF}});
    // The command table gives no byte as Unknown, so the test raises the box itself, with a byte
    // that is otherwise the transpose command.
    showGbUnknownCode(program, 0xD9);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "unknown code: D9");
    EXPECT_EQ(host.messages[0].title, "Vemmo");
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(program.session.stopRequested);
}

// A channel's stream cut by the end of the image: a command takes bytes the file does not have,
// and the first of them is noted as read past the end; a command that ends with the file takes
// nothing there, whatever it reads ahead. The one channel's bytes end the image.
TEST_F(GbTrackTest, ACommandCutByTheEndOfTheImageIsNotedWhereTheFileEnds) {
    testing_support::GbSongPlan oneChannel;
    oneChannel.channels = {{{0xFF}}};
    const std::uint16_t start = testing_support::gbChannelAddress(oneChannel, 0);
    const auto low = static_cast<std::uint8_t>(start & 0xFF);
    const auto high = static_cast<std::uint8_t>(start >> 8);
    struct Case {
        const char* what;
        GbBytes kept; // the channel's bytes up to the end of the image
        bool cut;
    };
    const Case cases[] = {
        {"a note, then the end of the file", {0xD8, 0x01, 0xF0, 0x30}, true},
        {"a speed command cut after its speed", {0xD8, 0x01}, true},
        {"a jump whose address is cut", {0xD8, 0x01, 0xF0, 0x30, 0xFC, low}, true},
        {"a counted loop whose address is cut", {0xD8, 0x01, 0xF0, 0x30, 0xFD, 0x02, low}, true},
        {"the channel's end as the last byte", {0xD8, 0x01, 0xF0, 0x30, 0xFF}, false},
        {"a jump back as the last bytes", {0xD8, 0x01, 0xF0, 0x30, 0xFC, low, high}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(startSong({c.kept}), SongStart::Playable);
        RomImage& rom = program.rom;
        const std::int32_t end =
            testing_support::gbFileOffset(1, start) + static_cast<std::int32_t>(c.kept.size());
        rom.view = rom.view.first(static_cast<std::size_t>(end));
        rom.firstReadPastEnd = -1;
        runTicks(4);
        EXPECT_EQ(rom.firstReadPastEnd, c.cut ? end : -1);
    }
}

} // namespace
} // namespace vemmo

#include "fixtures/gba_session_rig.h"
#include "gba/track_interpreter.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::label;
using testing_support::MidiList;
using testing_support::pointerTo;
using testing_support::TrackBytes;

// A set-up song of one track with `bytes`.
struct OneTrack : testing_support::GbaSongRig {
    explicit OneTrack(TrackBytes bytes, std::map<int, std::uint8_t> voiceTypes = {})
        : GbaSongRig({std::move(bytes)}, std::move(voiceTypes)) {}
};

TEST(Waits, LengthsAndWaitModeGiveTheTicksAndTheLenText) {
    struct Case {
        int waitMode;
        int command;
        int ticks;
        const char* len;
    };
    const Case cases[] = {
        {2, 0x80, 0, "0"},    {2, 0x81, 2, "1"},     {2, 0x98, 48, "24"},   {2, 0x99, 56, "28"},
        {2, 0xA4, 120, "60"}, {2, 0xB0, 192, "96"},  {13, 0x81, 2, "1"},    {13, 0x83, 4, "3"},
        {1, 0x98, 36, "24"},  {25, 0x82, 3, "2"},    {14, 0x98, 48, "24"},  {0, 0x98, 48, "24"},
        {12, 0x98, 48, "24"}, {241, 0x98, 36, "24"}, {255, 0x98, 48, "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wait mode " << c.waitMode << ", wait " << c.command);
        OneTrack rig({0xCD, c.waitMode, c.command, 0xB1});
        rig.step();
        EXPECT_EQ(rig.track(0).waitTicks, c.ticks);
        EXPECT_EQ(rig.row(0).text(TrackCell::Len), c.len);
        // A wait of 0 or 1 tick lets the loop go on to the end command in the same tick.
        EXPECT_EQ(rig.program->session.stopRequested, c.ticks <= 1);
    }
}

// Every wait command at the full length and at three quarters of it, against the lengths rounded
// half to even as floating-point numbers.
TEST(Waits, EveryWaitGivesItsLengthRoundedHalfToEven) {
    for (const int waitMode : {2, 1}) {
        for (int command = 0x80; command <= 0xB0; ++command) {
            SCOPED_TRACE(testing::Message() << "wait mode " << waitMode << ", wait " << command);
            OneTrack rig({0xCD, waitMode, command, 0xB1});
            rig.step();
            const double factor = waitMode == 1 ? 0.75 : 1.0;
            EXPECT_EQ(
                rig.track(0).waitTicks,
                roundHalfEven(factor * 2.0 * gbaLengths[static_cast<std::size_t>(command - 0x80)]));
        }
    }
}

// Every note command gives the next chord the gate of its length, with the display shown and
// without.
TEST(Notes, EveryNoteCommandGivesTheGateOfItsLength) {
    for (const bool shown : {true, false}) {
        for (int command = 0xD0; command <= 0xFF; ++command) {
            SCOPED_TRACE(testing::Message() << "note " << command << (shown ? " shown" : ""));
            OneTrack rig({command, 0xB1});
            rig.program->displayShown = shown;
            rig.step();
            const int length =
                static_cast<int>(gbaLengths[static_cast<std::size_t>(command - 0xD0)]);
            EXPECT_EQ(rig.track(0).noteTicks, 2 * length + 1);
            if (shown) {
                EXPECT_EQ(rig.row(0).text(TrackCell::Rel), std::to_string(length + 1));
            }
        }
    }
}

TEST(Waits, TheNextCommandRunsWhenTheWaitIsOver) {
    OneTrack rig({0xD0, 0x3C, 0x82, 0xD0, 0x3E, 0x81});
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 127}}));
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0}})) << "a gate of 1 ends at the next tick";
    EXPECT_EQ(rig.step(), MidiList{});
    EXPECT_EQ(rig.step(), MidiList{});
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 62, 127}}));
}

TEST(Notes, KeyVelocityAndThirdArgument) {
    OneTrack rig({0xD0, 0x3C, 0x64, 0x05, 0x81});
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 100}}));
    const TrackDisplayRow& row = rig.row(0);
    EXPECT_EQ(row.text(TrackCell::Note), "C5");
    EXPECT_EQ(row.text(TrackCell::Velocity), "100");
    EXPECT_EQ(row.text(TrackCell::Extra), "5");
    EXPECT_EQ(row.text(TrackCell::Rel), "1");
    EXPECT_EQ(rig.track(0).noteTicks, 1);
    EXPECT_EQ(rig.track(0).position, rig.start() + 5);
}

TEST(Notes, MissingArgumentsAreTakenFromTheLastNote) {
    OneTrack rig({0xD0, 0x3C, 0x50, 0x07, 0x81, // velocity 80, third argument 7
                  0xD0, 0x3E, 0x81,             // key alone: both taken
                  0xD0, 0x40, 0x64, 0x81,       // key and velocity: third taken
                  0xB1});
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 80}}));
    rig.step();
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 62, 80}}));
    EXPECT_EQ(rig.row(0).text(TrackCell::Velocity), "80");
    EXPECT_EQ(rig.row(0).text(TrackCell::Extra), "7");
    rig.step();
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 64, 100}}));
    EXPECT_EQ(rig.row(0).text(TrackCell::Velocity), "100");
    EXPECT_EQ(rig.row(0).text(TrackCell::Extra), "7");
    EXPECT_EQ(rig.track(0).position, rig.start() + 12) << "each note read only its own bytes";
}

TEST(Notes, KeysOfOneTickFormOneChordJoinedBySlashes) {
    OneTrack rig({0xD4, 0x3C, 0x64, 0x05, 0x40, 0x50, 0x06, 0x81});
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 100}, {0x90, 64, 80}}));
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "C5/E5");
    EXPECT_EQ(rig.row(0).text(TrackCell::Velocity), "100/80");
    EXPECT_EQ(rig.row(0).text(TrackCell::Extra), "5/6");
    EXPECT_EQ(rig.row(0).text(TrackCell::Rel), "5");
}

TEST(Notes, TheChordCellsShowTheLastFinishedChordWhileTheNextIsRead) {
    // The cells show a chord once its tick's commands are done; read in the middle of the next
    // chord list (a window painting while a message box is open), they still show the last
    // finished chord, whichever of the chords before it was read.
    OneTrack rig({0xD4, 0x3C, 0x64, 0x00, 0x81, 0x3E, 0x50, 0x00, 0x40, 0x50, 0x00, 0x81,
                  0x41, 0x20, 0x00, 0x43, 0x20, 0x00, 0x81, 0x45, 0x10, 0x00, 0x81});
    // Steps until the track's commands run again.
    const auto nextCommands = [&] {
        while (rig.track(0).waitTicks > 1) {
            rig.step();
        }
    };
    rig.step();
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "C5");
    nextCommands();
    rig.step();
    // Not read after the second chord: the third chord is written over the first one's texts.
    nextCommands();
    rig.track(0).newTick = true;
    executeKeyByte(*rig.program, 0, 0x41);
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "D5/E5");
    EXPECT_EQ(rig.row(0).text(TrackCell::Velocity), "80/80");
    executeKeyByte(*rig.program, 0, 0x43);
    executeWait(*rig.program, 0, 0x81);
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "D5/E5");
    // The next tick's chord finishes the texts it writes, and the cells show it.
    nextCommands();
    rig.step();
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "A5");
    EXPECT_EQ(rig.row(0).text(TrackCell::Velocity), "16");
}

TEST(Notes, NoteNumbersInsteadOfNames) {
    OneTrack rig({0xD4, 0x3C, 0x40, 0x64, 0x81});
    rig.program->display.cM = true;
    rig.step();
    // 0x40 after the key 0x3C is its velocity; the note is one key.
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "60");
}

TEST(Chords, TheFirstKeyOfATickReleasesTheSoundingChordWithItsHarmonyNotes) {
    OneTrack rig({0xD8, 0x3C, 0x64, 0x81, 0x3E, 0x81});
    rig.program->instrumentMap.voiceTable[0].interval1 = 4;
    rig.program->instrumentMap.voiceTable[0].interval2 = 7;
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}}));
    EXPECT_EQ(rig.step(), MidiList{});
    EXPECT_TRUE(rig.row(0).isLit(TrackCell::Note)) << "lit while the gate runs";
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0},
                                    {0x80, 64, 0},
                                    {0x80, 67, 0},
                                    {0x90, 62, 100},
                                    {0x90, 66, 100},
                                    {0x90, 69, 100}}));
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "D5");
}

TEST(Chords, TheGateReleasesAndUnlightsTheChord) {
    OneTrack rig({0xD1, 0x3C, 0x64, 0x84});
    rig.step(); // gate 2 x 1 + 1 = 3 ticks
    EXPECT_EQ(rig.step(), MidiList{});
    EXPECT_EQ(rig.step(), MidiList{});
    EXPECT_TRUE(rig.row(0).isLit(TrackCell::Velocity));
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0}}));
    EXPECT_FALSE(rig.row(0).isLit(TrackCell::Note));
    EXPECT_FALSE(rig.row(0).isLit(TrackCell::Velocity));
    EXPECT_FALSE(rig.row(0).isLit(TrackCell::Extra));
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "C5") << "the texts stay";
}

TEST(Chords, AnUncheckedRowKeepsItsChordPendingForTheNextWait) {
    OneTrack rig({0xBE, 0x50, 0xD4, 0x3C, 0x81, 0x81, 0xB1});
    rig.row(0).enabled = false;
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 80}})) << "controllers go on, notes do not";
    EXPECT_EQ(rig.row(0).text(TrackCell::Note), "C5");
    rig.step();
    rig.row(0).enabled = true;
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 127}}));
}

TEST(Chords, AHoldingVoiceSoundsUntilTheNextChordList) {
    OneTrack rig({0xD0, 0x3C, 0x81, 0x81, 0xD0, 0x3E, 0x81});
    rig.program->instrumentMap.voiceTable[0].hold = true;
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 127}}));
    for (int tick = 1; tick < 4; ++tick) {
        EXPECT_EQ(rig.step(), MidiList{}) << "tick " << tick;
    }
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0}, {0x90, 62, 127}}));
}

TEST(Chords, ANoteCommandWithoutKeyStartsThePreviousChordAgainWithItsGate) {
    OneTrack rig({0xD8, 0x3C, 0x81, 0xD0, 0x81});
    rig.step();
    rig.step();
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0}, {0x90, 60, 127}}));
    EXPECT_EQ(rig.track(0).gateTicks, 1);
}

TEST(Ties, EndOfTieReleasesAtOnceAndTheGateThatRunsOutLaterSendsNothingMore) {
    OneTrack rig({0xCF, 0xD0, 0x3C, 0x81, 0xCE, 0x81, 0x81});
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 60, 127}}));
    EXPECT_EQ(rig.step(), MidiList{}) << "a tied chord outlasts its gate";
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0}}));
    EXPECT_TRUE(rig.track(0).sounding);
    EXPECT_EQ(rig.step(), MidiList{}) << "the key is off already: no second note-off";
    EXPECT_FALSE(rig.track(0).sounding);
}

TEST(Ties, TheKeyAfterAnEndOfTieBelongsToIt) {
    // Read as a data byte, 0x47 would set the volume of this fade from 2 to 71.
    OneTrack rig({0xBE, 0x02, 0xCF, 0xD0, 0x3C, 0x81, 0xCE, 0x3C, 0x81, 0xBE, 0x01, 0xCE, 0x47,
                  0x81, 0xCE, 0xBE, 0x00, 0x81});
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 2}, {0x90, 60, 127}}));
    rig.step();
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 60, 0}})) << "no note started by the key";
    rig.step();
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 1}})) << "no volume set by the key";
    EXPECT_EQ(rig.row(0).text(TrackCell::Vol), "1");
    rig.step();
    EXPECT_EQ(rig.step(), (MidiList{{0xB0, 7, 0}})) << "without a key it is one byte long";
}

TEST(Keys, KeysOutsideTheMidiRangeAreShownButNeverSent) {
    OneTrack shiftedUp({0xBC, 0x80, 0xD0, 0x10, 0x81, 0x81});
    EXPECT_EQ(shiftedUp.step(), MidiList{});
    EXPECT_EQ(shiftedUp.row(0).text(TrackCell::Note), "E1") << "the key as stored";
    EXPECT_EQ(shiftedUp.track(0).chordRawKeys[0], 144);
    EXPECT_EQ(shiftedUp.step(), MidiList{}) << "and no note-off for it";

    OneTrack shiftedDown({0xBC, 0xF4, 0xD0, 0x05, 0x81});
    EXPECT_EQ(shiftedDown.step(), MidiList{});
    EXPECT_EQ(shiftedDown.track(0).chordRawKeys[0], -7);
}

TEST(Keys, AHarmonyNoteAboveTheRangeIsLeftOut) {
    OneTrack rig({0xD0, 0x7D, 0x64, 0x81, 0x81});
    rig.program->instrumentMap.voiceTable[0].interval1 = 7;
    rig.program->instrumentMap.voiceTable[0].keyOffset = -1;
    EXPECT_EQ(rig.step(), (MidiList{{0x90, 124, 100}}));
    EXPECT_EQ(rig.step(), (MidiList{{0x80, 124, 0}}));
}

TEST(Keys, DrumKeysAreMappedOnlyInsideTheMap) {
    OneTrack rig({0xD4, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x00, 0x81, 0xBC, 0x50, 0xD4, 0x3C, 0x81},
                 {{0, 0x80}});
    InstrumentMap& map = rig.program->instrumentMap;
    map.drumKeyMap[60] = 200; // beyond MIDI: not sent
    map.drumKeyMap[62] = 36;
    map.drumProgramMap[62] = 16;
    EXPECT_EQ(rig.step(), (MidiList{{0xC9, 16, 0}, {0x99, 36, 100}}));
    rig.step();
    // Raw key 60 + 80 = 140 lies beyond the drum map: nothing is looked up or sent.
    EXPECT_EQ(rig.step(), (MidiList{{0x89, 36, 0}}));
}

TEST(Keys, NotesBeyondTheChordCapacityAreReadPastAndIgnored) {
    TrackBytes bytes{0xD0};
    for (int i = 0; i < 130; ++i) {
        bytes.insert(bytes.end(), {i % 128, 1 + i % 100, 0});
    }
    bytes.push_back(0x81);
    OneTrack rig(bytes);
    const MidiList sent = rig.step();
    ASSERT_EQ(sent.size(), 128u);
    EXPECT_EQ(sent.back(), (testing_support::MidiBytes{0x90, 127, 28}));
    EXPECT_EQ(rig.track(0).chordSize, 128);
    EXPECT_EQ(rig.track(0).lastVelocity, 30) << "the ignored notes' bytes were still read";
    EXPECT_EQ(rig.track(0).waitTicks, 2);
}

TEST(Guard, AStreamThatNeverWaitsEndsTheSongAfterItsTick) {
    OneTrack rig({label("spin"), 0xC5, 0xB2, pointerTo("spin")});
    rig.step();
    EXPECT_TRUE(rig.program->session.stopRequested);
    EXPECT_EQ(rig.track(0).position, rig.rom.labels.at("spin"))
        << "the 100,000th command was the jump back";
}

TEST(Guard, TheLimitIsThePlayersOwn) {
    // The fuzz targets lower it; an odd limit stops after a 0xC5, an even one after the jump.
    for (const int limit : {7, 8}) {
        OneTrack rig({label("spin"), 0xC5, 0xB2, pointerTo("spin")});
        rig.program->commandsPerTickLimit = limit;
        rig.step();
        EXPECT_TRUE(rig.program->session.stopRequested) << limit;
        EXPECT_EQ(rig.track(0).position, rig.rom.labels.at("spin") + (limit % 2)) << limit;
    }
}

// A command cut by the end of the image: its missing bytes read as 0, the first byte past the end
// that the command takes is noted, and nothing past the end is read, although the image's buffer
// goes on (here with waits, which would end the tick at once). Run with the display shown and
// headless.
TEST(ImageEnd, ACommandCutByTheEndReadsZerosBeyondIt) {
    struct Case {
        const char* what;
        TrackBytes kept; // the track's bytes up to the end of the image
        bool tickEnds;   // the tick ends by the command itself, not the command limit
    };
    const Case cases[] = {
        {"a key with its velocity cut", {0xD0, 0x3C}, false},
        {"a key whose third argument is cut", {0xD0, 0x3C, 0x50}, false},
        {"a volume without its value", {0xBE}, false},
        {"a special event cut after its first argument", {0xB9, 0x01}, false},
        {"an end of tie whose key is cut", {0xCE}, false},
        {"a jump whose pointer is cut", {0xB2, 0x10}, true},
    };
    for (const bool shown : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (shown ? ", display shown" : ", headless"));
            TrackBytes bytes = c.kept;
            bytes.insert(bytes.end(), {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xB1});
            OneTrack rig(bytes);
            rig.program->displayShown = shown;
            RomImage& rom = rig.program->rom;
            const auto end = static_cast<std::size_t>(rig.start()) + c.kept.size();
            rom.view = rom.view.first(end);
            rom.firstReadPastEnd = -1;
            rig.step();
            EXPECT_TRUE(rig.program->session.stopRequested);
            EXPECT_EQ(rom.firstReadPastEnd, static_cast<std::int64_t>(end));
            EXPECT_EQ(rig.track(0).waitTicks, 0) << "no wait was read";
            if (c.tickEnds) {
                EXPECT_EQ(rig.track(0).position, rig.start()) << "the jump stays on its command";
            } else {
                EXPECT_GE(rig.track(0).position, static_cast<std::int32_t>(end))
                    << "the zeros beyond the end ran up to the command limit";
            }
        }
    }
}

// A track whose last command ends with the image reads ahead past it (the end command's
// argument, a key's velocity after the last one it takes) but takes nothing there: a whole image
// never counts as cut.
TEST(ImageEnd, ACommandThatEndsWithTheImageTakesNothingPastIt) {
    struct Case {
        const char* what;
        TrackBytes bytes; // the track up to the end of the image
        int ticks;
    };
    const Case cases[] = {
        {"the end command", {0xBE, 0x40, 0x81, 0xB1}, 2},
        {"a jump back", {label("top"), 0xD0, 0x3C, 0x40, 0x00, 0x81, 0xB2, pointerTo("top")}, 3},
        {"a call of a subroutine that returns to the end command",
         {0xB3, pointerTo("sub"), 0xB1, label("sub"), 0x81, 0xB4},
         2},
    };
    for (const bool shown : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (shown ? ", display shown" : ", headless"));
            OneTrack rig(c.bytes);
            rig.program->displayShown = shown;
            RomImage& rom = rig.program->rom;
            ASSERT_EQ(rom.view.size(), rig.rom.bytes.size()) << "the track is the image's last";
            rom.firstReadPastEnd = -1;
            for (int tick = 0; tick < c.ticks; ++tick) {
                rig.step();
            }
            EXPECT_EQ(rom.firstReadPastEnd, -1);
        }
    }
}

// A voice whose instrument record the file does not have whole: its kind was read as zeros at the
// set-up, so selecting it reads past the end; the voices whose records lie whole in the file do
// not. The table is moved to end three records short of its voice 3.
TEST(ImageEnd, SelectingAVoiceWhoseRecordTheFileLacksIsNoted) {
    struct Case {
        TrackBytes bytes;
        std::int64_t pastEnd; // from the table's start; -1 for none
    };
    const Case cases[] = {
        {{0xBD, 2, 0x81}, -1},
        {{0xBD, 3, 0x81}, 36},
        {{0xBD, 2, 5, 0x81}, 60},
        {{0xBD, 0x83, 0x81}, 36}, // the low 7 bits of a voice above 127
    };
    for (const Case& c : cases) {
        OneTrack rig(c.bytes);
        RomImage& rom = rig.program->rom;
        const auto table = static_cast<std::int64_t>(rom.view.size()) - 36;
        rig.program->songHeader.voiceTableOffset = static_cast<std::int32_t>(table);
        rom.firstReadPastEnd = -1;
        rig.step();
        EXPECT_EQ(rom.firstReadPastEnd, c.pastEnd < 0 ? -1 : table + c.pastEnd);
    }
}

} // namespace
} // namespace vemmo

/*
 * Builds small GBA ROM images from plans and runs a song's set-up on them, then looks at what it
 * left behind: the parsed header, the displayed fields, the track slots, the instrument map, the
 * status file, and the messages to the host and the MIDI device. A test normally changes a plan,
 * loads it into a rig and runs the set-up, either through the rig or by calling setUpGbaSong
 * directly where the MIDI messages are compared. The rig keeps its program between runs, so tests
 * plant stale values or run the set-up twice to tell what is reset, what is kept and what is shown
 * once.
 */
#include "fixtures/gba_session_rig.h"
#include "gba/song_setup.h"
#include "util/text_file.h"

#include <fstream>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::GbaRomPlan;
using testing_support::GbaSongPlan;
using testing_support::MidiList;
using testing_support::oneSong;
using testing_support::TrackBytes;

// A file that cannot be read gives "(none)", so one comparison covers both the text and the
// absence of the file; an empty file would give an empty string instead.
std::string statusFile(const GbaRig& rig) {
    std::string error;
    return readWholeFile((rig.folder / "vemmo.xtt").string(), error).value_or("(none)");
}

// The two songs differ in track count (one and two) and the second has priority 5, so a set-up
// that followed the wrong entry shows in either value. A track is the single byte 0xB1, as the
// set-up is checked for where streams start and not for what they play.
GbaRomPlan twoSongs() {
    GbaRomPlan plan;
    plan.songTableOffset = 0x40;
    GbaSongPlan first;
    first.tracks = {{0xB1}};
    GbaSongPlan second;
    second.tracks = {{0xB1}, {0xB1}};
    second.priority = 5;
    plan.songs = {first, second};
    return plan;
}

// Song 1 of a table at 0x40 has its entry at 0x40 + 8 * 1 = 0x48. From there the header and the
// voice table are reached by pointers, and the expected offsets come from the layout the image
// builder reports.
TEST(SongSetUp, FollowsTheSongTableEntryAndShowsWhatItFound) {
    GbaRig rig;
    rig.load(twoSongs(), 1);
    EXPECT_EQ(rig.setUp(), SongStart::Playable);
    const auto& layout = rig.rom.songs[1];
    const SongHeader& header = rig.program->songHeader;
    EXPECT_EQ(header.songEntryOffset, 0x48) << "8 bytes further for song 1";
    EXPECT_EQ(header.headerOffset, layout.headerOffset);
    EXPECT_EQ(header.trackCount, 2);
    EXPECT_EQ(header.voiceTableOffset, layout.voiceTableOffset);
    const SongDisplay& display = rig.program->display.song;
    EXPECT_EQ(display.def, "48");
    EXPECT_EQ(display.priority, "5");
    EXPECT_EQ(display.loc, hexText(layout.headerOffset));
    EXPECT_EQ(display.inst, hexText(layout.voiceTableOffset));
    // The line holds the track count, priority, header offset and voice table offset, the offsets
    // in hexadecimal without a prefix, parted by bars and ended by CR LF.
    EXPECT_EQ(statusFile(rig), "2|5|" + hexText(layout.headerOffset) + "|" +
                                   hexText(layout.voiceTableOffset) + "\r\n");
    EXPECT_EQ(rig.track(0).position, layout.trackOffsets[0]);
    EXPECT_EQ(rig.track(1).position, layout.trackOffsets[1]);
}

// An image cut short keeps pointers into what it lost. The set-up fails a song whose entry,
// header (with the track pointers it plays), instrument table start or track start the file does
// not have, naming the first offset it lacks; it writes no status file and starts no track. The
// structures that lie whole in the file, or pointers that do not qualify, play as before.
TEST(SongSetUp, ASongThatStartsPastTheEndOfACutImageFails) {
    // The plan is built once here just to learn its offsets, and each case loads the same plan
    // again, so the cases hold only while the builder lays equal plans out alike.
    GbaRomPlan plan;
    GbaSongPlan song;
    song.tracks = {{0xB1}, {0xB1}};
    plan.songs = {song};
    const auto layout = testing_support::buildGbaRom(plan).songs[0];
    const std::int32_t entry = layout.entryOffset;
    const std::int32_t header = layout.headerOffset;
    // Must stay larger than the built image, since the cases that use it leave the file at its
    // full length.
    const std::int32_t beyond = 0x20000;
    struct Case {
        const char* what;
        // 0 keeps the whole image.
        std::int32_t cut;                                            // the file's length
        std::vector<std::pair<std::int32_t, std::int32_t>> pointers; // (at, to) written first
        std::int32_t failsAt;                                        // -1: the set-up does not fail
    };
    // In the cases that cut the file, the offset to be named is the new file length, which is the
    // first byte lost; in the two that redirect a pointer it is the pointer's target. Track
    // pointers begin at header + 8 and take 4 bytes, so a cut at header + 12 keeps the first
    // track's pointer and loses the second's.
    const Case cases[] = {
        {"the entry cut after its pointer", entry + 4, {}, entry + 4},
        {"the file ends before the header", header, {}, header},
        {"the header cut after the first track's pointer", header + 12, {}, header + 12},
        {"the second track's stream lost", layout.trackOffsets[1], {}, layout.trackOffsets[1]},
        {"the instrument table beyond the file", 0, {{header + 4, beyond}}, beyond},
        {"a track beyond the file", 0, {{header + 12, beyond}}, beyond},
        {"the whole image", 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GbaRig rig;
        rig.load(plan);
        std::vector<std::uint8_t> bytes = rig.rom.bytes;
        // Pointers are patched while the image still has its full length, so their positions lie
        // inside the vector; std::copy would not check that.
        for (const auto& [at, to] : c.pointers) {
            const std::vector<std::uint8_t> pointer = testing_support::gbaPointerBytes(to);
            std::copy(pointer.begin(), pointer.end(), bytes.begin() + at);
        }
        if (c.cut > 0) {
            bytes.resize(static_cast<std::size_t>(c.cut));
        }
        // Replaces the file the rig loaded from. The stream is a temporary, so it is flushed and
        // closed at the end of this statement, before the set-up opens the file.
        std::ofstream(rig.romPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const SongStart start = rig.setUp();
        if (c.failsAt < 0) {
            EXPECT_EQ(start, SongStart::Playable);
            EXPECT_TRUE(rig.program->session.failure.empty());
            continue;
        }
        EXPECT_EQ(start, SongStart::Failed);
        // The same text has to reach the session's failure and the host's one message, with the
        // offset in the &H form.
        const std::string failure = "the song reads past the end of the ROM at &H" +
                                    hexText(c.failsAt) + "; the image may be truncated";
        EXPECT_EQ(rig.program->session.failure, failure);
        ASSERT_EQ(rig.host.messages.size(), 1u);
        EXPECT_EQ(rig.host.messages[0].text, failure);
        EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(statusFile(rig), "(none)");
    }
}

// Entries and headers that hold no song stay songs that cannot be played, not failures: an
// entry without a pointer, and a header without tracks, both inside the file, even at its end.
TEST(SongSetUp, AnEmptyEntryOrHeaderAtTheEndOfTheFileIsNoCut) {
    // Both cases cut the file one byte into the header, so its track count is the last byte left.
    // The set-up therefore has to settle on "no tracks" from that byte before it asks for the rest
    // of the header, or the second case would fail as a cut image.
    for (const bool noPointer : {true, false}) {
        SCOPED_TRACE(noPointer ? "no header pointer" : "no tracks");
        GbaRig rig;
        GbaRomPlan plan;
        GbaSongPlan song;
        song.tracks = {};
        if (noPointer) {
            // Four zero bytes lack the 0x08 top byte of a GBA cartridge address, so the entry does
            // not count as pointing to a header.
            song.entryPointerBytes = std::vector<std::uint8_t>{0, 0, 0, 0};
        }
        plan.songs = {song};
        rig.load(plan);
        std::filesystem::resize_file(rig.romPath, rig.rom.songs[0].headerOffset + 1u);
        EXPECT_EQ(rig.setUp(), SongStart::NotPlayable);
        EXPECT_TRUE(rig.program->session.failure.empty());
        EXPECT_TRUE(rig.host.messages.empty());
    }
}

// Loads no image of its own and ignores the result: the entry's offset is worked out and shown
// whether or not a song can be started from it. For song 1, 0x455C8C + 8 gives 0x455C94.
TEST(SongSetUp, TheEntryIsTheTableOffsetPlusEightTimesTheSongNumber) {
    GbaRig rig;
    rig.program->request.songTableOffset = 0x455C8C;
    rig.program->request.songNumber = 0;
    rig.setUp();
    EXPECT_EQ(rig.program->display.song.def, "455C8C");
    rig.program->request.songNumber = 1;
    rig.setUp();
    EXPECT_EQ(rig.program->songHeader.songEntryOffset, 0x455C94);
}

// The entry's own offset and priority are shown before the missing pointer stops the set-up, while
// the header and instrument fields keep their earlier text, here "old", and no status file is
// written.
TEST(SongSetUp, AnEntryWithoutHeaderIsNotPlayable) {
    GbaRig rig;
    GbaRomPlan plan = twoSongs();
    plan.songs[0].entryPointerBytes = std::vector<std::uint8_t>{0, 0, 0, 0};
    plan.songs[0].priority = 3;
    rig.load(plan, 0);
    rig.program->display.song.loc = "old";
    rig.program->display.song.inst = "old";
    EXPECT_EQ(rig.setUp(), SongStart::NotPlayable);
    EXPECT_EQ(rig.program->display.song.def, "40");
    EXPECT_EQ(rig.program->display.song.priority, "3");
    EXPECT_EQ(rig.program->display.song.loc, "old");
    EXPECT_EQ(rig.program->display.song.inst, "old");
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "vemmo.xtt"));
}

// The set-up gets one step further than with an empty entry: the header's offset is displayed, but
// the zero track count stops it before the status file. The count byte overrides the plan's one
// track.
TEST(SongSetUp, AHeaderWithoutTracksIsNotPlayable) {
    GbaRig rig;
    GbaRomPlan plan = twoSongs();
    plan.songs[0].trackCountByte = 0;
    rig.load(plan, 0);
    EXPECT_EQ(rig.setUp(), SongStart::NotPlayable);
    EXPECT_EQ(rig.program->display.song.loc, hexText(rig.rom.songs[0].headerOffset));
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "vemmo.xtt"));
}

// One rig goes through four set-ups: without the request, with it for a whole song, for an entry
// without a pointer, and for a header without tracks.
TEST(SongSetUp, ShowsTheSongsLayoutWhenAskedEvenForASongThatCannotPlay) {
    GbaRig rig;
    GbaRomPlan plan = twoSongs();
    plan.songs[0].entryPointerBytes = std::vector<std::uint8_t>{0, 0, 0, 0};
    rig.load(plan, 1);
    rig.setUp();
    EXPECT_TRUE(rig.host.layouts.empty()) << "only when asked for";

    rig.program->request.showSongLayout = true;
    ASSERT_EQ(rig.setUp(), SongStart::Playable);
    const auto& song = rig.rom.songs[1];
    const auto hex = [](std::int32_t offset) { return "&H" + hexText(offset); };
    ASSERT_EQ(rig.host.layouts.size(), 1u);
    EXPECT_EQ(songLayoutLines(rig.host.layouts[0]),
              (std::vector<std::string>{"Song 0001: entry &H48 of the song table at &H40",
                                        "Song header at " + hex(song.headerOffset) +
                                            ": 2 tracks, priority 5",
                                        "Voice table at " + hex(song.voiceTableOffset),
                                        "Track 1 starts at " + hex(song.trackOffsets[0]),
                                        "Track 2 starts at " + hex(song.trackOffsets[1])}));
    EXPECT_TRUE(rig.host.messages.empty()) << "a layout is no box";

    // The host collects layouts across set-ups, so the list is emptied before each further run to
    // keep the count at one.
    rig.host.layouts.clear();
    rig.program->request.songNumber = 0;
    EXPECT_EQ(rig.setUp(), SongStart::NotPlayable);
    ASSERT_EQ(rig.host.layouts.size(), 1u);
    EXPECT_EQ(songLayoutLines(rig.host.layouts[0]),
              (std::vector<std::string>{"Song 0000: entry &H40 of the song table at &H40",
                                        "Song header: none, the entry holds no pointer to one"}));

    // A fresh plan drops the zeroed entry pointer, so song 0 leads to a header again and the zero
    // track count is what stops it.
    plan.songs[0] = GbaSongPlan{};
    plan.songs[0].tracks = {{0xB1}};
    plan.songs[0].trackCountByte = 0;
    rig.load(plan, 0);
    rig.host.layouts.clear();
    EXPECT_EQ(rig.setUp(), SongStart::NotPlayable);
    ASSERT_EQ(rig.host.layouts.size(), 1u);
    // The header line is the last one here: with no tracks, neither a voice table line nor track
    // lines follow.
    EXPECT_EQ(songLayoutLines(rig.host.layouts[0]).back(),
              "Song header at " + hex(rig.rom.songs[0].headerOffset) + ": 0 tracks, priority 0");
}

// The messages one track's channel gets, in the order they must come. The pitch bend 127, 63 is 63
// * 128 + 127 = 8191, one below the exact centre of 8192. Controllers 100 and 101 select the bend
// range before 6 and 38 set it to 2 semitones; sent the other way round, the value would go to
// whatever parameter was selected earlier.
MidiList channelReset(int channel) {
    const int cc = 0xB0 + channel;
    return {{cc, 7, 127}, {0xE0 + channel, 127, 63},
            {cc, 100, 0}, {cc, 101, 0},
            {cc, 6, 2},   {cc, 38, 0},
            {cc, 10, 64}, {cc, 1, 0},
            {cc, 64, 0}};
}

// Slot 9 is skipped because its channel is the General MIDI drum channel, so the tenth track lands
// in slot 10. The values planted beforehand show which fields of a slot a new song resets and
// which it carries over.
TEST(SongSetUp, TenTracksUseSlotsZeroToEightAndTenAndResetTheirChannels) {
    GbaRig rig;
    rig.load(oneSong(std::vector<TrackBytes>(10, TrackBytes{0xB1})));
    rig.track(10).noteChannel = 4;
    rig.track(10).lastExtra = 9;
    rig.track(10).volume = 3;
    rig.track(9).position = 1234;
    ASSERT_EQ(setUpGbaSong(*rig.program), SongStart::Playable);
    MidiList expected;
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) {
        const MidiList reset = channelReset(slot);
        expected.insert(expected.end(), reset.begin(), reset.end());
    }
    // The drum channel is reset last, after the tracks' channels, and gets neither the pan nor the
    // sustain pedal message, so channelReset cannot be used for it.
    const MidiList drums = {{0xB9, 7, 127}, {0xE9, 127, 63}, {0xB9, 100, 0}, {0xB9, 101, 0},
                            {0xB9, 6, 2},   {0xB9, 38, 0},   {0xB9, 1, 0}};
    expected.insert(expected.end(), drums.begin(), drums.end());
    EXPECT_EQ(rig.takeMessages(), expected);
    EXPECT_EQ(rig.device->openCount, 1);

    EXPECT_EQ(rig.track(10).position, rig.rom.songs[0].trackOffsets[9]);
    EXPECT_EQ(rig.track(9).position, 1234) << "slot 9 holds no track";
    EXPECT_EQ(rig.track(10).volume, 127);
    EXPECT_EQ(rig.track(10).runningStatus, 4);
    EXPECT_EQ(rig.track(10).noteTicks, 128);
    EXPECT_EQ(rig.track(10).lastVelocity, 127);
    EXPECT_EQ(rig.track(10).waitMode, 2);
    EXPECT_EQ(rig.track(10).noteChannel, 4) << "kept from the previous song";
    EXPECT_EQ(rig.track(10).lastExtra, 9) << "kept from the previous song";
    // 255 lies outside the MIDI programs 0 to 127, so it cannot equal a real program number.
    EXPECT_EQ(rig.program->drumChannelProgram, 255);
}

// While exporting, the set-up still ends as playable but must leave the device alone: it is not
// even opened.
TEST(SongSetUp, AnExportSendsNoChannelMessage) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}, {0xB1}}));
    rig.program->midiOut.exporting = true;
    ASSERT_EQ(setUpGbaSong(*rig.program), SongStart::Playable);
    EXPECT_EQ(rig.takeMessages(), MidiList{});
    EXPECT_EQ(rig.device->openCount, 0);
}

// The planted values stand for a session that was played and stopped; all of them but the manual
// stop have to return to their starting values.
TEST(SongSetUp, ResetsTheSongCountersAndFillsTheLengthTable) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}}));
    PlaybackSession& session = rig.program->session;
    session.tempo = 200;
    session.tick = 77;
    session.beat = 3;
    session.loopCount = 4;
    session.stopRequested = true;
    session.manualStop = true;
    rig.setUp();
    EXPECT_EQ(session.tempo, 70);
    EXPECT_EQ(session.tick, 0);
    EXPECT_EQ(session.beat, 0);
    EXPECT_EQ(session.loopCount, 0);
    EXPECT_FALSE(session.stopRequested);
    EXPECT_TRUE(session.playing);
    EXPECT_TRUE(session.manualStop) << "only the end of a session clears it";
    // The steps of the table are uneven: entry 24 is 24, the next is already 28, and entry 48 is
    // 96.
    const LengthTable& lengths = gbaLengths;
    EXPECT_EQ(lengths[0], 0);
    EXPECT_EQ(lengths[24], 24);
    EXPECT_EQ(lengths[25], 28);
    EXPECT_EQ(lengths[30], 42);
    EXPECT_EQ(lengths[47], 92);
    EXPECT_EQ(lengths[48], 96);
}

TEST(SongSetUp, TypeBytesOfTheInstrumentTableMarkTheVoiceKinds) {
    // Each pair is a type byte and the program expected for the voice at that index, so the order
    // matters: the first three types leave voices 0, 1 and 2 with their own numbers. The other
    // values are 128 or more, outside the MIDI programs. The low three bits go before bit 7: 0x80
    // gives 128, but 0x81 gives 252, just as 0x01 does.
    const std::pair<int, int> types[] = {{0x00, 0},   {0x08, 1},   {0x40, 2},   {0x01, 252},
                                         {0x09, 252}, {0x02, 253}, {0x03, 254}, {0x04, 129},
                                         {0x0C, 129}, {0x80, 128}, {0x81, 252}};
    std::map<int, std::uint8_t> voiceTypes;
    for (int v = 0; v < 11; ++v) {
        voiceTypes[v] = static_cast<std::uint8_t>(types[v].first);
    }
    GbaRig rig;
    rig.load(oneSong({{0xB1}}, voiceTypes));
    rig.setUp();
    for (int v = 0; v < 11; ++v) {
        const int expected = types[v].second == v ? v : types[v].second;
        EXPECT_EQ(rig.program->instrumentMap.voiceTable[static_cast<std::size_t>(v)].program,
                  expected)
            << "type byte " << types[v].first;
    }
    // A voice for which the plan names no type keeps its own number.
    EXPECT_EQ(rig.program->instrumentMap.voiceTable[100].program, 100);
}

// Sixteen slots without the drum slot leave fifteen: 0 to 8 and 10 to 15. The track at index 14 is
// thus the last one played, in slot 15, and the value planted in slot 16 must survive.
TEST(SongSetUp, MoreThanFifteenTracksPlayTheFirstFifteen) {
    GbaRig rig;
    std::vector<TrackBytes> tracks;
    for (int i = 0; i < 16; ++i) {
        tracks.push_back({0xBE, i, 0xB1});
    }
    rig.load(oneSong(tracks));
    rig.track(16).position = 99;
    ASSERT_EQ(rig.setUp(), SongStart::Playable);
    EXPECT_EQ(rig.track(15).position, rig.rom.songs[0].trackOffsets[14]);
    EXPECT_EQ(rig.track(16).position, 99);
    EXPECT_EQ(playedTrackCount(rig.program->songHeader), 15);
    EXPECT_EQ(statusFile(rig).substr(0, 3), "16|") << "the status file tells the header's count";
}

// The reader's error names the file, and the same text goes to the host and to the session's
// failure; the test pins just the file name in it.
TEST(SongSetUp, AnUnreadableRomIsShownAndEndsTheSetUp) {
    GbaRig rig;
    rig.program->rom.path = (rig.folder / "missing.gba").string();
    EXPECT_EQ(setUpGbaSong(*rig.program), SongStart::Failed);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_NE(rig.host.messages[0].text.find("missing.gba"), std::string::npos);
    EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(rig.program->session.failure, rig.host.messages[0].text);
}

// The folder is given with its closing slash, as the file name is joined straight onto it. Unlike
// an unreadable ROM this is a warning, and a second set-up with the same problem adds no message.
TEST(SongSetUp, AStatusFileThatCannotBeWrittenIsShownOnce) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}}));
    rig.program->request.statusFolder = (rig.folder / "no-such-folder").string() + "/";
    EXPECT_EQ(rig.setUp(), SongStart::Playable) << "the song still plays";
    rig.setUp();
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_NE(rig.host.messages[0].text.find("no-such-folder/vemmo.xtt"), std::string::npos);
    EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Warning);
}

// A map whose voice 3 plays program 33 an octave down with a fifth above and holds its chords,
// whose voice 4 would play program 50, and whose drum key C4 sounds as C#2 with kit 0.
constexpr const char* exampleMap = "inst\r\n3\r\n33\r\n-12\r\n7\r\n0\r\n0\r\n0\r\n"
                                   "inst\r\n4\r\n50\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
                                   "sust\r\n3\r\n"
                                   "drum\r\nC4\r\nC#2\r\n0\r\n"
                                   "ENDFILE\r\n";

// A rig with a one-track song and an instrument map in its folder. Voice 4 gets type byte 0x01 in
// the ROM, so that a map assigning it a program meets a voice kind that overrules it. The write is
// checked with EXPECT because gtest's ASSERT macros cannot be used in a constructor.
struct MappedSong : GbaRig {
    explicit MappedSong(const std::string& mapText) {
        load(oneSong({{0xB1}}, {{4, 0x01}}));
        std::string error;
        const std::string path = (folder / "game.map").string();
        EXPECT_TRUE(writeWholeFile(path, mapText, error)) << error;
        program->request.instrumentMapPath = path;
    }
    const VoiceEntry& voice(int v) const {
        return program->instrumentMap.voiceTable[static_cast<std::size_t>(v)];
    }
};

// The map gives voice 4 program 50, yet 252 remains, so the ROM's type bytes have the last word
// over the map. Voice 3 has no such type and keeps all the map's values.
TEST(SongSetUp, ReadsTheInstrumentMapAndLetsTheVoiceKindsOverruleItsPrograms) {
    MappedSong rig(exampleMap);
    rig.program->instrumentMap.voiceTable[9].program = 99; // from an earlier song
    ASSERT_EQ(rig.setUp(), SongStart::Playable);
    EXPECT_EQ(rig.voice(3).program, 33);
    EXPECT_EQ(rig.voice(3).keyOffset, -12);
    EXPECT_EQ(rig.voice(3).interval1, 7);
    EXPECT_TRUE(rig.voice(3).hold);
    EXPECT_EQ(rig.voice(4).program, 252) << "a square wave in the ROM stays a square wave";
    EXPECT_EQ(rig.voice(9).program, 9) << "every song starts from the defaults";
    // Key names count twelve to the octave from C0 = 0: C4 is 4 * 12 = 48 and C#2 is 2 * 12 + 1 =
    // 25.
    EXPECT_EQ(rig.program->instrumentMap.drumKeyMap[48], 25);
    EXPECT_EQ(rig.program->instrumentMap.drumProgramMap[48], 0);
    EXPECT_TRUE(rig.host.messages.empty());
}

// The map file exists and its path is set, so the request's flag alone keeps voice 3 at program 3
// and drum key 48 on itself.
TEST(SongSetUp, IgnoreMidiMapLeavesTheDefaults) {
    MappedSong rig(exampleMap);
    rig.program->request.ignoreInstrumentMap = true;
    ASSERT_EQ(rig.setUp(), SongStart::Playable);
    EXPECT_EQ(rig.voice(3).program, 3);
    EXPECT_FALSE(rig.voice(3).hold);
    EXPECT_EQ(rig.program->instrumentMap.drumKeyMap[48], 48);
}

TEST(SongSetUp, AFaultyMapIsShownOnceAndWhatWasReadBeforeStays) {
    MappedSong rig("inst\r\n3\r\n33\r\n0\r\n0\r\n0\r\n0\r\n0\r\nsust\r\n130\r\nENDFILE\r\n");
    EXPECT_EQ(rig.setUp(), SongStart::Playable);
    EXPECT_EQ(rig.voice(3).program, 33);
    rig.setUp();
    ASSERT_EQ(rig.host.messages.size(), 1u) << "the same problem again is not shown again";
    EXPECT_NE(rig.host.messages[0].text.find("game.map"), std::string::npos);
    EXPECT_NE(rig.host.messages[0].text.find("Line 10"), std::string::npos);
    EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Warning);
}

} // namespace
} // namespace vemmo

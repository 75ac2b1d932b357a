// The set-up of a GB song: song table entry, header, channel starts, the per-song state, the
// MIDI channels, the status file, the instrument map and the song's layout.
#include "gb/gb_song_setup.h"
#include "gb_engine_fixture.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <fstream>
#include <iterator>

namespace vemmo {
namespace {

using testing_support::GbBytes;
using testing_support::GbChannelPlan;
using testing_support::GbRomPlan;
using testing_support::GbSongPlan;
using testing_support::MidiTexts;

class GbSongSetupTest : public testing_support::GbEngineTest {
protected:
    // The channels' starts of the one layout the set-up showed.
    std::vector<std::string> shownStarts() const {
        std::vector<std::string> texts;
        if (host.layouts.size() != 1) {
            return {"(" + std::to_string(host.layouts.size()) + " layouts shown)"};
        }
        for (const SongPartStart& part : host.layouts[0].parts) {
            texts.push_back(hexText(part.offset));
        }
        return texts;
    }
    MidiTexts sentMidi() const {
        MidiTexts texts;
        for (std::uint32_t message : device->messages) {
            texts.push_back(testing_support::midiText(message));
        }
        return texts;
    }
    std::string statusFile() const {
        std::string error;
        return readWholeFile(program.programFolder + "vemmo.xtt", error).value_or("(none)");
    }
};

// Each channel ends on its first byte, which is enough to be set up and plays no note.
GbSongPlan fourChannels() {
    GbSongPlan song;
    song.channels = {{{0xFF}}, {{0xFF}}, {{0xFF}}, {{0xFF}}};
    return song;
}

TEST_F(GbSongSetupTest, SongNumberPicksAThreeByteEntryOfTheTable) {
    program.request.songTableOffset = 0x455C8C;
    program.request.songNumber = 0;
    GbRomPlan plan; // the image ends long before the entry: a cut image, not an empty entry
    useRom(plan);
    EXPECT_EQ(setUpGbSong(program, gb()), SongStart::Failed);
    EXPECT_EQ(program.session.failure,
              "the song reads past the end of the ROM at &H455C8C; the image may be truncated");
    EXPECT_EQ(program.display.song.def, "455C8C");
    EXPECT_EQ(program.songHeader.songEntryOffset, 0x455C8C);
    program.request.songNumber = 1;
    setUpGbSong(program, gb());
    EXPECT_EQ(program.display.song.def, "455C8F");
}

// A cut image keeps the song table entries of songs whose header or streams it lost: the set-up
// fails such a song with the first offset the file lacks, shows no layout and writes no
// status file. The header's channel entries are checked as far as its first byte announces.
TEST_F(GbSongSetupTest, ASongThatStartsPastTheEndOfACutImageFails) {
    GbSongPlan song = fourChannels();
    GbRomPlan plan;
    plan.songs = {song};
    const std::int32_t header = testing_support::gbFileOffset(1, song.headerAddress);
    const auto channelStart = [&](int channel) {
        return testing_support::gbFileOffset(1, testing_support::gbChannelAddress(song, channel));
    };
    struct Case {
        const char* what;
        std::int32_t cut; // the file's length
        std::int32_t failsAt;
    };
    const Case cases[] = {
        {"the entry cut after its bank", 0x101, 0x101},
        {"the file ends before the header", header, header},
        {"the header cut in its third entry", header + 7, header + 7},
        {"the second channel's stream lost", channelStart(1), channelStart(1)},
        {"the last channel's stream lost", channelStart(3), channelStart(3)},
        {"the file ends after the last stream", channelStart(3) + 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        useRom(plan);
        std::filesystem::remove(folder / "vemmo.xtt");
        std::filesystem::resize_file(program.rom.path, static_cast<std::uintmax_t>(c.cut));
        host.layouts.clear();
        program.request.showSongLayout = true;
        const SongStart start = setUpGbSong(program, gb());
        if (c.failsAt < 0) {
            EXPECT_EQ(start, SongStart::Playable);
            EXPECT_EQ(host.layouts.size(), 1u) << "the song's layout";
            continue;
        }
        EXPECT_EQ(start, SongStart::Failed);
        const std::string failure = "the song reads past the end of the ROM at &H" +
                                    hexText(c.failsAt) + "; the image may be truncated";
        EXPECT_EQ(program.session.failure, failure);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, failure);
        EXPECT_TRUE(host.layouts.empty()) << "no layout of a song the file does not hold";
        EXPECT_EQ(statusFile(), "(none)");
    }
}

TEST_F(GbSongSetupTest, BankedEntryGivesTheHeaderAndTheBankOfTheChannelStarts) {
    // Entry 05 00 50: bank 5, address 0x5000. A channel entry 0C 50 starts 12 bytes on.
    GbSongPlan song;
    song.bank = 5;
    song.headerAddress = 0x5000;
    song.channels = {{{0xFF}, 0x500C}, {{0xFF}, 0x5100}, {{0xFF}, 0x5200}, {{0xFF}, 0x5300}};
    GbRomPlan plan;
    plan.songs = {song};
    useRom(plan);
    ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable);
    EXPECT_TRUE(host.layouts.empty()) << "the song's layout is shown only when asked for";
    program.request.showSongLayout = true;
    ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable);
    EXPECT_EQ(program.songHeader.headerOffset, 5 * 0x4000 + 0x1000);
    EXPECT_EQ(program.display.song.loc, "15000");
    EXPECT_EQ(program.display.song.priority, "---");
    EXPECT_EQ(program.display.song.inst, "---");
    EXPECT_EQ(program.rom.lastBank, 5);
    EXPECT_EQ(track(0).position, 0x1500C);
    EXPECT_EQ(track(3).position, 0x15300);
    EXPECT_EQ(shownStarts(), (std::vector<std::string>{"1500C", "15100", "15200", "15300"}));
    EXPECT_TRUE(host.messages.empty()) << "one layout, no box per channel";
    const SongLayout& layout = host.layouts.at(0);
    EXPECT_EQ(layout.songEntryOffset, 0x100);
    EXPECT_EQ(layout.headerOffset, 0x15000);
    EXPECT_EQ(layout.partCount, 4);
    EXPECT_FALSE(layout.priority) << "the GB engine has none";
    EXPECT_FALSE(layout.voiceTableOffset) << "the GB engine reads no voice table";
}

TEST_F(GbSongSetupTest, EntryWithoutAHeaderPlaysNothing) {
    GbSongPlan song = fourChannels();
    song.entryBytes = std::array<std::uint8_t, 3>{0x05, 0x00, 0x80};
    GbRomPlan plan;
    plan.songs = {song};
    useRom(plan);
    program.display.song.loc = "before";
    program.display.song.inst = "before";
    EXPECT_EQ(setUpGbSong(program, gb()), SongStart::NotPlayable);
    EXPECT_EQ(program.display.song.def, "100");
    EXPECT_EQ(program.display.song.priority, "---");
    EXPECT_EQ(program.display.song.loc, "before");
    EXPECT_EQ(program.display.song.inst, "before");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(statusFile(), "(none)");

    program.request.showSongLayout = true;
    EXPECT_EQ(setUpGbSong(program, gb()), SongStart::NotPlayable);
    ASSERT_EQ(host.layouts.size(), 1u) << "a song that cannot play still says why";
    EXPECT_EQ(host.layouts[0].songEntryOffset, 0x100);
    EXPECT_EQ(host.layouts[0].headerOffset, noPointer);
    EXPECT_TRUE(host.layouts[0].parts.empty());
}

TEST_F(GbSongSetupTest, ResetsTheChannelsAndTheDrumChannelInOrder) {
    GbRomPlan plan;
    plan.songs = {fourChannels()};
    useRom(plan);
    ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable);
    MidiTexts expected;
    // For each channel: volume 127, pitch bend, then the bend range through registered parameter
    // 0, pan to the centre, modulation off and pedal off. The parameter must be selected by
    // controllers 64 and 65 before 06 and 26 set its value, here two semitones. The bend 7F 3F is
    // 0x3F x 128 + 0x7F = 8191, one below the MIDI centre 8192.
    for (const char* c : {"0", "1", "2", "3"}) {
        const std::string cc = std::string("B") + c + " ";
        expected.insert(expected.end(),
                        {cc + "07 7F", std::string("E") + c + " 7F 3F", cc + "64 00", cc + "65 00",
                         cc + "06 02", cc + "26 00", cc + "0A 40", cc + "01 00", cc + "40 00"});
    }
    // The drum channel comes last and gets the same messages except pan and pedal.
    expected.insert(expected.end(), {"B9 07 7F", "E9 7F 3F", "B9 64 00", "B9 65 00", "B9 06 02",
                                     "B9 26 00", "B9 01 00"});
    EXPECT_EQ(sentMidi(), expected);
    EXPECT_EQ(program.session.tempo, 34);
    EXPECT_EQ(gb().song.tempoValue, 256);
    // MIDI programs go from 0 to 127, so 255 equals none of them and stands for no kit chosen yet.
    EXPECT_EQ(program.drumChannelProgram, 255);
    EXPECT_TRUE(program.session.playing);
    EXPECT_EQ(statusFile(), "4|0|4000|0\r\n");
}

TEST_F(GbSongSetupTest, HeaderAnnouncesHowManyChannelsPlay) {
    // Three channels announced in the top bits of the first byte; the ids in the low bits name
    // the channels' kinds. The fourth entry is there but its channel stays silent and has no box.
    GbSongPlan song = fourChannels();
    song.announcedChannels = 3;
    song.channels[0].id = 3;
    song.channels[1].id = 0;
    song.channels[2].id = 1;
    GbRomPlan plan;
    plan.songs = {song};
    useRom(plan);
    program.request.showSongLayout = true;
    ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable);
    EXPECT_EQ(program.songHeader.trackCount, 3);
    EXPECT_EQ(shownStarts(), (std::vector<std::string>{"4100", "4200", "4300"}));
    // Labelled by the sound channel each entry names, which here is not the slot's own.
    EXPECT_EQ(songLayoutLines(host.layouts.at(0)),
              (std::vector<std::string>{"Song 0000: entry &H100 of the song table at &H100",
                                        "Song header at &H4000: 3 channels",
                                        "Channel 1 (Noise) starts at &H4100",
                                        "Channel 2 (Square 1) starts at &H4200",
                                        "Channel 3 (Square 2) starts at &H4300"}));
    EXPECT_EQ(track(0).position, channelStart(0));
    EXPECT_EQ(track(2).position, channelStart(2));
    EXPECT_EQ(track(3).position, noPointer);
    EXPECT_EQ(statusFile(), "3|0|4000|0\r\n");
    EXPECT_EQ(channel(0).kind, GbChannelKind::Noise);
    EXPECT_EQ(channel(1).kind, GbChannelKind::Square1);
    EXPECT_EQ(channel(2).kind, GbChannelKind::Square2);
    // The rows are named after the kinds before any voice command; the silent fourth is not.
    const char* names[4] = {"NOI", "SQ1", "SQ2", ""};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(row(slot).text(TrackCell::Chan), names[slot]) << slot;
    }
    EXPECT_EQ(gbChannelKind(0x86), GbChannelKind::Wave) << "the count bits are not the kind's";
    EXPECT_EQ(gbChannelKind(0x07), GbChannelKind::Noise);

    song.announcedChannels = 1;
    plan.songs = {song};
    useRom(plan);
    host.layouts.clear();
    setUpGbSong(program, gb());
    EXPECT_EQ(shownStarts(), (std::vector<std::string>{"4100"}));
    EXPECT_EQ(gbChannelCount(0x00), 1);
    EXPECT_EQ(gbChannelCount(0x7F), 2);
    EXPECT_EQ(gbChannelCount(0xC3), 4);
}

TEST_F(GbSongSetupTest, ChannelStartThatDoesNotQualifyStaysSilent) {
    GbSongPlan song = fourChannels();
    song.channels[1] = {{}, 0x8000};
    startSong(song);
    EXPECT_EQ(track(1).position, noPointer);
    program.request.showSongLayout = true;
    setUpGbSong(program, gb());
    ASSERT_EQ(shownStarts().size(), 4u);
    EXPECT_EQ(host.layouts[0].parts[1].offset, noPointer);
    EXPECT_EQ(songLayoutLines(host.layouts[0])[3],
              "Channel 2 (Square 2) starts at no valid ROM offset");
    device->messages.clear();
    EXPECT_EQ(runTicks(3), MidiTexts{});
}

TEST_F(GbSongSetupTest, EverySongStartsFromTheClearedChannels) {
    // A rest of one unit, then a note before any speed or octave command: speed 1 and the
    // octave of 0xD0 (7), so C is key 120 in tick 1.
    const GbBytes plain = {0x00, 0x10, 0xFF};
    startSong({plain});
    const MidiTexts fresh = runTimedTicks(2);
    // The key is 36 + 12 x 7 = 120, which is 0x78.
    EXPECT_EQ(fresh, (MidiTexts{"1: 90 78 7F"}));

    // A song that sets speed 5, octave 5, an envelope, a transpose, the noise flag with kit 7
    // and a counted loop leaves nothing to the next one.
    startSong(
        {{0xD8, 0x05, 0x33, 0xD2, 0xD9, 0x01, 0xE3, 0x07, 0x10, 0xFD, 0x03, 0x08, 0x41, 0xFF}});
    // The note lasts 1 x 5 ticks, so tick 5 meets the loop, takes its first jump and starts the
    // note again. That leaves the counter at 2 of 3 and a note sounding, the state the next song
    // must not inherit.
    runTicks(6);
    ASSERT_EQ(channel(0).speed, 5);
    ASSERT_EQ(channel(0).octave, 5);
    ASSERT_EQ(channel(0).loopCounter, 2);
    ASSERT_TRUE(channel(0).noiseOn);
    ASSERT_TRUE(track(0).sounding);
    // The labels of runTimedTicks come from this counter, so it goes back to 0 for the texts to
    // match those of the first run.
    program.session.tick = 0;
    startSong({plain});
    EXPECT_EQ(runTimedTicks(2), fresh);
    const GbChannelState cleared{};
    EXPECT_EQ(channel(0).speed, cleared.speed);
    EXPECT_EQ(channel(0).octave, cleared.octave);
    EXPECT_EQ(channel(0).transposition, 0);
    EXPECT_FALSE(channel(0).noiseOn);
    EXPECT_EQ(channel(0).drumKit, 0);
    EXPECT_EQ(channel(0).envelope, cleared.envelope);
    EXPECT_EQ(track(0).lastVelocity, 127);
}

TEST_F(GbSongSetupTest, ExportSendsNoChannelMessageButStillShowsTheLayoutAndStartsWithTheTempo) {
    GbRomPlan plan;
    plan.songs = {fourChannels()};
    useRom(plan);
    const std::string file = (folder / "song.mid").string();
    program.smfWriter.eventTick = 500;
    ASSERT_TRUE(program.smfWriter.beginFile(file, 0, 48, 1));
    program.smfWriter.beginTrack("");
    program.midiOut.exporting = true;
    program.request.showSongLayout = true;
    ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable);
    program.smfWriter.endTrack();
    ASSERT_TRUE(program.smfWriter.closeFile());
    EXPECT_TRUE(device->messages.empty());
    EXPECT_EQ(host.layouts.size(), 1u);
    std::ifstream in(file, std::ios::binary);
    const GbBytes bytes{std::istreambuf_iterator<char>(in), {}};
    // After the header and the track's start: at tick 0, 803651 microseconds per quarter note.
    const GbBytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x0C, 0x43, 0x43};
    ASSERT_GE(bytes.size(), 22 + tempo.size());
    EXPECT_EQ(GbBytes(bytes.begin() + 22, bytes.begin() + 22 + 7), tempo);
}

TEST_F(GbSongSetupTest, InstrumentMapIsReadUnlessIgnored) {
    // Drum 1 (kit 0, pitch nibble 1) sounds as key 24 after kit program 32.
    const std::string map = (folder / "game.map").string();
    std::string error;
    // In the map C#0 is key 1, kit 0 with pitch nibble 1, and C2 is key 24 or 0x18. The program 32
    // is sent as C9 20 ahead of the note, so that the kit is in place when it sounds.
    ASSERT_TRUE(writeWholeFile(map, "drum\r\nC#0\r\nC2\r\n32\r\nENDFILE\r\n", error)) << error;
    program.request.instrumentMapPath = map;
    const std::vector<GbBytes> noise = {{0xFF}, {0xFF}, {0xFF}, {0xD8, 0x01, 0x10}};
    startSong(noise);
    EXPECT_EQ(runTicks(1), (MidiTexts{"C9 20", "99 18 7F"}));
    // Without the map, the engine's own kit 0: drum 1 is a snare, key 38.
    program.request.ignoreInstrumentMap = true;
    startSong(noise);
    EXPECT_EQ(runTicks(1), (MidiTexts{"99 26 7F"}));
}

TEST_F(GbSongSetupTest, RomThatCannotBeReadIsReported) {
    // The path is set directly because useRom would write the file. The box must name the path,
    // and the result is Failed, not the NotPlayable of a readable ROM without a song.
    program.rom.path = (folder / "missing.gbc").string();
    EXPECT_EQ(setUpGbSong(program, gb()), SongStart::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("missing.gbc"), std::string::npos);
}

} // namespace
} // namespace vemmo

// Songs that never end by themselves, the smallest of the kinds the export fuzz targets met:
// before exports got their tick and size limits each ran until it was killed (the Game Boy one
// writing 3 MB of file a second, the last one gigabytes). Now each stops at a limit with its
// message and a file that midicsv reads.
#include "fixtures/cli_runner.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_session_rig.h"
#include "fixtures/large_games.h"
#include "ui/commands/song_export.h"

#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vemmo {
namespace {

using testing_support::label;
using testing_support::pointerTo;

// An export of song 0 of the image at the rig's ROM path, written into the rig's folder.
ExportRequest requestFor(const testing_support::GbaRig& rig, std::int32_t songTableOffset,
                         int loopLimit, const std::string& fileName) {
    ExportRequest request;
    request.romPath = rig.romPath.string();
    request.songTableOffset = songTableOffset;
    request.loopLimit = loopLimit;
    request.outputPath = (rig.folder / fileName).string();
    return request;
}

void expectStoppedAtTheLimit(testing_support::GbaRig& rig, const ExportRequest& request) {
    const ExportResult result = exportSongFile(*rig.program, request);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(rig.program->session.tick, 2000000);
    ASSERT_GE(rig.host.messages.size(), 2u);
    EXPECT_EQ(rig.host.messages[rig.host.messages.size() - 2].text,
              "The song did not end within 2000000 ticks; the export stopped there.");
    EXPECT_EQ(rig.host.messages.back().text, "MIDI File Successfully Written");
    const auto csv = testing_support::runProgram("midicsv", {request.outputPath}, rig.folder);
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_NE(csv.out.find("1, 2000000, End_track\n0, 0, End_of_file\n"), std::string::npos)
        << "the file ends at the limit";
}

// The size limit's message, then the success, and a file that midicsv reads to its end.
void expectStoppedAtTheSizeLimit(testing_support::GbaRig& rig, const ExportRequest& request) {
    ASSERT_EQ(rig.host.messages.size(), 2u);
    EXPECT_EQ(rig.host.messages[0].text.rfind("The song's MIDI file reached ", 0), 0u)
        << rig.host.messages[0].text;
    EXPECT_EQ(rig.host.messages[1].text, "MIDI File Successfully Written");
    const auto csv = testing_support::runProgram("midicsv", {request.outputPath}, rig.folder);
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_TRUE(csv.out.ends_with("End_track\n0, 0, End_of_file\n"));
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(RunawayExport, AGbaTrackThatCallsItselfStopsAtTheTickLimit) {
    testing_support::GbaRig rig;
    // The first track waits 96 ticks and calls its own start: it never ends and never jumps, so
    // the loop limit is never reached.
    rig.load(testing_support::oneSong({{label("top"), 0xB0, 0xB3, pointerTo("top")}}));
    expectStoppedAtTheLimit(rig, requestFor(rig, 0x100, 1, "runaway.mid"));
}

TEST(RunawayExport, TwoGbLoopsSharingTheLoopCounterEndAtTheLoopLimit) {
    testing_support::GbaRig rig;
    testing_support::GbSongPlan song;
    // Speed 12, a note, then two loop commands back to the note: the second re-arms the one loop
    // counter that the first has just run down, so the channel loops forever without a jump.
    // It comes back to the state of tick 24 (after the first loop command) in tick 72: one loop.
    song.channels = {
        {{0xD8, 0x0C, 0x81, 0x11, 0xFD, 0x02, 0x03, 0x41, 0xFD, 0x03, 0x03, 0x41}, 0x4100}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    ExportRequest request = requestFor(rig, 0x100, 1, "runaway.mid");
    request.romPath = testing_support::writeGbRom(plan, rig.folder / "runaway.gbc").string();
    request.engine = "pkmngbc";
    ASSERT_TRUE(exportSongFile(*rig.program, request).ok);
    EXPECT_EQ(rig.program->session.tick, 73);
    EXPECT_EQ(rig.host.messages.back().text, "MIDI File Successfully Written");
    const auto csv = testing_support::runProgram("midicsv", {request.outputPath}, rig.folder);
    EXPECT_NE(csv.out.find("1, 24, Marker_t, \"loopStart\"\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("1, 72, Marker_t, \"loopEnd\"\n"), std::string::npos) << csv.out;
}

TEST(RunawayExport, ATrackWritingThousandsOfEventsATickStopsAtTheSizeLimit) {
    // The kind of song the GBA export fuzzing found writing 9 GB in five minutes, and a track
    // length field that no longer matched past 4 GiB: the first track never ends, the second
    // sets the volume 40,000 times (160 KB of file) in one tick, waits and jumps back. The size
    // limit is lowered to 1 MiB here; it is checked after each tick, so the file passes it by
    // at most one tick's events.
    testing_support::GbaRig rig;
    testing_support::TrackBytes writer = {label("loop"), 0xBE, 0x10};
    for (int i = 0; i < 20000; ++i) {
        writer.insert(writer.end(), {0x11, 0x10});
    }
    writer.insert(writer.end(), {0x81, 0xB2, pointerTo("loop")});
    rig.load(testing_support::oneSong({{label("top"), 0xB0, 0xB3, pointerTo("top")}, writer}));
    rig.program->exportByteLimit = 1 << 20;
    const ExportRequest request = requestFor(rig, 0x100, 1, "large.mid");

    const ExportResult result = exportSongFile(*rig.program, request);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_LT(rig.program->session.tick, 100) << "stopped by its size, long before the tick limit";
    const std::int32_t trackBytes = rig.program->smfWriter.trackLength;
    EXPECT_GE(trackBytes, 1 << 20);
    EXPECT_LT(trackBytes, (1 << 20) + 4 * 40001 + 8) << "at most one tick past the limit";
    expectStoppedAtTheSizeLimit(rig, request);
}

TEST(RunawayExport, TheFuzzersMinimisedImageStopsAtTheSizeLimitAfterManyTicks) {
    // The GBA export fuzzer's finding, minimised to a 20-byte image: the song table at 0x10
    // points at a header at 0 that announces 8 tracks whose pointers (0x16000000...) do not
    // qualify, so every track runs from the start of the image: a few volume values and a pan,
    // a wait of one tick, then a call of 0x08000000, the start again. It never jumps, so the
    // loop limit is never reached, and it writes some 50 events a tick: with the program's
    // limits about 400 MB before the tick limit. With the size limit lowered to 256 KiB it stops
    // there, many ticks in, with its message and a file that midicsv reads. The image is padded
    // with zeros to the end of the header's track pointers, which read as zeros all the same: a
    // header the file does not have whole is a cut image, which no export takes.
    testing_support::GbaRig rig;
    std::vector<std::uint8_t> image = {0x08, 0x00, 0xC0, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x16, 0x81, 0x6A, 0x6A, 0xB3, 0x00, 0x00, 0x00, 0x08};
    image.resize(8 + 4 * 8, 0);
    {
        std::ofstream out(rig.romPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    rig.program->exportByteLimit = 1 << 18;
    const ExportRequest request = requestFor(rig, 0x10, 2, "minimised.mid");

    const ExportResult result = exportSongFile(*rig.program, request);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_GT(rig.program->session.tick, 100) << "not the one-tick command guard";
    EXPECT_LT(rig.program->session.tick, 2000000);
    EXPECT_GE(rig.program->smfWriter.trackLength, 1 << 18);
    expectStoppedAtTheSizeLimit(rig, request);
}

TEST(RunawayExport, TheNoteOffsStillOwedCountTowardsTheSizeLimit) {
    // The GBA export fuzzer's finding in small: a tie holds one key 128 times in one chord, and
    // the song ends with the chord sounding, so the end of the export adds 128 note-offs (512
    // bytes) after the last check of the size limit. Such an export ended past its limit without
    // the limit's message. The track: the tied chord, waits of 2 and 192 ticks, the end.
    testing_support::TrackBytes chord = {0xCF};
    for (int i = 0; i < 128; ++i) {
        chord.insert(chord.end(), {60, 100, 0});
    }
    chord.insert(chord.end(), {0x81, 0xB0, 0xB1});
    const auto song = testing_support::oneSong({chord});
    std::int32_t whole = 0;
    {
        testing_support::GbaRig rig;
        rig.load(song);
        ASSERT_TRUE(exportSongFile(*rig.program, requestFor(rig, 0x100, 1, "whole.mid")).ok);
        whole = rig.program->smfWriter.trackLength;
        ASSERT_GT(rig.program->session.tick, 90);
    }
    // The limit counts 4 bytes for each note-off still owed; the first one's delta of 2 bytes
    // and the end event of 4 follow it.
    struct Case {
        std::int32_t limit;
        bool stops;
    };
    for (const Case& c : {Case{whole - 400, true}, Case{whole - 8, true}, Case{whole - 3, false},
                          Case{whole + 1000, false}}) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(testing::Message() << "limit " << c.limit << (shown ? ", shown" : ""));
            testing_support::GbaRig rig;
            rig.load(song);
            rig.program->displayShown = shown;
            rig.program->exportByteLimit = c.limit;
            const ExportRequest request = requestFor(rig, 0x100, 1, "chord.mid");
            const ExportResult result = exportSongFile(*rig.program, request);
            ASSERT_TRUE(result.ok) << result.message;
            const std::int32_t trackBytes = rig.program->smfWriter.trackLength;
            if (c.stops) {
                EXPECT_EQ(rig.program->session.tick, 1) << "stopped after the chord's tick";
                EXPECT_GE(trackBytes, c.limit);
                expectStoppedAtTheSizeLimit(rig, request);
            } else {
                EXPECT_EQ(trackBytes, whole);
                EXPECT_LT(trackBytes, c.limit + 8) << "only the end event follows the limit";
                ASSERT_EQ(rig.host.messages.size(), 1u);
                EXPECT_EQ(rig.host.messages[0].text, "MIDI File Successfully Written");
            }
            const auto csv =
                testing_support::runProgram("midicsv", {request.outputPath}, rig.folder);
            EXPECT_EQ(occurrences(csv.out, "Note_on_c, 0, 60"), 128u);
            EXPECT_EQ(occurrences(csv.out, "Note_off_c, 0, 60"), 128u);
        }
    }
}

TEST(RunawayExport, TheLargeGamesSongsStopAtTheSizeLimitOnlyWithTheirNoteOffs) {
    // Songs of the real-scale cartridges end at their loop limit with notes sounding. What the
    // track holds plus the note-offs owed never shrinks (each note-off paid writes its 4 bytes),
    // so a limit at most that sum at the last tick stops the export there, with the same file and
    // the limit's message, and a limit above it does not stop it at all.
    struct Song {
        bool gb;
        int number;
    };
    const std::vector<Song> songs = {
        {false, testing_support::largeGbaMusicFirst},
        {false, testing_support::largeGbaMusicLast},
        {true, 1},
        {true, testing_support::largeGbHardware234Song},
        {true, testing_support::largeGbDrumSpeedSong},
    };
    // The whole export, one at a limit just below its bytes and one just above; every rig
    // empties the test's folder, so all are made before the games are written there.
    std::vector<std::unique_ptr<testing_support::GbaRig>> rigs(3 * songs.size());
    for (auto& rig : rigs) {
        rig = std::make_unique<testing_support::GbaRig>();
    }
    const testing_support::LargeGameFiles games =
        testing_support::writeLargeGames(rigs[0]->folder / "games");
    int songsOwingNoteOffs = 0;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const Song& song = songs[i];
        SCOPED_TRACE(testing::Message() << (song.gb ? "GB" : "GBA") << " song " << song.number);
        const auto exportWith = [&](testing_support::GbaRig& rig, std::int32_t limit) {
            ExportRequest request = requestFor(
                rig,
                song.gb ? testing_support::largeGbSongTableOffset
                        : testing_support::largeGbaSongTableOffset,
                1, "song" + std::to_string(song.number) + "-" + std::to_string(limit) + ".mid");
            request.songNumber = song.number;
            request.romPath = (song.gb ? games.gb : games.gba).string();
            request.engine = song.gb ? "pkmngbc" : "sapphire";
            rig.program->displayShown = false;
            rig.program->exportByteLimit = limit;
            const ExportResult result = exportSongFile(*rig.program, request);
            EXPECT_TRUE(result.ok) << result.message;
            return request.outputPath;
        };
        testing_support::GbaRig& whole = *rigs[3 * i];
        const std::string wholePath = exportWith(whole, 1 << 30);
        const std::int32_t wholeBytes = whole.program->smfWriter.trackLength;
        const std::int32_t lastTick = whole.program->session.tick;
        ASSERT_GT(lastTick, 100);
        const auto csv = testing_support::runProgram("midicsv", {wholePath}, whole.folder);
        songsOwingNoteOffs +=
            occurrences(csv.out, ", " + std::to_string(lastTick) + ", Note_off_c") >= 2 ? 1 : 0;

        testing_support::GbaRig& stopped = *rigs[3 * i + 1];
        const std::string stoppedPath = exportWith(stopped, wholeBytes - 8);
        EXPECT_EQ(testing_support::fileBytes(stoppedPath), testing_support::fileBytes(wholePath));
        EXPECT_EQ(stopped.program->session.tick, lastTick);
        ASSERT_EQ(stopped.host.messages.size(), 2u);
        EXPECT_EQ(stopped.host.messages[0].text.rfind("The song's MIDI file reached ", 0), 0u);

        testing_support::GbaRig& kept = *rigs[3 * i + 2];
        const std::string keptPath = exportWith(kept, wholeBytes - 3);
        EXPECT_EQ(testing_support::fileBytes(keptPath), testing_support::fileBytes(wholePath));
        ASSERT_EQ(kept.host.messages.size(), 1u);
        EXPECT_EQ(kept.host.messages[0].text, "MIDI File Successfully Written");
    }
    EXPECT_GE(songsOwingNoteOffs, 2) << "the songs end with notes sounding";
}

TEST(RunawayExport, AHeadlessExportStopsAtTheSizeLimitInTheTickOfAShownOne) {
    // The headless export passes over the idle ticks of the first track's long waits; the size
    // limit must still stop it after the same tick, with the same file and messages.
    testing_support::TrackBytes writer = {label("loop"), 0xBE, 0x10};
    for (int i = 0; i < 2000; ++i) {
        writer.insert(writer.end(), {0x11, 0x10});
    }
    writer.insert(writer.end(), {0x9C, 0xB2, pointerTo("loop")});
    const auto song = testing_support::oneSong(
        {{label("top"), 0xD8, 0x3C, 0x64, 0xB0, 0xB3, pointerTo("top")}, writer});
    std::array<std::int32_t, 2> ticks{};
    std::array<std::vector<std::string>, 2> messages;
    std::array<std::vector<std::uint8_t>, 2> files;
    for (const int shown : {1, 0}) {
        testing_support::GbaRig rig;
        rig.load(song);
        rig.program->displayShown = shown == 1;
        rig.program->exportByteLimit = 100000;
        const ExportRequest request = requestFor(rig, 0x100, 1, "large.mid");
        const ExportResult result = exportSongFile(*rig.program, request);
        ASSERT_TRUE(result.ok) << result.message;
        ticks[shown] = rig.program->session.tick;
        for (const auto& message : rig.host.messages) {
            messages[shown].push_back(message.text);
        }
        files[shown] = testing_support::fileBytes(request.outputPath);
        expectStoppedAtTheSizeLimit(rig, request);
    }
    EXPECT_GT(ticks[1], 100) << "stopped many ticks in, not in the first";
    EXPECT_EQ(ticks[0], ticks[1]);
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_TRUE(files[0] == files[1]) << "the files differ";
}

} // namespace
} // namespace vemmo

/*
 * Runs exportSongFile on small hand-built songs and checks what it leaves behind. A rig holds the
 * program, a ROM image and a host that records message boxes; a test fills an ExportRequest, runs
 * the export, then compares the result, the recorded messages and the bytes of the MIDI file. The
 * ROM must be loaded, and limits or host callbacks set, before the export call, because the
 * session runs to its end inside it. Covered are exact output, early stops that still give a
 * complete file, and failures that must leave none.
 */
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_session_rig.h"
#include "fixtures/temp_paths.h"
#include "ui/commands/song_export.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::label;
using testing_support::oneSong;
using testing_support::pointerTo;
using testing_support::TrackBytes;
using Bytes = std::vector<std::uint8_t>;

using testing_support::fileBytes;

// The length field of the one track of a format 0 file.
std::size_t trackLengthField(const Bytes& file) {
    // Big-endian, after the 14-byte header chunk and the four letters MTrk, so bytes 0, 0, 0, 41
    // give 41. The widening to size_t comes first because a byte shifted by 24 as an int could
    // reach the sign bit. The file must hold at least 22 bytes, as nothing here checks the index.
    return (std::size_t{file[18]} << 24) | (std::size_t{file[19]} << 16) |
           (std::size_t{file[20]} << 8) | file[21];
}

// Tempo 75, voice 5, volume 100, one note of velocity 100 that lasts one tick, then the end of
// the song once the wait of 48 ticks is over.
struct TinyExport : GbaRig {
    // Ready to use once the constructor ends; a test changes single fields before it exports.
    ExportRequest request;
    TinyExport() {
        load(oneSong({{0xBB, 0x4B, 0xBD, 0x05, 0xBE, 0x64, 0xD0, 0x3C, 0x64, 0x98, 0xB1}}));
        request.romPath = romPath.string();
        request.songTableOffset = 0x100;
        request.songNumber = 0;
        // One pass is the smallest limit that exports, since 0 is refused.
        request.loopLimit = 1;
        request.outputPath = (folder / "tiny.mid").string();
        request.trackName = "Game - Song";
    }
};

// The reference output for TinyExport. The track adds up to 15 bytes of name, 7 of tempo, 3 of
// program change and 4 each for volume, note-on, note-off and end, which is 41; with the 22 bytes
// before it the file has 63, a size other tests rely on.
TEST(SongExport, WritesTheSongByteForByte) {
    TinyExport rig;
    const ExportResult result = exportSongFile(*rig.program, rig.request);
    EXPECT_TRUE(result.ok) << result.message;
    const Bytes expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 48,                     // header: format
                                                                               // 0, 1 track, 48
        'M', 'T', 'r', 'k', 0, 0, 0, 41,                                       // track of 41 bytes
        0, 0xFF, 3, 11, 'G', 'a', 'm', 'e', ' ', '-', ' ', 'S', 'o', 'n', 'g', //
        0, 0xFF, 0x51, 3, 0x06, 0x1A, 0x80, // tempo 75: 400,000 microseconds a beat
        0, 0xC0, 5,                         // program change, two bytes
        0, 0xB0, 7, 100,                    //
        0, 0x90, 60, 100,                   //
        1, 0x80, 60, 0,                     // the gate ends in tick 1
        48, 0xFF, 0x2F, 0,                  // the song ended after tick 48
    };
    EXPECT_EQ(fileBytes(rig.request.outputPath), expected);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "MIDI File Successfully Written");
    // Status bytes from 0x80 to 0xEF are channel messages, so a note or controller sent to the
    // device during the export would fail here.
    for (const testing_support::MidiBytes& message : rig.takeMessages()) {
        EXPECT_GE(message[0], 0xF0) << "only real-time messages take the device's path";
    }
    EXPECT_FALSE(rig.program->midiOut.exporting);
    EXPECT_EQ(rig.program->window.tstart, "") << "the export does not write the window's fields";
}

TEST(SongExport, AnExportThatDoesNotEndStopsAtTheTickLimitWithACompleteFile) {
    // A loop of 48 ticks played 255 times would need 12,240 ticks, so the limit of 500 is what
    // ends the session. Hitting it counts as success: the notice comes first, then the usual
    // message about the written file.
    GbaRig rig;
    // One note, then a wait of one beat and a jump back: 48 ticks a loop, 255 loops.
    rig.load(oneSong({{label("top"), 0xD0, 0x3C, 0x64, 0x98, 0xB2, pointerTo("top")}}));
    rig.program->exportTickLimit = 500;
    ExportRequest request;
    request.romPath = rig.romPath.string();
    request.songTableOffset = 0x100;
    request.songNumber = 0;
    request.loopLimit = 255;
    request.outputPath = (rig.folder / "long.mid").string();
    const ExportResult result = exportSongFile(*rig.program, request);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(rig.program->session.tick, 500);
    ASSERT_EQ(rig.host.messages.size(), 2u);
    EXPECT_EQ(rig.host.messages[0].text,
              "The song did not end within 500 ticks; the export stopped there.");
    EXPECT_EQ(rig.host.messages[1].text, "MIDI File Successfully Written");
    const Bytes file = fileBytes(request.outputPath);
    // 14 bytes of header, 8 of track header and 4 of end-of-track event are the least a complete
    // file can have; the indexing below needs them.
    ASSERT_GE(file.size(), 26u);
    // The end event is a delta time, then FF 2F 00. The delta is left unchecked.
    const Bytes end(file.end() - 4, file.end());
    EXPECT_EQ(end[1], 0xFF);
    EXPECT_EQ(end[2], 0x2F);
    // The field counts what follows it, so the 22 bytes up to its end are taken off. The track's
    // length is known once its last event is out, so a field that was not filled in afterwards
    // would differ.
    EXPECT_EQ(trackLengthField(file), file.size() - 22) << "the track length is patched";
}

TEST(SongExport, AnExportWhoseFileGrowsTooLargeStopsWithACompleteFile) {
    GbaRig rig;
    // A note every tick for 255 loops of 48 ticks.
    TrackBytes track = {label("top")};
    // Each note costs 8 bytes in the file, 4 for the note-on and 4 for the note-off, so the limit
    // of 1000 bytes is reached after about 125 notes, in the third pass of the loop.
    for (int i = 0; i < 48; ++i) {
        track.insert(track.end(), {0xD0, 0x3C, 0x64, 0x81});
    }
    track.insert(track.end(), {0xB2});
    track.push_back(pointerTo("top"));
    rig.load(oneSong({track}));
    rig.program->exportByteLimit = 1000;
    ExportRequest request;
    request.romPath = rig.romPath.string();
    request.songTableOffset = 0x100;
    request.songNumber = 0;
    request.loopLimit = 255;
    request.outputPath = (rig.folder / "big.mid").string();
    const ExportResult result = exportSongFile(*rig.program, request);
    EXPECT_TRUE(result.ok) << result.message;
    ASSERT_EQ(rig.host.messages.size(), 2u);
    // A search that may match at position 0 alone is a test for a prefix. The text stops after
    // "10" because the size reached may lie a little above the limit: 1000 and 1004 would both
    // pass.
    EXPECT_EQ(rig.host.messages[0].text.rfind("The song's MIDI file reached 10", 0), 0u)
        << rig.host.messages[0].text;
    EXPECT_LT(rig.program->session.tick, 400) << "255 loops would take 12,240 ticks";
    const Bytes file = fileBytes(request.outputPath);
    EXPECT_EQ(trackLengthField(file), file.size() - 22);
    EXPECT_EQ(Bytes(file.end() - 3, file.end()), (Bytes{0xFF, 0x2F, 0x00}));
}

TEST(SongExport, WithoutADisplayTheFileIsTheSameAndNoCellIsWritten) {
    TinyExport shown;
    ASSERT_TRUE(exportSongFile(*shown.program, shown.request).ok);
    // Shows that cells do get written when the display is on; without this the empty cells
    // expected below would prove nothing. Key 60 is displayed as C5.
    EXPECT_EQ(shown.program->display.rows[0].text(TrackCell::Note), "C5");

    TinyExport headless;
    headless.program->displayShown = false;
    ASSERT_TRUE(exportSongFile(*headless.program, headless.request).ok);
    EXPECT_EQ(fileBytes(headless.request.outputPath), fileBytes(shown.request.outputPath));
    const TrackDisplayRow& row = headless.program->display.rows[0];
    for (const TrackCell cell : {TrackCell::Loc, TrackCell::Len, TrackCell::Voic, TrackCell::Vol,
                                 TrackCell::Note, TrackCell::Velocity, TrackCell::Rel}) {
        EXPECT_EQ(row.text(cell), "") << static_cast<int>(cell);
    }
    EXPECT_EQ(headless.program->display.song.spd, "");
    EXPECT_EQ(headless.program->display.song.loop, "");
}

TEST(SongExport, AnIndependentReaderAcceptsTheFile) {
    TinyExport rig;
    ASSERT_TRUE(exportSongFile(*rig.program, rig.request).ok);
    // The midicsv tool must be on the path. The quotes keep a path with spaces as one argument.
    const std::string command = "midicsv '" + rig.request.outputPath + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string csv;
    char buffer[256];
    // A line longer than the buffer arrives in pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        csv += buffer;
    }
    // The status is that of the shell, so a missing tool fails here as well as a file the tool
    // rejects.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(csv, "0, 0, Header, 0, 1, 48\n"
                   "1, 0, Start_track\n"
                   "1, 0, Title_t, \"Game - Song\"\n"
                   "1, 0, Tempo, 400000\n"
                   "1, 0, Program_c, 0, 5\n"
                   "1, 0, Control_c, 0, 7, 100\n"
                   "1, 0, Note_on_c, 0, 60, 100\n"
                   "1, 1, Note_off_c, 0, 60, 0\n"
                   "1, 49, End_track\n"
                   "0, 0, End_of_file\n");
}

TEST(SongExport, WithoutLoopLimitNothingIsWritten) {
    TinyExport rig;
    // Zero is refused before the output file is created, and the result carries the same text as
    // the message box.
    rig.request.loopLimit = 0;
    const ExportResult result = exportSongFile(*rig.program, rig.request);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "A loop limit MUST be set when exporting to .MID!");
    EXPECT_EQ(rig.host.messages[0].title, "No Loop Limit Set");
    EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(result.message, rig.host.messages[0].text);
    EXPECT_FALSE(std::filesystem::exists(rig.request.outputPath));
}

TEST(SongExport, AFileThatCannotBeCreatedNamesThePathAndTheReason) {
    TinyExport rig;
    // The folder in between does not exist, so opening the file fails with the system's own
    // reason, which the message must quote after the path.
    rig.request.outputPath = (rig.folder / "missing" / "song.mid").string();
    const ExportResult result = exportSongFile(*rig.program, rig.request);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(rig.request.outputPath + ": No such file or directory"),
              std::string::npos)
        << result.message;
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, result.message);
    EXPECT_FALSE(rig.program->midiOut.exporting);
    EXPECT_FALSE(rig.program->session.playing) << "no session ran";
}

// Limits the size of the files this process writes, as a full disk would.
struct FileSizeLimit {
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with "File too large", which the export can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        // The soft limit alone is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

TEST(SongExport, ASongThatReadsPastTheEndOfATruncatedImageFailsAndLeavesNoFile) {
    TinyExport rig;
    // The image ends three bytes into the song's track: what follows reads as zeros.
    const std::int32_t cut = rig.rom.songs[0].trackOffsets[0] + 3;
    // Three bytes keep the tempo command whole and cut the voice command off from its number.
    std::filesystem::resize_file(rig.romPath, static_cast<std::uintmax_t>(cut));
    const ExportResult result = exportSongFile(*rig.program, rig.request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind("the song reads past the end of the ROM at &H", 0), 0u)
        << result.message;
    EXPECT_NE(result.message.find("; the image may be truncated"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(rig.request.outputPath));
    ASSERT_FALSE(rig.host.messages.empty());
    // The failure has to be the last message; others may come before it.
    EXPECT_EQ(rig.host.messages.back().text, result.message);
    EXPECT_EQ(rig.host.messages.back().icon, MessageIcon::Critical);
}

TEST(SongExport, AFailedWriteRemovesThePartialFileAndIsNeverReportedAsWritten) {
    TinyExport rig;
    ExportResult result;
    {
        // 40 bytes are fewer than the 63 of the full file, so the export cannot succeed. The inner
        // block lifts the limit before the checks, so that it does not touch what the test run
        // itself writes.
        FileSizeLimit limit(40);
        result = exportSongFile(*rig.program, rig.request);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(rig.request.outputPath + ": File too large"), std::string::npos)
        << result.message;
    EXPECT_FALSE(std::filesystem::exists(rig.request.outputPath));
    for (const MessageBox& box : rig.host.messages) {
        EXPECT_NE(box.text, "MIDI File Successfully Written");
    }
    ASSERT_FALSE(rig.host.messages.empty());
    EXPECT_EQ(rig.host.messages.back().text, result.message);
    EXPECT_FALSE(rig.program->midiOut.exporting);
}

TEST(SongExport, AnExportStoppedByTheUserIsFinishedWithWhatWasWritten) {
    TinyExport rig;
    // The export call does not return until the session ends, so a stop has to be requested from
    // inside it, through the callback the host runs when the program yields.
    rig.host.onYield = [&] {
        if (rig.program->session.tick == 5) {
            rig.program->session.stopRequested = true;
        }
    };
    ASSERT_TRUE(exportSongFile(*rig.program, rig.request).ok);
    const Bytes bytes = fileBytes(rig.request.outputPath);
    // As long as the full export: the note is already over at tick 5, and the final delta takes
    // one byte whether it is 48 or 5.
    ASSERT_EQ(bytes.size(), 63u);
    EXPECT_EQ(bytes[bytes.size() - 4], 5) << "the end of track comes 5 ticks after the note-off";
}

TEST(SongExport, TempoZeroWritesNoTempoAndTempoOneTheLargestTempo) {
    GbaRig rig;
    rig.load(oneSong({{0xBB, 0x00, 0x81, 0xBB, 0x01, 0x81, 0xB1}}));
    ExportRequest request;
    request.romPath = rig.romPath.string();
    request.songTableOffset = 0x100;
    request.loopLimit = 1;
    request.outputPath = (rig.folder / "tempo.mid").string();
    ASSERT_TRUE(exportSongFile(*rig.program, request).ok);
    const Bytes bytes = fileBytes(request.outputPath);
    const Bytes events(bytes.begin() + 22, bytes.end());
    // Tempo 75 gives 400,000 microseconds a beat, so tempo 1 would need 30,000,000, more than the
    // three bytes can hold; the largest value, 16,777,215, is written instead. The deltas 2 and 3
    // add up to the 5 ticks checked below. No track name was set, so no name event comes first.
    EXPECT_EQ(events, (Bytes{2, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 3, 0xFF, 0x2F, 0}));
    EXPECT_EQ(rig.program->session.tick, 5) << "tempo 0 did not stop the export";
}

TEST(SongExport, GameBoyColorSongsRunTheirOwnEngine) {
    // One channel: C5 of velocity 127, held for 2 ticks, then the end of the song.
    GbaRig rig;
    testing_support::GbSongPlan song;
    song.channels = {{{0xD8, 0x01, 0xF0, 0xD4, 0x11, 0xFF}}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    const auto romPath = testing_support::writeGbRom(plan, rig.folder / "song.gbc");
    ExportRequest request;
    request.romPath = romPath.string();
    request.songTableOffset = 0x100;
    request.loopLimit = 1;
    request.outputPath = (rig.folder / "gb.mid").string();
    // Selects the engine by name; the other tests leave this field at its default.
    request.engine = "pkmngbc";
    // Makes the export report the song's layout to the host, which the check for one layout relies
    // on.
    rig.program->window.showChannelPositions = true;
    ASSERT_TRUE(exportSongFile(*rig.program, request).ok);
    ASSERT_EQ(rig.host.layouts.size(), 1u) << "the song's layout, asked for";
    EXPECT_EQ(rig.host.layouts[0].parts.at(0).offset, 0x4100);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "MIDI File Successfully Written");
    const Bytes bytes = fileBytes(request.outputPath);
    const Bytes events(bytes.begin() + 22, bytes.end());
    // The start tempo (T = 256), the note, its note-off at the last tick, the end.
    EXPECT_EQ(events, (Bytes{0, 0xFF, 0x51, 3, 0x0C, 0x43, 0x43, 0, 0x90, 72, 127, 3, 0x80, 72, 0,
                             0, 0xFF, 0x2F, 0}));
}

} // namespace
} // namespace vemmo

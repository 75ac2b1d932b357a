/*
 * Tests the batch export of a game's songs to MIDI files: how each file is named, which songs are
 * chosen, and how a run behaves when it succeeds, fails or is cancelled. The fixtures build on
 * each other: BatchGame writes the data files and loads the catalog, then BatchRun adds a ROM and
 * a filled-in request. The run tests adjust that request or the program, call runBatchExport, and
 * read back the result and the files. The main yardstick is a single export by a program that has
 * exported nothing before, so state carried between songs shows up as different bytes.
 */
#include "fixtures/data_folder_builder.h"
#include "fixtures/fake_host.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/generated_songs.h"
#include "fixtures/temp_paths.h"
#include "ui/commands/batch_export.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "util/text_file.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::FakeHost;
using testing_support::GbaRomPlan;
using testing_support::writeDataFile;

// The number is written as at least four upper-case hex digits, so 0x15E gives 015E. An empty
// title drops the " - " as well, leaving 0001.mid.
TEST(BatchFileName, NumberAndTitleWithRefusedCharactersReplaced) {
    const std::pair<BatchSong, std::string> cases[] = {
        {{0x15E, "Battle! (Wild)"}, "015E - Battle! (Wild).mid"},
        {{0x1, ""}, "0001.mid"},
        {{0xFFFF, "a/b\\c:d*e?f\"g<h>i|j"}, "FFFF - a_b_c_d_e_f_g_h_i_j.mid"},
        {{0x20, "tab\there\x7F"}, "0020 - tab_here_.mid"},
        // Windows-1252: e acute, the euro sign, and 0x81, which names no character.
        {{0x3, "Pok\xE9mon \x80\x81"}, "0003 - Pok\xC3\xA9mon \xE2\x82\xAC_.mid"},
        // A title that is UTF-8 already stays as it is, not read byte by byte as Windows-1252.
        {{0x4, "Pok\xC3\xA9mon \xE2\x82\xAC: \xE6\x97\x85"},
         "0004 - Pok\xC3\xA9mon \xE2\x82\xAC_ \xE6\x97\x85.mid"},
    };
    for (const auto& [song, name] : cases) {
        EXPECT_EQ(batchFileName(song), name) << song.title;
    }
}

// The limit counts UTF-8 bytes, not characters. Each 0xE9 grows to two bytes, so 300 of them need
// 600; with 7 bytes of "0010 - " and 4 of ".mid", a 255-byte name has room for 244, which is 122
// characters. The lower bound of 254 tolerates the one byte lost when a limit falls inside a
// character.
TEST(BatchFileName, ALongTitleIsCutToFitWithoutSplittingACharacter) {
    const std::string name = batchFileName({0x10, std::string(300, '\xE9')});
    EXPECT_LE(name.size(), 255u);
    EXPECT_GE(name.size(), 254u);
    EXPECT_TRUE(name.starts_with("0010 - \xC3\xA9"));
    EXPECT_TRUE(name.ends_with("\xC3\xA9.mid")) << "whole two-byte characters only";
    EXPECT_EQ(fileNamePart("abcdef", 3), "abc");
    // The character becomes two bytes, three with the "a", so it is dropped whole rather than
    // halved.
    EXPECT_EQ(fileNamePart("a\xE9", 2), "a");
    EXPECT_EQ(fileNamePart("a\xE2\x82\xAC", 3), "a") << "a UTF-8 title is cut between characters";
}

// A data folder whose game "Batch Game" (code BTCE) has a song list, and one (EMPE) whose list
// names no song.
struct BatchGame : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the program is made from the host
    // and the folder, so both have to be declared before it.
    FakeHost host;
    std::filesystem::path folder = testing_support::testTempDir();
    std::unique_ptr<Program> program = testing_support::makeProgram(host, folder);

    // The files have to exist before loadCatalog runs at the end. The last two fields of an entry
    // are its first and last song number: 0 to 7 for BTCE, 2 to 4 for EMPE. In batch.lst, song 3
    // stands in two groups under different titles, and the group "Nothing" is empty.
    void SetUp() override {
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"BTCE, Batch Game, sapphire, batch, batchmap, &H100, 0, &H7",
                       "EMPE, Empty List, sapphire, empty, emptymap, &H100, 2, 4", "ENDFILE"}));
        writeDataFile(folder, "batch.lst",
                      crlfLines({"Music", "0003 Town", "0001 Route: 1", "END", "Nothing", "END",
                                 "Again", "0003 Town (again)", "0000 Intro", "END", "ENDFILE"}));
        writeDataFile(folder, "empty.lst", crlfLines({"Music", "END", "ENDFILE"}));
        // Voice 0 becomes program 40, an octave up, with a fifth above every note.
        writeDataFile(folder, "batchmap.map",
                      crlfLines({"inst", "0", "40", "12", "7", "0", "0", "0", "end"}));
        loadCatalog(*program);
    }

    // A ROM of `count` generated songs of two tracks, known by `code`.
    std::string writeRom(const std::string& code, int count) {
        GbaRomPlan plan;
        plan.headerCode = code;
        for (int s = 0; s < count; ++s) {
            plan.songs.push_back(testing_support::generatedSong(s, 2));
        }
        const std::string path = (folder / (code + ".gba")).string();
        testing_support::writeGbaRom(plan, path);
        return path;
    }
};

// The list names 3, 1, 3, 0 and the batch gets 3, 1, 0: a repeated number is dropped at its second
// place, and the rest are not sorted. The highest number listed is 3, hence a ROM of four songs.
TEST_F(BatchGame, SongsOfTheListOnceEachInListOrder) {
    // loadRom returns an empty optional on success.
    ASSERT_FALSE(loadRom(*program, writeRom("BTCE", 4)).has_value());
    const std::vector<BatchSong> songs = batchSongs(*program);
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0].number, 3);
    EXPECT_EQ(songs[0].title, "Town") << "the title where the song first appears";
    EXPECT_EQ(songs[1].number, 1);
    EXPECT_EQ(songs[1].title, "Route: 1");
    EXPECT_EQ(songs[2].number, 0);
    EXPECT_EQ(songs[2].title, "Intro");
}

// Five songs, 0 to 4, are just enough to cover the entry's range of 2 to 4. With no list to name
// them the titles stay empty.
TEST_F(BatchGame, AListWithoutSongsGivesTheEntrysSongRange) {
    ASSERT_FALSE(loadRom(*program, writeRom("EMPE", 5)).has_value());
    const std::vector<BatchSong> songs = batchSongs(*program);
    ASSERT_EQ(songs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(songs[static_cast<std::size_t>(i)].number, 2 + i);
        EXPECT_EQ(songs[static_cast<std::size_t>(i)].title, "");
    }
}

struct BatchRun : BatchGame {
    BatchExportRequest request;

    void SetUp() override {
        // The catalog has to be loaded first, so that loadRom can find the game by its code BTCE
        // and the program gets that game's instrument map.
        BatchGame::SetUp();
        // Eight songs; song 5 has no header, so its file holds only the name and the end.
        GbaRomPlan plan;
        plan.headerCode = "BTCE";
        for (int s = 0; s < 8; ++s) {
            // The track counts run 1, 2, 3, 1, 2, 3, 1, 2. The slot test below relies on song 2
            // having three tracks and song 0 having one.
            plan.songs.push_back(testing_support::generatedSong(s, 1 + s % 3));
        }
        plan.songs[5].entryPointerBytes = std::vector<std::uint8_t>{0, 0, 0, 0};
        const std::string rom = (folder / "batch.gba").string();
        testing_support::writeGbaRom(plan, rom);
        EXPECT_FALSE(loadRom(*program, rom).has_value());
        request.song.romPath = rom;
        request.song.songTableOffset = 0x100;
        request.song.loopLimit = 1;
        request.gameName = "Batch Game";
        for (int s = 0; s < 8; ++s) {
            // These titles differ from those in batch.lst, so the expected file names come from
            // the request and not from the list.
            request.songs.push_back({s, "Song " + std::to_string(s)});
        }
        request.outputFolder = folder / "out";
    }

    std::string fileText(const std::filesystem::path& path) {
        std::string error;
        // The object expression is evaluated before the argument, so error is already filled in
        // when the fallback text is built. A missing file therefore shows up as readable text in a
        // failed comparison.
        return readWholeFile(path.string(), error).value_or("(unreadable) " + error);
    }
};

TEST_F(BatchRun, EveryFileIsTheOneASingleExportWritesWhateverTheNumberOfWorkers) {
    // The single exports, each on a program of its own.
    std::vector<std::string> single;
    for (const BatchSong& song : request.songs) {
        FakeHost singleHost;
        auto fresh = testing_support::makeProgram(singleHost, folder);
        // The fresh program has not loaded the ROM and so has no map path of its own; without this
        // copy its notes would not be mapped like the batch's.
        fresh->instrumentMap.instrumentMapPath = program->instrumentMap.instrumentMapPath;
        ExportRequest one = request.song;
        one.songNumber = song.number;
        one.outputPath = (folder / "single.mid").string();
        one.trackName = "Batch Game - " + song.title;
        ASSERT_TRUE(exportSongFile(*fresh, one).ok);
        // Each pass overwrites the same single.mid, so its text has to be kept before the next
        // song is exported.
        single.push_back(fileText(one.outputPath));
    }
    // One worker for all songs, fewer workers than songs, and as many workers as songs.
    for (const int jobs : {1, 3, 8}) {
        SCOPED_TRACE(jobs);
        request.jobs = jobs;
        // A folder for each number of workers keeps the files of an earlier run from standing in
        // for ones this run did not write.
        request.outputFolder = folder / ("out" + std::to_string(jobs));
        std::vector<int> finished;
        const BatchExportResult result =
            runBatchExport(*program, request, [&](const BatchSongResult&, int done, int total) {
                EXPECT_EQ(total, 8);
                // The counts have to arrive as 1 to 8 in order even if the songs finish in another
                // order. The vector has no lock, so the test also counts on these calls not
                // overlapping.
                finished.push_back(done);
            });
        EXPECT_EQ(result.failure, "");
        // Song 5, which has no header, counts as written too.
        EXPECT_EQ(result.written, 8);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(finished, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        ASSERT_EQ(result.songs.size(), 8u);
        for (std::size_t s = 0; s < 8; ++s) {
            EXPECT_EQ(result.songs[s].song.number, static_cast<int>(s)) << "in request order";
            EXPECT_EQ(result.songs[s].path.filename().string(),
                      "000" + std::to_string(s) + " - Song " + std::to_string(s) + ".mid");
            EXPECT_EQ(fileText(result.songs[s].path), single[s]) << "song " << s;
            EXPECT_EQ(result.songs[s].notes, std::vector<std::string>{});
        }
    }
    EXPECT_EQ(host.messages.size(), 0u) << "nothing is shown through the model's host";
}

// The fields of a track's record that a song's set-up leaves as the song before left them.
bool carriedFieldsAreFresh(const TrackState& track) {
    // The yardstick is a default-constructed record. A new TrackState field that set-up leaves
    // alone has to be added to this comparison, or the test below will not notice it being carried
    // over.
    const TrackState fresh{};
    return track.noteChannel == fresh.noteChannel && track.returnPosition == fresh.returnPosition &&
           track.lastExtra == fresh.lastExtra && track.extraCount == fresh.extraCount &&
           track.newTick == fresh.newTick && track.chordTextSet == fresh.chordTextSet &&
           track.chordTextsOpen == fresh.chordTextsOpen &&
           track.chordTextEnds == fresh.chordTextEnds && track.chordKeys == fresh.chordKeys &&
           track.chordRawKeys == fresh.chordRawKeys &&
           track.chordVelocities == fresh.chordVelocities &&
           track.chordExtras == fresh.chordExtras && track.extraKeys == fresh.extraKeys;
}

TEST_F(BatchRun, TheNextSongFindsEverySlotTheSongsBeforeChangedFresh) {
    // Songs of three tracks and of one, each the only song of its program so far, then the
    // next one's start.
    for (const int number : {2, 0}) {
        SCOPED_TRACE(number);
        startBatchSong(*program);
        ExportRequest one = request.song;
        one.songNumber = number;
        one.outputPath = (folder / "one.mid").string();
        ASSERT_TRUE(exportSongFile(*program, one).ok);
        // These are the track counts from SetUp: 1 + 2 % 3 = 3 for song 2 and 1 + 0 % 3 = 1 for
        // song 0.
        const int played = number == 2 ? 3 : 1;
        for (int slot = 0; slot < played; ++slot) {
            // Without this check the test could pass with nothing to reset: it proves that the
            // export really changed each slot it played on.
            ASSERT_FALSE(carriedFieldsAreFresh(program->tracks[static_cast<std::size_t>(slot)]))
                << "slot " << slot << " played a chord";
        }
        startBatchSong(*program);
        // Goes through all the slots, not only those the song played on.
        for (std::size_t slot = 0; slot < program->tracks.size(); ++slot) {
            EXPECT_TRUE(carriedFieldsAreFresh(program->tracks[slot])) << "slot " << slot;
            EXPECT_EQ(program->tracks[slot].position, 0) << "slot " << slot;
        }
    }
}

TEST_F(BatchRun, AGameBoySongDoesNotInheritTheSpeedAndOctaveOfTheSongBeforeIt) {
    // Song 0 sets speed 2 and octave 3 (0xD4) before its note; song 1 sets neither, which on
    // one program would leave it playing with song 0's values.
    testing_support::GbSongPlan setting;
    setting.channels = {{{0xD8, 0x02, 0xF0, 0xD4, 0x11, 0xFF}}};
    testing_support::GbSongPlan plain;
    plain.bank = 2;
    plain.channels = {{{0x31, 0x31, 0xFF}}};
    testing_support::GbRomPlan plan;
    plan.songs = {setting, plain};
    const std::string gbc = (folder / "game.gbc").string();
    testing_support::writeGbRom(plan, gbc);

    // Neither export reads a map: the game's map would lift song 1's top-octave notes out of
    // the MIDI keys.
    program->instrumentMap.instrumentMapPath.clear();
    // The yardstick for song 1 comes from a program that has never played song 0.
    FakeHost singleHost;
    auto fresh = testing_support::makeProgram(singleHost, folder);
    ExportRequest one;
    one.romPath = gbc;
    one.songTableOffset = 0x100;
    one.loopLimit = 1;
    one.engine = "pkmngbc";
    one.songNumber = 1;
    one.outputPath = (folder / "single.mid").string();
    one.trackName = "Batch Game";
    ASSERT_TRUE(exportSongFile(*fresh, one).ok);

    request.song = one;
    // With empty titles the track name is the game's name alone, which is why the single export
    // above uses "Batch Game" without a dash.
    request.songs = {{0, ""}, {1, ""}};
    // One worker has to take song 0 and then song 1; with more, song 1 could land on a program
    // that never played song 0 and the test would prove nothing.
    request.jobs = 1;
    const BatchExportResult result = runBatchExport(*program, request);
    ASSERT_EQ(result.written, 2);
    EXPECT_EQ(fileText(result.songs[1].path), fileText(one.outputPath));
    // A note-on for channel 0, key 0x7A = 122, velocity 127. Checking the bytes themselves rules
    // out two files that agree but are both wrong. The map's octave would make the key 122 + 12 =
    // 134, past the MIDI limit of 127.
    EXPECT_NE(fileText(one.outputPath).find("\x90\x7A\x7F"), std::string::npos)
        << "song 1's D in the octave of 0xD0, key 122";
    EXPECT_EQ(result.songs[0].notes, std::vector<std::string>{})
        << "the channel starts a Game Boy song shows only inform";
}

TEST_F(BatchRun, ASongThatFailsIsReportedAndTheOthersAreWritten) {
    // A folder in the place of song 2's file: it cannot be created.
    std::filesystem::create_directories(batchFilePath(request.outputFolder, request.songs[2]));
    // A missing map does not fail a song, it only adds a note to its result, so this run shows
    // notes and a failure side by side.
    program->instrumentMap.instrumentMapPath = (folder / "missing.map").string();
    request.jobs = 2;
    const BatchExportResult result = runBatchExport(*program, request);
    EXPECT_EQ(result.written, 7);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "vemmo.xtt"))
        << "a batch plays no song: no song status file";
    // Results keep the order of the request, so index 2 is song 2 whichever worker took it.
    const BatchSongResult& failed = result.songs[2];
    EXPECT_FALSE(failed.written);
    EXPECT_NE(failed.failure.find("The MIDI file could not be written: "), std::string::npos);
    EXPECT_NE(failed.failure.find("0002 - Song 2.mid"), std::string::npos) << failed.failure;
    for (const BatchSongResult& song : result.songs) {
        // Song 2 failed before its set-up, and song 5 has no header to set up.
        if (song.song.number == 2 || song.song.number == 5) {
            EXPECT_EQ(song.notes, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(song.notes.size(), 1u) << "the map problem, shown at every song's set-up";
        EXPECT_NE(song.notes[0].find("missing.map"), std::string::npos) << song.notes[0];
    }
}

TEST_F(BatchRun, ACancelledBatchStopsTheSongBeingWrittenLeavesNoFileAndStartsNoOther) {
    // One worker; the batch is cancelled five asks into song 2 (one before the song, then one a
    // tick), so song 2 is stopped while it is written.
    request.jobs = 1;
    int asked = 0;
    // A negative value means that no cancelling is planned yet.
    int cancelAfter = -1;
    request.cancelled = [&] {
        ++asked;
        return cancelAfter >= 0 && asked > cancelAfter;
    };
    const BatchExportResult result =
        runBatchExport(*program, request, [&](const BatchSongResult& song, int, int) {
            if (song.song.number == 1) {
                // Song 1 has just finished. If 40 asks were made by then, this gives 45: asks 41
                // to 45 still answer no, and ask 46, inside song 2, is the first to answer yes.
                cancelAfter = asked + 5;
            }
        });
    // Songs that were never started still get an entry, with the same failure text as the
    // interrupted one.
    ASSERT_EQ(result.songs.size(), 8u);
    EXPECT_TRUE(result.songs[0].written);
    EXPECT_TRUE(result.songs[1].written);
    EXPECT_TRUE(std::filesystem::exists(result.songs[1].path));
    for (std::size_t s = 2; s < 8; ++s) {
        EXPECT_FALSE(result.songs[s].written) << "song " << s;
        EXPECT_EQ(result.songs[s].failure, "The export was interrupted.") << "song " << s;
        EXPECT_FALSE(std::filesystem::exists(result.songs[s].path)) << "song " << s;
    }
    // In the example above, ask 46 stops song 2 and songs 3 to 7 make one ask each, so the total
    // is 45 + 1 + 5 = 51.
    EXPECT_EQ(asked, cancelAfter + 1 + 5) << "song 2 stopped at its first cancelled tick, and "
                                             "each later song was refused before it started";
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.failed, 6);
}

TEST_F(BatchRun, AnUnreadableRomOrOutputFolderStopsTheBatchBeforeAnySong) {
    // Works on a copy, so the second half of the test starts from the intact request.
    BatchExportRequest noRom = request;
    noRom.song.romPath = (folder / "none.gba").string();
    BatchExportResult result = runBatchExport(*program, noRom);
    // A problem that concerns the whole batch is told in the result's own failure, with no song
    // entries, unlike the failure of a single song.
    EXPECT_NE(result.failure.find("The ROM could not be read: "), std::string::npos);
    EXPECT_NE(result.failure.find("none.gba"), std::string::npos);
    EXPECT_TRUE(result.songs.empty());

    BatchExportRequest blocked = request;
    // A plain file now stands where a parent folder is needed, so "file/out" cannot be created.
    testing_support::writeFakeRom(folder / "file", "", 0, 1);
    blocked.outputFolder = folder / "file" / "out";
    result = runBatchExport(*program, blocked);
    EXPECT_NE(result.failure.find("could not be made"), std::string::npos) << result.failure;
    EXPECT_TRUE(result.songs.empty());
}

} // namespace
} // namespace vemmo

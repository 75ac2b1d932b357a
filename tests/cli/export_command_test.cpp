/*
 * Runs the built vemmo-cli program as a separate process and checks what a user of its export
 * command would see: the exit status, the text on standard error and the files written. One
 * fixture names the song table on the command line and goes through a shell. The other writes a
 * small data folder with a catalogue, a song list and a map, so that the program finds the table,
 * the titles and the song range from the ROM's game code. Both write a fresh ROM into a temporary
 * folder in SetUp, and the tests then work on files beside it. Several tests keep the bytes of a
 * first export as the reference for later ones, so the order of their rounds matters.
 */
#include "fixtures/cli_runner.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/generated_songs.h"
#include "fixtures/temp_paths.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>

namespace vemmo {
namespace {

// What Load ROM says it looked for in an image of zeros, after "ROM Unsupported".
const std::string unsupportedSearch =
    "No song table was found in the image either. Neither cartridge header is valid; looked for a "
    "GBA song table (engine sapphire: 8-byte entries pointing to song headers) and for a GB song "
    "table (engine pkmngbc: 3-byte banked pointers to song headers).\n";

using testing_support::GbaRomPlan;
using testing_support::GbaSongPlan;

// The ROM here is used without a catalogue: the tests pass the table's offset themselves. What the
// program writes to standard error is caught in one file that each run overwrites, so a test has
// to read it before it runs the program again.
struct CliExport : ::testing::Test {
    std::filesystem::path folder = testing_support::testTempDir();
    std::string rom = (folder / "game.gba").string();
    std::string errors = (folder / "stderr.txt").string();

    void SetUp() override {
        GbaRomPlan plan;
        // The same number that the tests pass as --table, in hexadecimal or as decimal 256; the
        // two have to change together.
        plan.songTableOffset = 0x100;
        GbaSongPlan silent;
        silent.tracks = {{0xB1}};
        GbaSongPlan tune;
        tune.tracks = {{0xBE, 0x64, 0xD0, 0x3C, 0x64, 0x98, 0xB1}};
        // The order gives the song numbers: the silent song is 0 and the tune is 1. An export that
        // fell back to song 0 would hold no notes, and its size would give it away.
        plan.songs = {silent, tune};
        testing_support::writeGbaRom(plan, rom);
    }

    // Runs vemmo-cli with `arguments`; returns its exit status.
    int run(const std::string& arguments) {
        // The arguments reach the shell as they stand, so callers put paths and numbers in single
        // quotes. Without the quotes the shell would take the & of &H100 as its own operator and
        // split the command there.
        const std::string command =
            std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli " + arguments + " 2>'" + errors + "'";
        // std::system gives a wait status, not the exit status itself, so the value has to be
        // unpacked before a test can compare it with 0 or 2.
        const int status = std::system(command.c_str());
        // WEXITSTATUS has a meaning only after a normal exit. Any other ending gives -1, which no
        // exit status can equal, as those run from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file that cannot be read counts as empty text, so that the comparison in the test fails
    // instead of the optional being read without a value.
    std::string read(const std::string& path) {
        std::string error;
        return readWholeFile(path, error).value_or("");
    }
};

// Exports song 1 once for each way of writing the two numbers and asks for the same bytes each
// time.
TEST_F(CliExport, SongNumbersAndOffsetsAreReadLikeTheWindowsFieldsOrAs0x) {
    // Each pair is the table and the song. &H100 and 0x100 are both 256, and the last pair adds
    // spaces at the ends, a lower-case h and leading zeros, none of which may change the result.
    const char* forms[][2] = {
        {"&H100", "&H1"}, {"0x100", "0x1"}, {"256", "1"}, {" &h100 ", " 0001 "}};
    std::string first;
    for (const auto& form : forms) {
        SCOPED_TRACE(form[0]);
        const std::string out = (folder / "song.mid").string();
        // Takes away the file of the round before; otherwise a run that wrote nothing would pass
        // on the old bytes.
        std::filesystem::remove(out);
        EXPECT_EQ(run("export '" + rom + "' --table '" + form[0] + "' --song '" + form[1] +
                      "' --loops 1 -o '" + out + "'"),
                  0)
            << read(errors);
        // The whole text is compared, so a stray warning fails the test as well.
        EXPECT_EQ(read(errors), "Wrote " + out + "\n");
        const std::string bytes = read(out);
        // A MIDI file starts with a 14-byte header chunk and the 8-byte head of its track, 22 in
        // all. The four events take 4 bytes each with their delta times, which makes the other 16.
        EXPECT_EQ(bytes.size(), 22u + 16u) << "volume, note on, note off and the end: song 1";
        if (first.empty()) {
            first = bytes;
        }
        EXPECT_EQ(bytes, first);
    }
}

TEST_F(CliExport, FailuresExitWithANonZeroStatusAndSayWhy) {
    // The folder "none" is never created, so opening the output fails and the system's own reason
    // has to follow the path in the message.
    const std::string missingFolder = (folder / "none" / "x.mid").string();
    EXPECT_NE(run("export '" + rom + "' --table 0x100 --song 1 -o '" + missingFolder + "'"), 0);
    EXPECT_NE(read(errors).find(missingFolder + ": No such file or directory"), std::string::npos)
        << read(errors);

    const std::string out = (folder / "x.mid").string();
    // Status 2 marks a fault in the options, while the failures with files around it are only
    // asked for a status other than 0. The loop count 0 lies just below the lowest value allowed.
    EXPECT_EQ(run("export '" + rom + "' --table 0x100 --song 1 --loops 0 -o '" + out + "'"), 2)
        << "an export needs a loop limit of 1 at least";
    EXPECT_EQ(read(errors), "--loops: \"0\" is not a whole number from 1 to 255.\n"
                            "Run with --help for more information.\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    // The ROM is missing this time and the output path is a good one, so the message has to name
    // the ROM.
    EXPECT_NE(run("export '" + (folder / "none.gba").string() + "' --table 0x100 --song 1 -o '" +
                  out + "'"),
              0);
    EXPECT_NE(read(errors).find("none.gba"), std::string::npos) << read(errors);
    EXPECT_FALSE(std::filesystem::exists(out)) << "no file is left behind";
}

// Exports the same song twice, first quietly and then with --verbose, and reads the MIDI of the
// second run. The quiet run shows that the listing appears only on request.
TEST_F(CliExport, GbEngineExportsAGameBoyColorSongAndListsItsChannelStartsWhenVerbose) {
    testing_support::GbSongPlan song;
    // Channel 1 alone has something to play; the other three hold just the 0xFF that also closes
    // channel 1. They still count as channels and are listed with their starts.
    song.channels = {{{0xD8, 0x01, 0xF0, 0xD4, 0x11, 0xFF}}, {{0xFF}}, {{0xFF}}, {{0xFF}}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    const std::string gbc = testing_support::writeGbRom(plan, folder / "game.gbc").string();
    const std::string out = (folder / "gb.mid").string();
    EXPECT_EQ(
        run("export '" + gbc + "' --engine gb --table 0x100 --song 0 --loops 1 -o '" + out + "'"),
        0)
        << read(errors);
    EXPECT_EQ(read(errors), "Wrote " + out + "\n");
    EXPECT_EQ(run("--verbose export '" + gbc +
                  "' --engine gb --table 0x100 --song 0 --loops 1 -o '" + out + "'"),
              0)
        << read(errors);
    // Entry 0 lies at the table's own offset: &H100 + 0 * 3. The channels follow the header at
    // steps of &H100, so channel 3 starts at &H4000 + 3 * &H100 = &H4300.
    EXPECT_EQ(read(errors), "Song 0000: entry &H100 of the song table at &H100\n"
                            "Song header at &H4000: 4 channels\n"
                            "Channel 1 (Square 1) starts at &H4100\n"
                            "Channel 2 (Square 2) starts at &H4200\n"
                            "Channel 3 (Wave) starts at &H4300\n"
                            "Channel 4 (Noise) starts at &H4400\n"
                            "Wrote " +
                                out + "\n");
    const std::string bytes = read(out);
    // After the 22 bytes of chunk heads come a tempo event of 7 bytes (delta time, FF 51 03 and
    // three bytes of tempo) and three events of 4 bytes. The size is asserted first because the
    // substr below needs more than 22 bytes.
    ASSERT_EQ(bytes.size(), 22u + 7u + 4u + 4u + 4u)
        << "the start tempo, the note-on, its note-off at the end, the end";
    // The length 4 has to be given: the text begins with a zero byte, and a string built from the
    // bare literal would end there and be empty.
    EXPECT_EQ(bytes.substr(22, 4), std::string("\x00\xFF\x51\x03", 4));

    // The ROM and table are the ones that just worked, so the engine's name is the only thing left
    // to refuse.
    EXPECT_NE(run("export '" + gbc + "' --engine nes --table 0x100 --song 0 -o '" + out + "'"), 0);
}

} // namespace
} // namespace vemmo

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::writeDataFile;

// A game the catalogue knows: 17 generated songs of one track, and a song list whose titles
// hold characters that file names refuse.
struct CatalogExport : ::testing::Test {
    std::filesystem::path folder = testing_support::testTempDir();
    // Holds the files that SetUp writes; cli() hands it to the program as --data.
    std::string dataFolder = (folder / "data").string();
    std::string rom = (folder / "game.gba").string();

    void SetUp() override {
        // After the code and the title come the engine, the song list, the map, the table's offset
        // and the first and last song. &H10 is 16, so the first game has songs 0 to 16, the 17
        // that writeRom makes. The second game has songs 3 to 5 of the same table.
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"BTCE, Batch & Co, sapphire, batch, batchmap, &H100, 0, &H10",
                       "EMPE, Empty List, sapphire, empty, batchmap, &H100, 3, 5", "ENDFILE"}));
        // The numbers are hexadecimal, so 0010 is song 16. Song 0002 is listed twice: five lines
        // give four songs, and its first title is the one that names the file. The numbers are out
        // of order on purpose of the tests below, which expect list order: 2, 16, 1, 4.
        writeDataFile(folder, "batch.lst",
                      crlfLines({"Music", "0002 Route: 1/2", "0010 Sixteen", "0001 Town?", "END",
                                 "Jingles", "0002 Route again", "0004 Fanfare", "END", "ENDFILE"}));
        // A list without songs makes an export of all songs take the catalogue's range instead,
        // with no titles.
        writeDataFile(folder, "empty.lst", crlfLines({"Music", "END", "ENDFILE"}));
        // The map has no entries but has to exist, since a missing one adds a message to the
        // output that the tests compare in full.
        writeDataFile(folder, "batchmap.map", crlfLines({"ENDFILE"}));
        writeRom(rom, "BTCE");
    }

    // The code in the ROM's header selects the catalogue line, so one set of songs can stand for
    // BTCE, EMPE or a game that the catalogue lacks.
    static void writeRom(const std::string& path, const std::string& code) {
        testing_support::GbaRomPlan plan;
        plan.headerCode = code;
        // The song's number goes into its making and each song gets one track, so that a mix-up of
        // two songs shows as different bytes.
        for (int s = 0; s < 17; ++s) {
            plan.songs.push_back(testing_support::generatedSong(s, 1));
        }
        testing_support::writeGbaRom(plan, path);
    }

    // Takes the arguments by value because it puts --data in front of them; the caller's list
    // stays as it was. The option goes before the command's name.
    testing_support::CliRun cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", dataFolder});
        return testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder);
    }
    static std::string read(const std::filesystem::path& path) {
        std::string error;
        // The call on the left is evaluated before the argument of value_or, so the error text is
        // already there when the message is put together. A failed comparison then shows why the
        // file could not be read.
        return readWholeFile(path.string(), error).value_or("(unreadable) " + error);
    }
    // The names of the files in `dir`, sorted.
    static std::vector<std::string> namesIn(const std::filesystem::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no fixed order, so the names are sorted before a test compares
        // them with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CatalogExport, OneSongByAnyFormOfItsNumberNamedAfterTheGameAndTheSong) {
    const std::string out = (folder / "song.mid").string();
    std::string first;
    // Four digits are read as hexadecimal, so 0010 is &H10 = 16, the same song as the plain
    // decimal 16.
    for (const char* form : {"0010", "&H10", "&h10", "16", "0x10", " 0010 "}) {
        SCOPED_TRACE(form);
        std::filesystem::remove(out);
        const auto run = cli({"export", rom, "--song", form, "--loops", "1", "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "Wrote " + out + "\n");
        const std::string bytes = read(out);
        // FF 03 opens a track name and the next byte is its length: 10 for the game, 3 for " - "
        // and 7 for the title make 20, or 0x14. The literal is split after \x14 because the B and
        // the a that follow would otherwise be read as more hexadecimal digits.
        EXPECT_NE(bytes.find("\xFF\x03\x14"
                             "Batch & Co - Sixteen"),
                  std::string::npos)
            << "the track name, shown literally";
        if (first.empty()) {
            first = bytes;
        }
        EXPECT_EQ(bytes, first);
    }
    ASSERT_EQ(cli({"export", rom, "--song", "10", "--loops", "1", "-o", out}).exitCode, 0);
    EXPECT_NE(read(out), first) << "without four digits, 10 is decimal";
    EXPECT_NE(read(out).find("\xFF\x03\x0A"
                             "Batch & Co"),
              std::string::npos)
        << "song 10 is not listed: no title, so the track name is the game's alone";
}

TEST_F(CatalogExport, TableAndNameOverrideTheCatalogue) {
    // An entry of this song table takes 8 bytes, so a table said to start at &H108 has entry 1 at
    // &H108 + 8 = &H110. That is where entry 2 of the real table at &H100 lies.
    const std::string shifted = (folder / "shifted.mid").string();
    const std::string plain = (folder / "plain.mid").string();
    // One entry further on, song 1 is song 2.
    ASSERT_EQ(cli({"export", rom, "--song", "1", "--table", "&H108", "--name", "N", "-o", shifted})
                  .exitCode,
              0);
    // Both exports get the same name. Songs 1 and 2 have different titles in the list, and the
    // track names made from those would set the files apart.
    ASSERT_EQ(cli({"export", rom, "--song", "2", "--name", "N", "-o", plain}).exitCode, 0);
    EXPECT_EQ(read(shifted), read(plain));
    EXPECT_NE(read(plain).find("\xFF\x03\x01N"), std::string::npos);
}

// Each refusal is compared as a whole text, and the output path is checked after it, so a run that
// fails late and leaves something behind does not pass.
TEST_F(CatalogExport, RefusedRomsAndSongNumbersFailWithAMessageAndNoFile) {
    const std::string out = (folder / "x.mid").string();
    const std::string unknown = (folder / "unknown.gba").string();
    // The songs are the same as in the known game; just the code ZZZZ is absent from the
    // catalogue.
    writeRom(unknown, "ZZZZ");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // An unknown game is refused in the same words for one song and for all. In the last case 0011
    // is hexadecimal 17, one past the last song, &H10 = 16.
    const Case cases[] = {
        {{"export", unknown, "--song", "1", "-o", out},
         "ROM Unsupported [ZZZZ]: This ROM [ZZZZ] is unsupported by this version of Vemmo.\n" +
             unsupportedSearch},
        {{"export", unknown, "--all", "-o", out},
         "ROM Unsupported [ZZZZ]: This ROM [ZZZZ] is unsupported by this version of Vemmo.\n" +
             unsupportedSearch},
        {{"export", rom, "--song", "0011", "-o", out},
         "Vemmo: Song &H11 is outside this ROM's songs &H0 to &H10; no file is written.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[3]);
        const auto run = cli(c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Both ways of choosing songs, or neither, is a usage fault.
    EXPECT_NE(cli({"export", rom, "--song", "1", "--all", "-o", out}).exitCode, 0);
    // Neither --song nor --all is given here.
    EXPECT_NE(cli({"export", rom, "-o", out}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CatalogExport, AllSongsOfTheListOneFileEachWithASummary) {
    const auto dir = folder / "all";
    const auto run = cli({"export", rom, "--all", "--loops", "1", "-o", dir.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "standard output carries no messages";
    // The list has five lines, but song 0002 stands in it twice and is written once, hence 4.
    EXPECT_EQ(run.err, "4 songs: 4 written, 0 failed\n")
        << "no progress line without a terminal, no box per song";
    // A name is the number in four hexadecimal digits, " - " and the title, with the characters
    // that file names refuse turned into underscores: "Route: 1/2" gives "Route_ 1_2". The second
    // title of song 0002 gives no file.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"0001 - Town_.mid", "0002 - Route_ 1_2.mid",
                                                      "0004 - Fanfare.mid", "0010 - Sixteen.mid"}));
    // Each file is the one the export of that song alone writes.
    const std::string single = (folder / "single.mid").string();
    ASSERT_EQ(cli({"export", rom, "--song", "0002", "--loops", "1", "-o", single}).exitCode, 0);
    EXPECT_EQ(read(dir / "0002 - Route_ 1_2.mid"), read(single));
}

TEST_F(CatalogExport, AllSongsOnSeveralWorkersAreByteForByteThoseOfOne) {
    // Every song of the range, each of its own shape.
    const std::string ranged = (folder / "ranged.gba").string();
    // The game EMPE has an empty song list, so --all goes through its range, songs 3 to 5.
    writeRom(ranged, "EMPE");
    std::map<std::string, std::string> one;
    // One worker comes first and sets the reference. Three is one worker for each song, and 16 is
    // far more workers than there are songs.
    for (const char* jobs : {"1", "3", "16"}) {
        SCOPED_TRACE(jobs);
        // A folder for each round keeps the files of one from standing in for those of the next.
        const auto dir = folder / ("jobs" + std::string(jobs));
        const auto run = cli({"export", ranged, "--all", "--jobs", jobs, "-o", dir.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "3 songs: 3 written, 0 failed\n");
        // Keyed by name, so the comparison at the end covers both the set of files and their
        // contents.
        std::map<std::string, std::string> files;
        for (const std::string& name : namesIn(dir)) {
            files[name] = read(dir / name);
        }
        EXPECT_EQ(files.size(), 3u);
        EXPECT_TRUE(files.contains("0003.mid")) << "untitled songs of the range";
        if (one.empty()) {
            one = files;
        }
        EXPECT_EQ(files, one);
    }
}

TEST_F(CatalogExport, AFailedSongIsSummedUpWithItsReasonAndTheStatusIsNonZero) {
    const auto dir = folder / "all";
    // A folder that bears the name of one output file makes the writing of that song fail, while
    // the other three can still be written.
    std::filesystem::create_directories(dir / "0004 - Fanfare.mid");
    // The game's own map gone: a warning of every song, said once.
    const std::string map = (folder / "data" / "batchmap.map").string();
    std::filesystem::remove(map);
    const auto run =
        cli({"export", rom, "--all", "--jobs", "2", "--loops", "1", "-o", dir.string()});
    EXPECT_NE(run.exitCode, 0);
    const std::string target = (dir / "0004 - Fanfare.mid").string();
    // Two workers share the four songs, yet the missing map is named once. The order is fixed as
    // well: the counts, then the failed songs with their reasons, then the messages.
    EXPECT_EQ(run.err, "4 songs: 3 written, 1 failed\n"
                       "Failed:\n"
                       "  0004 - Fanfare.mid: The MIDI file could not be written: " +
                           target +
                           ": Is a directory\n"
                           "Messages:\n"
                           "  Instrument map " +
                           map + ": No such file or directory\n");
    // Song 16 stands before the failing song in the list and has its file all the same.
    EXPECT_TRUE(std::filesystem::exists(dir / "0010 - Sixteen.mid"));
}

TEST_F(CatalogExport, EverySongStartWritesTheNowPlayingStatusFileAsPlayDoes) {
    // A program of its own, whose folder gets the status file where no other test writes one.
    const auto programFolder = folder / "program";
    std::filesystem::create_directories(programFolder);
    const auto program = programFolder / "vemmo-cli";
    std::error_code linked;
    // The status file is expected beside the program. A hard link is a full second name of the
    // binary in this folder, with no path back to the first one as a symbolic link has.
    std::filesystem::create_hard_link(VEMMO_BINARY_DIR "/bin/vemmo-cli", program, linked);
    // Hard links cannot cross file systems, and the temporary folder may lie on another one than
    // the build; a copy serves there.
    if (linked) {
        std::filesystem::copy_file(VEMMO_BINARY_DIR "/bin/vemmo-cli", program);
    }
    // The underscore is needed because export is a C++ keyword. The arguments of a call follow the
    // command and the ROM.
    const auto export_ = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", dataFolder, "export", rom});
        return testing_support::runProgram(program.string(), arguments, folder);
    };
    const auto status = programFolder / "vemmo.stt";
    auto run = export_({"--song", "0010", "-o", (folder / "one.mid").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The fields are parted by bars, with the ROM's path, its code, the song, the game and the
    // title after the first. The song is in hexadecimal without leading zeros: 0010 is written as
    // 10.
    EXPECT_EQ(read(status), "1.60|" + rom + "|BTCE|10|Batch & Co|Sixteen\r\n");

    // One worker starts the songs in list order, Fanfare last.
    run = export_({"--all", "--jobs", "1", "-q", "-o", (folder / "all").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The file holds a single line, so a batch leaves only the song started last. With more than
    // one worker, which one that is would not be settled.
    EXPECT_EQ(read(status), "1.60|" + rom + "|BTCE|4|Batch & Co|Fanfare\r\n");

    // An unlisted song has no title.
    run = export_({"--song", "3", "-o", (folder / "three.mid").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(read(status), "1.60|" + rom + "|BTCE|3|Batch & Co|\r\n");
}

// The image cut where song 4 begins: songs 4 and 16 point into what it lost. Every command that
// takes a song fails on them with the same message, writes nothing, and leaves the songs before
// the cut as they were.
TEST_F(CatalogExport, EveryCommandFailsOnTheSongsACutImageLostAndWritesNothingForThem) {
    // Builds the songs again in memory to learn where they lie. The plan has to match the one in
    // writeRom; it leaves out the header code, and the test relies on that not moving the songs.
    testing_support::GbaRomPlan plan;
    for (int s = 0; s < 17; ++s) {
        plan.songs.push_back(testing_support::generatedSong(s, 1));
    }
    const auto layout = testing_support::buildGbaRom(plan).songs;
    // The file keeps the bytes before song 4's voice table. Of the four songs in the list, 1 and 2
    // lie wholly before the cut.
    std::filesystem::resize_file(rom, static_cast<std::uintmax_t>(layout[4].voiceTableOffset));
    // The offset in the message is that of the failing song's own header, taken from the layout
    // and not written out here.
    const auto failure = [&](int song) {
        return "the song reads past the end of the ROM at &H" +
               hexText(layout[static_cast<std::size_t>(song)].headerOffset) +
               "; the image may be truncated";
    };

    const auto dir = folder / "all";
    const auto all = cli({"export", rom, "--all", "-o", dir.string()});
    EXPECT_EQ(all.exitCode, 1);
    // Failed songs stand in list order, so 0010 comes before 0004.
    EXPECT_EQ(all.err, "4 songs: 2 written, 2 failed\n"
                       "Failed:\n"
                       "  0010 - Sixteen.mid: " +
                           failure(16) +
                           "\n"
                           "  0004 - Fanfare.mid: " +
                           failure(4) + "\n");
    EXPECT_EQ(namesIn(dir),
              (std::vector<std::string>{"0001 - Town_.mid", "0002 - Route_ 1_2.mid"}));

    const auto single = folder / "single.mid";
    const auto one = cli({"export", rom, "--song", "4", "-o", single.string()});
    EXPECT_EQ(one.exitCode, 1);
    // The message is searched for, not compared whole, as the export of one song may print other
    // text around it.
    EXPECT_NE(one.err.find(failure(4)), std::string::npos) << one.err;
    EXPECT_EQ(one.err.find("Successfully"), std::string::npos) << one.err;
    EXPECT_FALSE(std::filesystem::exists(single));

    const auto wav = folder / "song.wav";
    const auto render = cli({"render", rom, "--song", "4", "-o", wav.string()});
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_NE(render.err.find(failure(4)), std::string::npos) << render.err;
    EXPECT_FALSE(std::filesystem::exists(wav));

    // The port named here does not exist, but the song's fault is the message asked for, not one
    // about the port.
    const auto play = testing_support::runProgram(
        VEMMO_BINARY_DIR "/bin/vemmo-cli", {"--data", dataFolder, "play", rom, "--song", "4"},
        folder, {"VEMMO_MIDI_PORT=no such port"});
    EXPECT_EQ(play.exitCode, 1);
    EXPECT_NE(play.err.find(failure(4)), std::string::npos) << play.err;

    // The cut leaves song 2 exportable alone too, with the same bytes as in the batch.
    EXPECT_EQ(cli({"export", rom, "--song", "2", "-o", single.string()}).exitCode, 0);
    EXPECT_EQ(read(single), read(dir / "0002 - Route_ 1_2.mid"));
}

} // namespace
} // namespace vemmo

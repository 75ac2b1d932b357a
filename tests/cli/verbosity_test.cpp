// -q and -v in every subcommand: quiet leaves standard error to the errors, verbose tells a user
// debugging a ROM where each song's parts lie, for both engines.
#include "catalog/song_list.h"
#include "fixtures/cli_runner.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"
#include "util/number_text.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::writeDataFile;

// Writes an offset in the program's &H notation, so that expected lines can be built from the
// offsets the ROM builders report.
std::string hex(std::int32_t offset) {
    return "&H" + hexText(offset);
}

// A catalogued GBA game of two songs, whose voice tables hold a voice of an unknown kind (so
// that its SoundFont comes with a warning), and a GB image played through --table.
class Verbosity : public ::testing::Test {
protected:
    // Writes the data files and both ROMs before each test. The code VRBS in the catalogue line
    // must match plan.headerCode, and its table offset &H100 is the one the expected layout names.
    void SetUp() override {
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"VRBS, Verbose Game, sapphire, vrb, vrbmap, &H100, 0, 1", "ENDFILE"}));
        writeDataFile(folder, "vrb.lst",
                      crlfLines({"Songs", "0000 Zero", "0001 One", "END", "ENDFILE"}));
        writeDataFile(folder, "vrbmap.map", crlfLines({"ENDFILE"}));
        testing_support::GbaRomPlan plan;
        plan.headerCode = "VRBS";
        testing_support::GbaSongPlan song;
        // The two tracks and the priority 7 reappear in the header line the verbose test expects,
        // so a change here must be carried there.
        song.tracks = {{0xBE, 0x7F, 0xCF, 0x3C, 0x7F, 0x90, 0xB1}, {0xB1}};
        song.priority = 7;
        // Square voices are made, not read; a kind no engine knows is skipped with a warning.
        song.voiceTypes = {{0, 1}, {1, 2}, {2, 0x20}};
        // The same song twice gives songs 0 and 1: the tests export song 1 and use song 2 as the
        // first number out of range.
        plan.songs = {song, song};
        // The returned layout is kept because the verbose test takes its header, voice table and
        // track offsets from it.
        gba = testing_support::writeGbaRom(plan, gbaPath);

        testing_support::GbSongPlan gbSong;
        // Two channels, matching the "2 channels" line and the two channel lines in the expected
        // GB layout.
        gbSong.channels = {{{0xD8, 0x01, 0xF0, 0xD4, 0x11, 0xFF}}, {{0xFF}}};
        testing_support::GbRomPlan gbPlan;
        gbPlan.songs = {gbSong};
        testing_support::writeGbRom(gbPlan, gbPath);
    }

    // Puts --data in front of whatever the test passes, so a test that has already put -q first
    // runs "--data <folder> -q export ...". The environment names a MIDI port that should not
    // exist, which keeps the play cases independent of the ports on the machine.
    testing_support::CliRun cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", (folder / "data").string()});
        return testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder,
                                           {"VEMMO_MIDI_PORT=no such port"});
    }
    std::string at(const std::string& name) const { return (folder / name).string(); }
    // Render cases are added just where a SoundFont is found in the standard places. Elsewhere
    // they are left out and the tests still pass.
    static bool haveSoundFont() {
        return !findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty();
    }
    // Source options without a subcommand or an output, so joined() can put "export" or "play" in
    // front and "-o" behind. The table is given by hand because the data files hold no entry for
    // this image.
    std::vector<std::string> gbSource() const {
        return {gbPath, "--table", "0x100", "--engine", "gb", "--song", "0", "--loops", "1"};
    }
    // Takes head by value, so the caller's list stays as it was. Calls can be nested:
    // joined({"export"}, joined(gbSource(), {"-o", path})) gives the subcommand, the source and
    // then the output.
    static std::vector<std::string> joined(std::vector<std::string> head,
                                           const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }

    // Must come before the two paths below, which are initialised from it. SetUp then relies on
    // all three.
    std::filesystem::path folder = testing_support::testTempDir();
    std::string gbaPath = (folder / "verbose.gba").string();
    std::string gbPath = (folder / "verbose.gbc").string();
    // Empty until SetUp stores what writeGbaRom returns.
    testing_support::GbaRom gba;
};

// The first run has no flag and must give both a warning and a "Wrote" line. Without that proof,
// the empty standard error expected below could simply mean that there was nothing to silence.
TEST_F(Verbosity, QuietLeavesStandardErrorToTheErrorsInEverySubcommand) {
    // What each command writes to standard error without -q: its news and warnings.
    const auto loud = cli({"soundfont", gbaPath, "-o", (folder / "loud.sf2").string()});
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    ASSERT_NE(loud.err.find("Warning: "), std::string::npos) << "a voice of an unknown kind";
    ASSERT_NE(loud.err.find("Wrote "), std::string::npos);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    for (const std::string& flag : {std::string("-q"), std::string("--quiet")}) {
        // Each run writes files of its own.
        const auto out = [&](const std::string& name) { return at(flag + name); };
        // Built anew for each flag because the output names carry it: "one.mid" becomes
        // "-qone.mid" in the first pass and "--quietone.mid" in the second, so the second pass
        // does not meet the first one's files. The names follow the folder in a full path, so the
        // leading dash is not read as an option.
        std::vector<Case> cases = {
            {"export", {"export", gbaPath, "--song", "1", "-o", out("one.mid")}},
            {"export --all", {"export", gbaPath, "--all", "-o", out("all")}},
            {"export of a GB song", joined({"export"}, joined(gbSource(), {"-o", out("gb.mid")}))},
            {"soundfont with skipped voices", {"soundfont", gbaPath, "-o", out("q.sf2")}},
            {"soundfont of one song", {"soundfont", gbaPath, "--song", "1", "-o", out("one.sf2")}},
            {"play without a port", {"play", gbaPath, "--song", "1", "--loops", "1"}},
            {"catalog add",
             {"catalog", "add", VEMMO_BINARY_DIR "/demo/vemmo-demo.gbc", "--to", out("mine")}},
        };
        if (haveSoundFont()) {
            cases.push_back({"render", {"render", gbaPath, "--song", "1", "-o", out("q.wav")}});
        }
        for (const Case& c : cases) {
            auto arguments = c.arguments;
            // The flag goes before the subcommand, and cli() then puts --data before the flag.
            arguments.insert(arguments.begin(), flag);
            const auto run = cli(arguments);
            EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err;
            EXPECT_EQ(run.err, "") << c.what;
            EXPECT_EQ(run.out, "") << c.what << ": news is no result";
        }
    }
    // Results still go to standard output.
    for (const char* command : {"info", "list"}) {
        const auto run = cli({"-q", command, gbaPath});
        EXPECT_EQ(run.exitCode, 0) << command << run.err;
        EXPECT_EQ(run.err, "") << command;
        EXPECT_NE(run.out, "") << command;
    }
    // An error is still written, and the status says so.
    const auto failed = cli({"-q", "export", gbaPath, "--song", "2", "-o", at("x.mid")});
    // The game has songs 0 and 1, so song 2 must fail, and -q must not hide the reason.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("Song &H2 is outside"), std::string::npos) << failed.err;
    const auto missing =
        cli({"-q", "soundfont", (folder / "none.gba").string(), "-o", at("x.sf2")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.gba"), std::string::npos) << missing.err;
    // A refusal carries a warning icon: quiet still writes it.
    for (const char* command : {"info", "list", "play", "soundfont"}) {
        // The GB image is passed without --table here and is not catalogued, so each command has
        // to refuse it.
        std::vector<std::string> arguments = {"-q", command, gbPath};
        // Of these four commands, soundfont is the one given an output path.
        if (std::string(command) == "soundfont") {
            arguments.insert(arguments.end(), {"-o", at("x.sf2")});
        }
        const auto refused = cli(arguments);
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_NE(refused.err.find("is unsupported"), std::string::npos) << command << refused.err;
    }
}

// Compares the layout as one block of text, so the order of its lines and the absence of anything
// between them are checked along with the offsets.
TEST_F(Verbosity, VerboseWritesEachSongsLayoutForBothEngines) {
    const testing_support::GbaSongLayout& song = gba.songs[1];
    // Song 1 is the second entry and a GBA table entry takes 8 bytes, so it lies at &H100 + 1 * 8
    // = &H108. The other offsets come from the layout the builder returned.
    const std::string gbaLayout = "Song 0001: entry &H108 of the song table at &H100\n"
                                  "Song header at " +
                                  hex(song.headerOffset) +
                                  ": 2 tracks, priority 7\n"
                                  "Voice table at " +
                                  hex(song.voiceTableOffset) +
                                  "\n"
                                  "Track 1 starts at " +
                                  hex(song.trackOffsets[0]) +
                                  "\n"
                                  "Track 2 starts at " +
                                  hex(song.trackOffsets[1]) + "\n";
    // Song 0 is the first entry, so entry and table share the offset &H100. The header and channel
    // offsets are written out here, so they must follow any change in where writeGbRom places
    // them.
    const std::string gbLayout = "Song 0000: entry &H100 of the song table at &H100\n"
                                 "Song header at &H4000: 2 channels\n"
                                 "Channel 1 (Square 1) starts at &H4100\n"
                                 "Channel 2 (Square 2) starts at &H4200\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string layout;
    };
    std::vector<Case> cases = {
        {"export GBA", {"export", gbaPath, "--song", "1", "-o", at("v.mid")}, gbaLayout},
        {"export GB", joined({"export"}, joined(gbSource(), {"-o", at("v.mid")})), gbLayout},
        {"play GBA", {"play", gbaPath, "--song", "1", "--loops", "1"}, gbaLayout},
        {"play GB", joined({"play"}, gbSource()), gbLayout},
    };
    // The layout expected from render is the same text as for export and play.
    if (haveSoundFont()) {
        cases.push_back({"render GBA",
                         {"render", gbaPath, "--song", "1", "-o", at("v.wav"), "--fade", "1"},
                         gbaLayout});
    }
    for (const Case& c : cases) {
        auto arguments = c.arguments;
        arguments.insert(arguments.begin(), "-v");
        const auto run = cli(arguments);
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err;
        // This local hides the fixture's at() for the rest of the loop body. If the layout is
        // missing, at is npos and at + 1 wraps to 0, so the second search covers the whole text,
        // finds nothing again and adds no misleading "shown once" failure.
        const std::size_t at = run.err.find(c.layout);
        EXPECT_NE(at, std::string::npos) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err.find(c.layout, at + 1), std::string::npos) << c.what << ": shown once";
        EXPECT_EQ(run.out.find("starts at"), std::string::npos) << c.what << ": not a result";

        // The same command without the flag, to show that the layout comes from -v and is not
        // written anyway.
        const auto plain = cli(c.arguments);
        EXPECT_EQ(plain.err.find("starts at"), std::string::npos) << c.what << ": only with -v";
    }

    // The SoundFont names the voice table of each bank.
    const auto soundFont = cli({"--verbose", "soundfont", gbaPath, "-o", at("v.sf2")});
    EXPECT_EQ(soundFont.exitCode, 0) << soundFont.err;
    // Both songs exist in the bank's source, but the line names the one that came first, so the
    // offset is taken from song 0.
    EXPECT_NE(soundFont.err.find("Bank 0: voice table at " + hex(gba.songs[0].voiceTableOffset) +
                                 ", first named by song 0000\n"),
              std::string::npos)
        << soundFont.err;
}

// The large generated games: a music song of many tracks, the placeholder entries, the GB song on
// hardware channels 2-4 and the silent song whose channels share one start.
class LargeGamesVerbosity : public ::testing::Test {
protected:
    // Passes no MIDI port setting, unlike the fixture above, because no test of this class plays a
    // song. The data folder is the one written along with the large games.
    testing_support::CliRun cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", (files.programFolder / "data").string()});
        return testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder);
    }
    // Exports one song with -v and returns standard error, where the layout is written. It uses
    // EXPECT and not ASSERT because ASSERT can leave only a function that returns void. Each call
    // writes to the same song.mid.
    std::string exportLayout(const std::filesystem::path& rom, int song) {
        const auto run = cli({"-v", "export", rom.string(), "--song", std::to_string(song), "-o",
                              (folder / "song.mid").string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.err;
    }

    std::filesystem::path folder = testing_support::testTempDir();
    // Initialised after folder, which it writes into. The games are written again for each test of
    // this class.
    testing_support::LargeGameFiles files = testing_support::writeLargeGames(folder / "games");
};

TEST_F(LargeGamesVerbosity, EverySongsLayoutHoldsOnRealScaleGames) {
    using namespace testing_support;
    // The game is built a second time in memory to learn its offsets. They fit the file on disk as
    // long as buildLargeGbaGame() and writeLargeGames() give the same image.
    const LargeGbaGame gba = buildLargeGbaGame();
    int widest = largeGbaMusicFirst;
    for (int entry = largeGbaMusicFirst; entry <= largeGbaMusicLast; ++entry) {
        // The strict comparison keeps the first entry when several have the largest track count.
        widest = largeGbaTrackCount(entry) > largeGbaTrackCount(widest) ? entry : widest;
    }
    const GbaSongLayout& music = gba.rom.songs[static_cast<std::size_t>(widest)];
    const int tracks = largeGbaTrackCount(widest);
    ASSERT_GE(tracks, 10) << "tracks 10 and on sit in the slots after the drum channel's";
    // Ends after "priority ", which leaves the number itself unchecked. The song number is padded
    // to four hex digits, as in "Song 0001".
    std::string expected = "Song " + padHex(widest, 4) + ": entry " + hex(music.entryOffset) +
                           " of the song table at " + hex(largeGbaSongTableOffset) + "\n" +
                           "Song header at " + hex(music.headerOffset) + ": " +
                           std::to_string(tracks) + " tracks, priority ";
    std::string err = exportLayout(files.gba, widest);
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_NE(err.find("Voice table at " + hex(music.voiceTableOffset) + "\n"), std::string::npos);
    // The output counts tracks from 1 and the offsets are indexed from 0, so index 0 belongs to
    // "Track 1".
    for (int track = 0; track < tracks; ++track) {
        const std::string line = "Track " + std::to_string(track + 1) + " starts at " +
                                 hex(music.trackOffsets[static_cast<std::size_t>(track)]) + "\n";
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
    }

    // The placeholders (entry 0's header without tracks, the run that shares one empty header, the
    // GB silent song) have nothing to lay out: one song of them is refused before its set-up.
    const auto expectRefused = [this](const std::filesystem::path& rom, int entry) {
        // Writes to empty.mid and not to song.mid, which exportLayout() has already created by now
        // and which would spoil the check that no file is left.
        const auto run = cli({"-v", "export", rom.string(), "--song", std::to_string(entry), "-o",
                              (folder / "empty.mid").string()});
        EXPECT_EQ(run.exitCode, 1) << entry;
        EXPECT_NE(run.err.find("is an empty entry of the song table"), std::string::npos)
            << entry << run.err;
        EXPECT_EQ(run.err.find("starts at"), std::string::npos) << entry << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "empty.mid")) << entry;
    };
    // The first and last placeholder stand for the whole run between them.
    for (const int entry :
         {largeGbaEmptyFirstEntry, largeGbaPlaceholderFirst, largeGbaPlaceholderLast}) {
        expectRefused(files.gba, entry);
    }
    expectRefused(files.gb, largeGbSilentSong);

    const LargeGbGame gb = buildLargeGbGame();
    err = exportLayout(files.gb, largeGbHardware234Song);
    const std::string header = hex(gb.headerOffsets[largeGbHardware234Song]);
    // Channels are numbered by their place in the song and not by the hardware: a song on hardware
    // channels 2 to 4 shows Square 2 as Channel 1. The text stops at "&H", so the start offsets
    // are not compared.
    EXPECT_NE(err.find("Song header at " + header +
                       ": 3 channels\nChannel 1 (Square 2) starts "
                       "at &H"),
              std::string::npos)
        << err;
    // The leading line break makes sure the text starts a line of its own.
    EXPECT_NE(err.find("\nChannel 2 (Wave) starts at &H"), std::string::npos) << err;
    EXPECT_NE(err.find("\nChannel 3 (Noise) starts at &H"), std::string::npos) << err;
    // A fourth line would mean that the unused Square 1 was listed too.
    EXPECT_EQ(err.find("Channel 4"), std::string::npos) << err;
}

TEST_F(LargeGamesVerbosity, QuietSoundFontOfTheTruncatedLargeGameWritesNothing) {
    // Its placeholders name no voice table and its last tables lie past the end: dozens of
    // skipped tables, none of which fails the command. One run only: the SoundFont is large.
    const auto quiet = cli(
        {"-q", "soundfont", files.gbaTruncated.string(), "-o", (folder / "large.sf2").string()});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    // With both streams empty, the file itself is the evidence that the command did its work.
    EXPECT_TRUE(std::filesystem::exists(folder / "large.sf2"));
}

} // namespace
} // namespace vemmo

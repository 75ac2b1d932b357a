// The conventions every subcommand keeps: one reading of song numbers, the exit statuses, results
// alone on standard output, and no input ever overwritten or file left behind by a failure.
#include "fixtures/cli_runner.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/generated_songs.h"
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"
#include "util/text_file.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::writeDataFile;

// A game of three songs (0 to 2) in two groups, and a ROM of that game with a fourth song that the
// catalogue's range leaves out.
class CommandLine : public ::testing::Test {
protected:
    // Every test starts from this folder, and a test that needs another catalogue writes over
    // vemmo.lst itself. The catalogue's range ends at song 2 while the ROM is planned with songs 0
    // to 3, so a request for song 3 is refused because of the range and not for want of data.
    void SetUp() override {
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"CNVE, Conventions Game, sapphire, conv, convmap, &H100, 0, 2", "ENDFILE"}));
        // Song 1 lies within the range but has no line here. It can still be exported by number,
        // while `list` shows just songs 0 and 2.
        writeDataFile(
            folder, "conv.lst",
            crlfLines({"First", "0000 Zero", "END", "Second", "0002 Two", "END", "ENDFILE"}));
        writeDataFile(folder, "convmap.map", crlfLines({"ENDFILE"}));
        // The path is kept because tests pass the map both as an input and, to provoke a refusal,
        // as the output.
        map = (folder / "data" / "convmap.map").string();
        testing_support::GbaRomPlan plan;
        plan.headerCode = "CNVE";
        for (int s = 0; s < 4; ++s) {
            plan.songs.push_back(testing_support::generatedSong(s, 1));
        }
        testing_support::writeGbaRom(plan, rom);
        unknown = (folder / "unknown.gba").string();
        // The same songs under a code the catalogue does not hold, so the song table has to be
        // given with --table.
        plan.headerCode = "ZZZZ";
        testing_support::writeGbaRom(plan, unknown);
        // The link gives the ROM a second name, so a guard that merely compared path texts would
        // miss it.
        std::filesystem::create_symlink(rom, link);
    }

    // The data folder goes in front of every command. A test that needs another one has to call
    // runProgram itself, or --data would stand there twice. VEMMO_MIDI_PORT names a port that
    // should not exist, so runs do not depend on the machine's synthesizers; play still succeeds
    // under it, whereas an unmatched --port is an error.
    testing_support::CliRun cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", (folder / "data").string()});
        return testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder,
                                           {"VEMMO_MIDI_PORT=no such port"});
    }
    // An unreadable file comes back as text holding the reason, so a comparison with real content
    // fails and shows why.
    static std::string read(const std::string& path) {
        std::string error;
        return readWholeFile(path, error).value_or("(unreadable) " + error);
    }
    // Rendering needs a SoundFont, which not every machine has. The tests ask here first and skip
    // their render cases without one.
    static bool haveSoundFont() {
        return !findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty();
    }

    // The folder must stay first, as the paths below are built from it while the members are
    // initialised. unknown and map are filled in by SetUp. The three output paths are names only:
    // nothing is created there, so finding a file at one of them means that a command wrote it.
    std::filesystem::path folder = testing_support::testTempDir();
    std::string rom = (folder / "game.gba").string();
    std::string link = (folder / "link.gba").string();
    std::string unknown;
    std::string map;
    std::string mid = (folder / "out.mid").string();
    std::string wav = (folder / "out.wav").string();
    std::string sf2 = (folder / "out.sf2").string();
};

// One command line with the outcome it must have. `what` labels the case in a failure report.
struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    // Must stand in standard error; with `whole`, be all of it.
    std::string err;
    // Set for commands that get far enough to need a SoundFont; without one they are skipped.
    // Render cases that fail on a bad argument leave it false, since they are refused before that.
    bool render = false;
    bool whole = false;
};

// Every row must fail, so one loop can check them all for the same things: the status, the
// message, an empty standard output and no file.
TEST_F(CommandLine, BadInputExitsWithItsStatusSaysWhyOnStandardErrorAndWritesNothing) {
    const std::string noSong = "is no song number. Give four hexadecimal digits as `list` shows";
    // Export and render need at least one pass, so 0 is refused. Play accepts 0 as well, which is
    // why its rows spell out their own range, 0 to 255.
    const auto loopsOfFile = [](const std::string& value) {
        return "--loops: \"" + value + "\" is not a whole number from 1 to 255.";
    };
    // The value is quoted back as typed, so 1e9, nan and 4s must appear unchanged in the message.
    const auto fade = [](const std::string& value) {
        return "--fade: \"" + value + "\" is not a number of seconds from 0 to 60.";
    };
    const std::string missingMap = (folder / "none.map").string();
    // Messages give song numbers in hexadecimal without leading zeros, whichever form was typed:
    // 0003, 3 and &H3 all end up as &H3.
    const std::string outside = "Song &H3 is outside this ROM's songs &H0 to &H2";
    // Status 2 marks a command line that cannot be accepted as written, status 1 a well-formed
    // request that cannot be carried out. So 12abc gives 2, while song 3 gives 1 because only the
    // ROM's range rules it out. For the uncatalogued ROM the address in the message follows from
    // eight bytes per table entry: &H100 + &H20 * 8 = &H200.
    const Case cases[] = {
        {"no subcommand", {}, 2, "Usage: vemmo-cli"},
        {"an unknown option",
         {"export", rom, "--song", "1", "--speed", "2", "-o", mid},
         2,
         "--speed"},
        {"letters", {"export", rom, "--song", "abc", "-o", mid}, 2, "--song: \"abc\" " + noSong},
        {"empty", {"export", rom, "--song", "", "-o", mid}, 2, "--song: \"\" " + noSong},
        {"trailing letters", {"export", rom, "--song", "12abc", "-o", mid}, 2, noSong},
        {"a fraction", {"export", rom, "--song", "1.5", "-o", mid}, 2, noSong},
        {"a sign", {"export", rom, "--song", "-1", "-o", mid}, 2, noSong},
        {"four decimal digits are no decimal",
         {"export", rom, "--song", "12345", "-o", mid},
         2,
         noSong},
        {"beyond FFFF", {"export", rom, "--song", "&H10000", "-o", mid}, 2, noSong},
        {"0x without digits", {"export", rom, "--song", "0x", "-o", mid}, 2, noSong},
        {"play reads it alike", {"play", rom, "--song", "abc"}, 2, noSong},
        {"render reads it alike", {"render", rom, "--song", "1.5", "-o", wav}, 2, noSong},
        {"export outside the range",
         {"export", rom, "--song", "0003", "-o", mid},
         1,
         outside + "; no file is written."},
        {"play outside the range", {"play", rom, "--song", "3"}, 1, outside + "."},
        {"render outside the range",
         {"render", rom, "--song", "&H3", "-o", wav},
         1,
         outside + "; no file is written.",
         true},
        {"no song header at the table entry",
         {"export", unknown, "--table", "0x100", "--song", "0x20", "-o", mid},
         1,
         "Song &H20 is not in this ROM: its entry of the song table, at &H200, holds no song "
         "header; no file is written."},
        {"play --loops in words",
         {"play", rom, "--loops", "abc"},
         2,
         "--loops: \"abc\" is not a whole number from 0 to 255."},
        {"export --jobs in words",
         {"export", rom, "--all", "--jobs", "0", "-o", mid},
         2,
         "--jobs: \"0\" is not a whole number from 1 to 1024."},
        {"export --jobs not a number",
         {"export", rom, "--all", "--jobs", "many", "-o", mid},
         2,
         "--jobs: \"many\" is not a whole number from 1 to 1024."},
        {"an unknown engine",
         {"export", rom, "--song", "1", "--engine", "nes", "-o", mid},
         2,
         "--engine"},
        {"a port no one has",
         {"play", rom, "--port", "Nowhere Synth"},
         1,
         "No MIDI output port matches \"Nowhere Synth\"."},
        {"--all to standard output", {"export", rom, "--all", "-o", "-"}, 2, "--all"},
        {"export onto the ROM",
         {"export", rom, "--song", "1", "-o", rom},
         1,
         "The output " + rom + " is the ROM " + rom + "; it is not overwritten."},
        {"export onto a link to the ROM",
         {"export", rom, "--song", "1", "-o", link},
         1,
         "The output " + link + " is the ROM " + rom + "; it is not overwritten."},
        {"export onto the map it reads",
         {"export", rom, "--song", "1", "--map", map, "-o", map},
         1,
         "The output " + map + " is the input file " + map + "; it is not overwritten."},
        {"render onto the ROM",
         {"render", rom, "--song", "1", "-o", rom},
         1,
         "The output " + rom + " is the ROM " + rom + "; it is not overwritten.",
         true},
        {"render onto a link to the ROM",
         {"render", rom, "--song", "1", "-o", link},
         1,
         "The output " + link + " is the ROM " + rom + "; it is not overwritten.",
         true},
        // The same argument is refused alike by every subcommand that takes it.
        {"soundfont reads the song alike",
         {"soundfont", rom, "--song", "zz", "-o", sf2},
         2,
         "--song: \"zz\" " + noSong},
        {"soundfont outside the range",
         {"soundfont", rom, "--song", "0x200", "-o", sf2},
         1,
         "Vemmo: Song &H200 is outside this ROM's songs &H0 to &H2; no file is written.\n",
         false,
         true},
        {"export needs a pass",
         {"export", rom, "--song", "1", "--loops", "0", "-o", mid},
         2,
         loopsOfFile("0")},
        {"render needs a pass",
         {"render", rom, "--song", "1", "--loops", "0", "-o", wav},
         2,
         loopsOfFile("0")},
        {"export --loops beyond",
         {"export", rom, "--song", "1", "--loops", "256", "-o", mid},
         2,
         loopsOfFile("256")},
        {"play --loops beyond",
         {"play", rom, "--loops", "256"},
         2,
         "--loops: \"256\" is not a whole number from 0 to 255."},
        {"--fade below", {"render", rom, "--song", "1", "--fade", "-1", "-o", wav}, 2, fade("-1")},
        {"--fade beyond", {"render", rom, "--song", "1", "--fade", "61", "-o", wav}, 2, fade("61")},
        {"--fade far beyond",
         {"render", rom, "--song", "1", "--fade", "1e9", "-o", wav},
         2,
         fade("1e9")},
        {"--fade nan", {"render", rom, "--song", "1", "--fade", "nan", "-o", wav}, 2, fade("nan")},
        {"--fade inf", {"render", rom, "--song", "1", "--fade", "inf", "-o", wav}, 2, fade("inf")},
        {"--fade words", {"render", rom, "--song", "1", "--fade", "4s", "-o", wav}, 2, fade("4s")},
        {"export with a map that is not there",
         {"export", rom, "--song", "1", "--map", missingMap, "-o", mid},
         1,
         "Vemmo: Instrument map " + missingMap +
             ": No such file or directory; no file is written.\n",
         false,
         true},
        {"render with a map that is not there",
         {"render", rom, "--song", "1", "--map", missingMap, "-o", wav},
         1,
         "Vemmo: Instrument map " + missingMap +
             ": No such file or directory; no file is written.\n",
         true,
         true},
        {"play with a map that is not there",
         {"play", rom, "--song", "1", "--map", missingMap},
         1,
         "Vemmo: Instrument map " + missingMap + ": No such file or directory.\n",
         false,
         true},
        {"export --all with a map that is not there",
         {"export", rom, "--all", "--map", missingMap, "-o", mid},
         1,
         "Vemmo: Instrument map " + missingMap +
             ": No such file or directory; no file is written.\n",
         false,
         true},
        {"catalog add into standard output",
         {"catalog", "add", unknown, "--to", "-"},
         2,
         "--to: a data folder, not - (standard output)"},
    };
    // Taken before the loop because several rows name the ROM, its link or the map as output.
    // Comparing afterwards shows that the refusals came before anything was written.
    const std::string romBytes = read(rom);
    const std::string mapBytes = read(map);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips just this row; the rest of the table still runs.
        if (c.render && !haveSoundFont()) {
            continue;
        }
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // Whole comparisons are for messages that must stand alone, with nothing before or after
        // them. The other rows allow more text around the part they look for, such as the usage.
        if (c.whole) {
            EXPECT_EQ(run.err, c.err);
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "") << "nothing but results on standard output";
        // Nothing is cleaned up between rows, because none may create a file. If one does, the
        // rows after it fail here too, so look at the first failure.
        EXPECT_FALSE(std::filesystem::exists(mid));
        EXPECT_FALSE(std::filesystem::exists(wav));
        EXPECT_FALSE(std::filesystem::exists(sf2));
        // A render must not leave its partly written output behind either.
        EXPECT_FALSE(std::filesystem::exists(wav + ".part"));
    }
    EXPECT_EQ(read(rom), romBytes) << "the ROM is never written";
    EXPECT_EQ(read(map), mapBytes);
}

// Each command runs twice, first with a missing ROM and a good data folder, then with a good ROM
// and a missing data folder, so just one thing is wrong at a time.
TEST_F(CommandLine, AMissingRomOrDataFolderIsTheOneThingEverySubcommandSays) {
    const std::string missing = (folder / "missing.gba").string();
    const std::string noData = (folder / "no-data").string();
    // The word ROM is a placeholder that is swapped for a real path in the loop.
    const std::vector<std::vector<std::string>> commands = {
        {"info", "ROM"},
        {"list", "ROM"},
        {"play", "ROM", "--song", "1"},
        {"export", "ROM", "--song", "1", "-o", mid},
        {"export", "ROM", "--all", "-o", (folder / "all").string()},
        {"render", "ROM", "--song", "1", "-o", wav},
        {"soundfont", "ROM", "-o", sf2},
        {"catalog", "add", "ROM"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        if (command[0] == "render" && !haveSoundFont()) {
            continue;
        }
        std::vector<std::string> arguments = command;
        // Only an argument that equals ROM as a whole is replaced, so paths that merely contain
        // those letters are left alone.
        std::replace(arguments.begin(), arguments.end(), std::string("ROM"), missing);
        auto run = cli(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // An exact match: the same words from every subcommand, with no hint of its own added.
        EXPECT_EQ(run.err, "Vemmo: " + missing + ": No such file or directory\n")
            << "the cause alone, no word on ROM headers";
        EXPECT_EQ(run.out, "");

        // A data folder asked for and not there: said once, and nothing done.
        std::replace(arguments.begin(), arguments.end(), missing, rom);
        arguments.insert(arguments.begin(), {"--data", noData});
        // Run directly, since cli() would put the good data folder in front of the missing one.
        run = testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder,
                                          {"VEMMO_MIDI_PORT=no such port"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "Vemmo: The catalogue of supported ROMs could not be read, so no ROM can "
                  "be loaded:\n" +
                      noData + "/vemmo.lst: No such file or directory\n");
        EXPECT_EQ(run.out, "");
        // Checked once after both runs, which covers the two failures together.
        EXPECT_FALSE(std::filesystem::exists(mid));
        EXPECT_FALSE(std::filesystem::exists(wav));
        EXPECT_FALSE(std::filesystem::exists(sf2));
    }
}

// A song out of range, a missing map and a missing ROM: each must be found before play announces
// where it will send its sound.
TEST_F(CommandLine, PlayChecksItsArgumentsBeforeItNamesItsOutput) {
    // The first command is spelled out with its type so that the compiler can tell what the braces
    // of the others stand for.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"play", rom, "--song", "3"},
          {"play", rom, "--song", "1", "--map", (folder / "none.map").string()},
          {"play", (folder / "missing.gba").string()}}) {
        const auto run = cli(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.find("Output:"), std::string::npos) << run.err;
        // One line break means one message: the cause and nothing more.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The forms are compared by what they export: the same song with the same options must give the
// same bytes.
TEST_F(CommandLine, EverySubcommandReadsEveryFormOfTheSameSong) {
    // 0002 as `list` shows it, and the same song in each other form.
    std::string first;
    // The forms differ in prefix, letter case, leading zeros and surrounding spaces. Song 2 has
    // the same value in decimal and hexadecimal, so this loop cannot tell the two bases apart; the
    // 0010 check further down does.
    for (const char* form : {"0002", "&H2", "&h02", "0x2", "0X0002", "2", "002", " 0002 "}) {
        SCOPED_TRACE(form);
        // Without this, a run that wrote nothing could pass on the file of the form before it.
        std::filesystem::remove(mid);
        const auto run = cli({"export", rom, "--song", form, "--loops", "1", "-o", mid});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The first form sets the reference, and the later ones are compared with it.
        if (first.empty()) {
            first = read(mid);
        }
        EXPECT_EQ(read(mid), first);
    }
    // The title joins the game's name from the catalogue with the song's name from the song list.
    EXPECT_NE(read(mid).find("Conventions Game - Two"), std::string::npos)
        << "a song of the second group has its own title";
    // Play reads the same forms, four digits as hexadecimal too.
    auto run = cli({"play", rom, "--song", "0002", "--loops", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both readings would be out of range, so the exit status alone decides nothing. The message
    // does: hexadecimal gives &H10, while decimal 10 would be reported as &HA.
    run = cli({"play", rom, "--song", "0010"});
    EXPECT_EQ(run.exitCode, 1) << "four digits are hexadecimal: song &H10, not song 10";
    EXPECT_NE(run.err.find("Song &H10 is outside"), std::string::npos) << run.err;
}

// With - as the output, the song's bytes go to standard output, so every remark has to go to
// standard error or it would spoil them.
TEST_F(CommandLine, StandardOutputCarriesTheFileAndQuietKeepsStandardErrorEmpty) {
    auto run = cli({"export", rom, "--song", "1", "--loops", "1", "-o", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Wrote to standard output\n");
    // The same export into a file gives the bytes to compare with; song and passes must match the
    // run above.
    ASSERT_EQ(cli({"export", rom, "--song", "1", "--loops", "1", "-o", mid}).exitCode, 0);
    EXPECT_EQ(run.out, read(mid)) << "the file itself, byte for byte";

    // Quiet is given in front of the subcommand here and as -q after it further down, and both
    // places must work.
    run = cli({"--quiet", "export", rom, "--song", "1", "--loops", "1", "-o", "-"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, read(mid));

    run = cli({"export", rom, "--all", "-q", "-o", (folder / "all").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "") << "the summary is news, not an error";
    EXPECT_EQ(run.out, "");

    // Results stay on standard output, quiet or not.
    run = cli({"-q", "list", rom});
    // This listing is a result and so survives -q. Groups count from 1, songs appear in four
    // hexadecimal digits, and song 1 is absent because the song list has no line for it.
    EXPECT_EQ(run.out, "1: First\n  0000: Zero\n2: Second\n  0002: Two\n");
}

// Damage in one record must not hide the games after it, yet it must still show in the message and
// in the exit status.
TEST_F(CommandLine, ARecordAfterADamagedOneIsReadAndTheMessageNamesTheDamagedLine) {
    // Replaces the catalogue from SetUp. BADE stops after its first song number, which makes seven
    // items where CNVE has eight; an empty line separates the two, and reading has to pick up
    // again at CNVE.
    writeDataFile(
        folder, "vemmo.lst",
        crlfLines({"BADE, Broken, sapphire, broken, broken, &H100, 0", "",
                   "CNVE, Conventions Game, sapphire, conv, convmap, &H100, 0, 2", "ENDFILE"}));
    const auto run = cli({"info", rom});
    EXPECT_NE(run.out.find("Name: Conventions Game"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("vemmo.lst, line 1: the record holds 7 items, not 8"), std::string::npos)
        << run.err;
    // The game was found and its details printed, but the status is still 1, so a script can
    // notice the damage.
    EXPECT_EQ(run.exitCode, 1) << "the damaged catalogue was reported";
}

// One ROM is exported under both engine names with everything else the same, so equal files show
// that the names select the same engine.
TEST_F(CommandLine, GbcIsAnotherNameForTheGameBoyEngine) {
    testing_support::GbSongPlan song;
    song.channels = {{{0xD8, 0x01, 0xF0, 0xD4, 0x11, 0xFF}}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    // The catalogue holds no entry for this image, so the commands give both the engine and the
    // song table themselves.
    const std::string gbc = testing_support::writeGbRom(plan, folder / "game.gbc").string();
    const std::string viaGb = (folder / "gb.mid").string();
    // Each pair gives an engine name and its own output, so the second export does not replace the
    // first before they are compared.
    for (const auto& [engine, out] :
         {std::pair<std::string, std::string>{"gb", viaGb}, {"gbc", mid}}) {
        const auto run =
            cli({"export", gbc, "--engine", engine, "--table", "0x100", "--song", "0", "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_EQ(read(mid), read(viaGb));
    // Play takes --table and --engine as export does: an unknown image plays from its table.
    const auto run = cli({"play", gbc, "--engine", "gbc", "--table", "0x100", "--song", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The run must reach its end and say so, which shows that play really started from the given
    // table.
    EXPECT_NE(run.err.find("Stopped"), std::string::npos) << run.err;
}

} // namespace
} // namespace vemmo

// Where the writing commands put their files: never over one of their inputs, by its path or
// through a link to it; through a link to any other file, into the link's target; and with
// `-o -` to standard output, whole, so that sox and FluidSynth read what a pipe carries.
#include "fixtures/cli_runner.h"
#include "fixtures/rom_header_code.h"
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"
#include "util/text_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace vemmo {
namespace {

const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";

// A file that cannot be read gives a text of its own instead of throwing, so a comparison with the
// expected content fails and shows the reason. The call on the left of `value_or` is evaluated
// before its argument, so `error` is already filled in when the fallback text is built.
std::string read(const std::filesystem::path& path) {
    std::string error;
    return readWholeFile(path.string(), error).value_or("(unreadable) " + error);
}

// With no SoundFont named explicitly, only the standard places are searched; an empty path means
// none was found, and the rendering cases are then left out.
bool haveGeneralMidiSoundFont() {
    return !findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty();
}

class OutputFile : public ::testing::Test {
protected:
    // Each test gets its own copies in its own folder, because the commands are deliberately aimed
    // at their inputs and a failure could destroy them. The demo files of the build stay
    // untouched.
    void SetUp() override {
        std::filesystem::copy_file(demoDir + "vemmo-demo.gba", rom);
        // The same cartridge under a code no catalogue lists: `catalog add` takes only such one.
        std::string error;
        auto bytes = readWholeFile(rom, error);
        ASSERT_TRUE(bytes) << error;
        std::vector<std::uint8_t> image(bytes->begin(), bytes->end());
        testing_support::setGbaHeaderCode(image, "ZQXO");
        ASSERT_TRUE(writeWholeFile(unknown, std::string(image.begin(), image.end()), error))
            << error;
    }
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder,
                                           {"VEMMO_MIDI_PORT=no such port"});
    }
    // Runs `command` in a shell with pipefail; its exit status.
    static int shell(const std::string& command) {
        // bash is named because `std::system` runs sh, which need not know pipefail. With pipefail
        // a failure of vemmo-cli is not hidden by a later program in the pipe that succeeds. The
        // command stands in single quotes, so it must not contain any itself.
        const std::string line = "bash -o pipefail -c '" + command + "'";
        const int status = std::system(line.c_str());
        // `std::system` gives a wait status, not the exit code, so the code has to be unpacked; a
        // shell ended by a signal gives -1, which no expected code equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // `folder` has to stay declared before the two paths, since members are initialised in the
    // order of their declaration and both paths are built from it.
    std::filesystem::path folder = testing_support::testTempDir();
    std::string rom = (folder / "game.gba").string();
    std::string unknown = (folder / "unknown.gba").string();
};

TEST_F(OutputFile, EveryWritingCommandRefusesItsInputByPathAndThroughALink) {
    const std::string map = (folder / "game.map").string();
    std::filesystem::copy_file(std::string(VEMMO_BINARY_DIR) + "/bin/data/vemmo_demo_gba.map", map);
    struct Case {
        const char* what;
        // The command with "IN" for the input it would destroy and "OUT" for its output.
        std::vector<std::string> arguments;
        // The input, IN.
        std::string input;
        // For a command that writes into a folder: the name of the file it writes there, which
        // is the input (a copy of it, or a link to it).
        std::string fileInFolder;
        // Rows that leave this out need no SoundFont and run on every machine.
        bool render = false;
    };
    const Case cases[] = {
        {"export", {"export", "IN", "--song", "1", "-o", "OUT"}, rom, ""},
        {"export onto its map",
         {"export", rom, "--song", "1", "--map", "IN", "-o", "OUT"},
         map,
         ""},
        {"export --all",
         {"export", "IN", "--all", "-o", "OUT"},
         rom,
         "0001 - The Grand Parade.mid"},
        {"render", {"render", "IN", "--song", "1", "-o", "OUT"}, rom, "", true},
        {"render onto its map",
         {"render", rom, "--song", "1", "--map", "IN", "-o", "OUT"},
         map,
         "",
         true},
        {"soundfont", {"soundfont", "IN", "-o", "OUT"}, rom, ""},
        {"catalog add --to", {"catalog", "add", "IN", "--to", "OUT"}, unknown, "vemmo.lst"},
    };
    // Each row runs twice, once with the output being the input itself and once with a link to it.
    // A missing SoundFont leaves out only the rendering rows, not the whole test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.render && !haveGeneralMidiSoundFont()) {
            continue;
        }
        for (const bool link : {false, true}) {
            SCOPED_TRACE(link ? "through a link" : "by its path");
            // A folder for each row and way, such as "linked export --all", keeps one run's links
            // and copies from colliding with another's. The names hold spaces, so paths with
            // spaces are tried as well.
            const auto place = folder / ((link ? "linked " : "plain ") + std::string(c.what));
            std::filesystem::create_directories(place);
            // What the command reads, what it is told to write, and the file that would be
            // written.
            std::string input = c.input;
            // In the simplest case, a plain single file, all three stay the same path: the command
            // reads the ROM or map and is told to write onto it.
            std::string named = input;
            std::string written = input;
            if (!c.fileInFolder.empty()) {
                // Here OUT is only the folder; the command forms the file name itself, so the
                // clash shows only in the path put together from both.
                named = place.string();
                written = (place / c.fileInFolder).string();
                if (link) {
                    std::filesystem::create_symlink(input, written);
                } else {
                    // The copy inside the folder becomes the input. For "export --all" the ROM
                    // read is then itself called "0001 - The Grand Parade.mid", the very name the
                    // export of song 1 would take.
                    std::filesystem::copy_file(input, written);
                    input = written;
                }
            } else if (link) {
                // IN stays the real file while OUT is the link, so the two paths differ as text
                // and comparing them alone would not find the clash.
                named = written = (place / "link").string();
                std::filesystem::create_symlink(input, written);
            }
            std::vector<std::string> arguments = c.arguments;
            for (std::string& argument : arguments) {
                // Only an argument that is exactly IN or OUT is replaced; options and the ROM path
                // in the map rows pass unchanged.
                argument = argument == "IN" ? input : argument == "OUT" ? named : argument;
            }
            const std::string before = read(input);
            const auto run = cli(arguments);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            // The message names the file that would be written, not the folder given on the
            // command line. `c.input` is compared because `input` may have been changed to the
            // copy in the folder; it tells the map rows, worded "the input file", from those where
            // the ROM is at stake.
            EXPECT_EQ(run.err, "Vemmo: The output " + written + " is " +
                                   (c.input == map ? "the input file " : "the ROM ") + input +
                                   "; it is not overwritten. Choose another output file.\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(read(input), before) << "the input is left as it was";
            // This checks both ways: a link was not replaced by a regular file, and a plain file
            // did not become a link.
            EXPECT_EQ(std::filesystem::is_symlink(written), link) << "a link stays a link";
        }
    }
}

TEST_F(OutputFile, ALinkToAnotherFileIsWrittenThroughAndStaysALink) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string magic;
        bool render = false;
    };
    const Case cases[] = {
        {"export", {"export", rom, "--song", "5", "--loops", "1", "-o"}, "MThd", false},
        {"render", {"render", rom, "--song", "5", "--loops", "1", "-o"}, "RIFF", true},
        {"soundfont", {"soundfont", rom, "--song", "5", "-o"}, "RIFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.render && !haveGeneralMidiSoundFont()) {
            continue;
        }
        const auto target = folder / (std::string(c.what) + "-target");
        const auto link = folder / (std::string(c.what) + "-link");
        std::string error;
        // The target already holds "old", so finding the format's first four bytes there later
        // proves that its content was replaced.
        ASSERT_TRUE(writeWholeFile(target.string(), "old", error)) << error;
        // The link holds only the file name, for example "export-link" to "export-target", so it
        // has to be resolved against the folder the link stands in.
        std::filesystem::create_symlink(target.filename(), link);
        std::vector<std::string> arguments = c.arguments;
        // Every argument list ends in `-o`, so the path added here becomes its value.
        arguments.push_back(link.string());
        const auto run = cli(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is not replaced by a file";
        EXPECT_EQ(read(target).substr(0, 4), c.magic) << "the link's target holds the file";
        // `rfind` with position 0 tests only the start of the text. The message names the path the
        // user gave, not the target behind it.
        EXPECT_EQ(run.err.rfind("Wrote " + link.string(), 0), 0u) << run.err;
    }
}

TEST_F(OutputFile, StandardOutputCarriesAWholeWavThatSoxReads) {
    if (!haveGeneralMidiSoundFont()) {
        GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
    }
    if (shell("command -v sox >/dev/null") != 0) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    const std::string errors = (folder / "errors.txt").string();
    const std::string copied = (folder / "copied.wav").string();
    // sox refuses a WAV whose header's sizes do not match what follows it.
    EXPECT_EQ(shell(cliPath + " render " + rom + " --song 5 --loops 1 -o - 2>" + errors +
                    " | sox -V1 -t wav - -t wav " + copied),
              0)
        << read(errors);
    EXPECT_EQ(read(errors).rfind("Wrote to standard output (0:", 0), 0u)
        << "the closing line goes to standard error: " << read(errors);
    const std::string direct = (folder / "direct.wav").string();
    ASSERT_EQ(cli({"render", rom, "--song", "5", "--loops", "1", "-o", direct}).exitCode, 0);
    // sox writes a WAV of its own, so only the sizes are compared here; the exact bytes are
    // compared below, without sox in between.
    EXPECT_EQ(read(copied).size(), read(direct).size());
    const auto run = cli({"render", rom, "--song", "5", "--loops", "1", "-o", "-"});
    EXPECT_EQ(run.out, read(direct)) << "the file itself, byte for byte";
    EXPECT_FALSE(std::filesystem::exists(folder / "-")) << "no file named -";
}

TEST_F(OutputFile, StandardOutputCarriesAWholeSoundFontThatFluidSynthLoads) {
    const auto run = cli({"soundfont", rom, "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.rfind("Wrote to standard output: ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "-")) << "no file named -";
    const std::string streamed = (folder / "streamed.sf2").string();
    std::string error;
    ASSERT_TRUE(writeWholeFile(streamed, run.out, error)) << error;
    const std::string direct = (folder / "direct.sf2").string();
    ASSERT_EQ(cli({"soundfont", rom, "-o", direct}).exitCode, 0);
    // Two separate runs must give the same bytes, so the SoundFont may not depend on where it is
    // written.
    EXPECT_EQ(run.out, read(direct));
    // The built-in synthesizer, FluidSynth, renders with it only when it loads it.
    const auto render = cli({"render", rom, "--song", "5", "--loops", "1", "--soundfont", streamed,
                             "-o", (folder / "with.wav").string()});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(read(folder / "with.wav").substr(0, 4), "RIFF");
}

// `head` leaves after 16 bytes, and the command's further writing meets a closed pipe. It has to
// report that and exit with 1; if SIGPIPE ended it, the shell would give 128 + 13 = 141 instead.
TEST_F(OutputFile, AReaderThatGoesAwayFailsTheCommandAndLeavesNoTemporaryFile) {
    const std::string errors = (folder / "errors.txt").string();
    const std::string temporary = (folder / "tmp").string();
    std::filesystem::create_directories(temporary);
    // TMPDIR is set for vemmo-cli alone and names a new, empty folder, so any temporary file left
    // there would show in the last check.
    const int status = shell("TMPDIR=" + temporary + " " + cliPath + " soundfont " + rom +
                             " -o - 2>" + errors + " | head -c 16 >/dev/null");
    EXPECT_EQ(status, 1) << read(errors);
    EXPECT_NE(read(errors).find("The SoundFont could not be written whole: standard output: "),
              std::string::npos)
        << read(errors);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST_F(OutputFile, StandardOutputThatIsTheRomIsRefused) {
    const std::string before = read(rom);
    const std::string errors = (folder / "errors.txt").string();
    // The shell opens the ROM with `>>` because `>` would empty it before the program even
    // started. Appending leaves it whole, so any change found afterwards comes from the command.
    EXPECT_EQ(shell(cliPath + " export " + rom + " --song 1 -o - 2>" + errors + " >>" + rom), 1);
    EXPECT_EQ(read(errors), "Vemmo: Standard output is the ROM " + rom +
                                "; it is not overwritten. Send the output elsewhere.\n");
    EXPECT_EQ(read(rom), before);
}

} // namespace
} // namespace vemmo

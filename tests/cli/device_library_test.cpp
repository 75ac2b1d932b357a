// Which shared libraries vemmo-cli loads: the sound libraries come with the device library, only
// for the commands that make sound, and without that library every other command still works.
#include "cli/play_game_fixture.h"
#include "fixtures/cli_runner.h"
#include "util/text_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vemmo {
namespace {

const std::string cliPath = VEMMO_BINARY_DIR "/bin/vemmo-cli";
const std::string soundCliPath = VEMMO_BINARY_DIR "/bin/vemmo-cli-sound";

// Libraries no command without sound may load: audio, MIDI ports, the window, and our own device
// library that brings them.
const std::vector<std::string> soundLibraries = {
    "libfluidsynth",   "librtmidi",    "libjack",    "libQt6",
    "libasound",       "libpulse",     "libSDL2",    "vemmo-devices",
    "vemmo-soundfont", "libinstpatch", "libsndfile", "libglib-2.0"};

bool loadsAny(const std::set<std::string>& loaded, const std::string& prefix) {
    for (const std::string& name : loaded) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name + " ";
    }
    return text;
}

class LoadedLibraries : public testing_support::PlayGame {
protected:
    // Runs `program` with `arguments` under the dynamic loader's file log and gives the file names
    // of the shared objects it loaded, whether needed at start or opened later.
    std::set<std::string> librariesOf(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment = {}) {
        const std::filesystem::path logFolder = folder / "loader-log";
        std::filesystem::remove_all(logFolder);
        std::filesystem::create_directories(logFolder);
        std::vector<std::string> words = {"LD_DEBUG=files",
                                          "LD_DEBUG_OUTPUT=" + (logFolder / "run").string()};
        words.insert(words.end(), environment.begin(), environment.end());
        words.push_back(program);
        words.insert(words.end(), arguments.begin(), arguments.end());
        run = testing_support::runProgram("/usr/bin/env", words, folder);

        static const std::regex mapped(R"(file=(\S+) \[\d+\];  generating link map)");
        std::set<std::string> loaded;
        for (const auto& log : std::filesystem::directory_iterator(logFolder)) {
            std::ifstream in(log.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line)) {
                if (std::regex_search(line, match, mapped)) {
                    loaded.insert(std::filesystem::path(match[1].str()).filename().string());
                }
            }
        }
        return loaded;
    }

    testing_support::CliRun run;
};

TEST_F(LoadedLibraries, CommandsWithoutSoundLoadNoSoundLibraryAndAtMostTen) {
    const std::string mid = (folder / "song.mid").string();
    const std::string all = (folder / "all").string();
    const std::vector<std::vector<std::string>> commands = {
        {"--version"},
        {"--data", dataFolder, "info", romPath},
        {"--data", dataFolder, "list", romPath},
        {"--data", dataFolder, "export", romPath, "--song", "0", "-o", mid},
        {"--data", dataFolder, "export", romPath, "--all", "-o", all},
        {"--data", dataFolder, "detect", romPath},
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments[arguments.size() > 2 ? 2 : 0]);
        const std::set<std::string> loaded = librariesOf(cliPath, arguments);
        // detect answers 1 when the small test image holds no table it can find.
        ASSERT_LE(run.exitCode, 1) << run.err;
#if VEMMO_CLI_IS_STATIC
        // Linked statically, it loads no shared object at all, and hands nothing on: the sound
        // program would log its C library (as the test of ports and play below shows).
        EXPECT_TRUE(loaded.empty()) << joined(loaded);
#else
        // The log is read right: the C library is always among them.
        ASSERT_TRUE(loadsAny(loaded, "libc.so")) << joined(loaded);
#endif
        for (const std::string& sound : soundLibraries) {
            EXPECT_FALSE(loadsAny(loaded, sound)) << sound << " in " << joined(loaded);
        }
        EXPECT_LE(loaded.size(), 10u) << joined(loaded);
    }
    EXPECT_TRUE(std::filesystem::exists(mid));
    EXPECT_FALSE(std::filesystem::is_empty(all));
}

TEST_F(LoadedLibraries, PortsAndPlayLoadTheDeviceLibraryAndItsSoundLibraries) {
    const std::vector<std::vector<std::string>> commands = {
        {"ports"},
        {"--data", dataFolder, "play", romPath, "--song", "0"},
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments[arguments.size() > 2 ? 2 : 0]);
        // A port that is not there: the default rule plays silently, after loading the devices.
        const std::set<std::string> loaded =
            librariesOf(cliPath, arguments, {"VEMMO_MIDI_PORT=no such port"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const char* library : {"vemmo-devices.so", "libfluidsynth", "librtmidi", "libjack"}) {
            EXPECT_TRUE(loadsAny(loaded, library)) << library << " not in " << joined(loaded);
        }
    }
}

TEST_F(LoadedLibraries, TheSoundFontCommandLoadsTheSoundFontLibraryAndNoSoundDevice) {
    const std::string sf2 = (folder / "game.sf2").string();
    const std::set<std::string> loaded =
        librariesOf(cliPath, {"--data", dataFolder, "soundfont", romPath, "-o", sf2});
    ASSERT_TRUE(loadsAny(loaded, "libc.so")) << joined(loaded);
    EXPECT_TRUE(loadsAny(loaded, "vemmo-soundfont.so")) << joined(loaded);
    for (const char* library : {"vemmo-devices", "libfluidsynth", "librtmidi", "libjack"}) {
        EXPECT_FALSE(loadsAny(loaded, library)) << library << " in " << joined(loaded);
    }
}

// vemmo-cli copied into a folder of its own, with none of our modules beside it.
class AloneInAFolder : public testing_support::PlayGame {
protected:
    // With `withSoundProgram`, the program a statically linked vemmo-cli hands the commands with
    // sound to comes along.
    void copyCli(bool withSoundProgram) {
        std::filesystem::create_directories(folder / "alone");
        lonelyCli = (folder / "alone" / "vemmo-cli").string();
        std::filesystem::copy_file(cliPath, lonelyCli);
        if (VEMMO_CLI_IS_STATIC && withSoundProgram) {
            std::filesystem::copy_file(soundCliPath, folder / "alone" / "vemmo-cli-sound");
        }
    }
    testing_support::CliRun cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", dataFolder});
        return testing_support::runProgram(lonelyCli, arguments, folder);
    }
    // The lonely copy exports song 0 to the same bytes as `program` in the build folder.
    void expectTheSameExportAs(const std::string& program) {
        const std::string alone = (folder / "alone.mid").string();
        const std::string beside = (folder / "beside.mid").string();
        const auto lonely = cli({"export", romPath, "--song", "0", "-o", alone});
        ASSERT_EQ(lonely.exitCode, 0) << lonely.err;
        const auto normal = testing_support::runProgram(
            program, {"--data", dataFolder, "export", romPath, "--song", "0", "-o", beside},
            folder);
        ASSERT_EQ(normal.exitCode, 0) << normal.err;
        std::string error;
        const auto bytes = readWholeFile(alone, error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_GT(bytes->size(), 22u);
        EXPECT_EQ(bytes, readWholeFile(beside, error));
    }

    std::string lonelyCli;
};

class WithoutDeviceLibrary : public AloneInAFolder {
protected:
    void SetUp() override {
        AloneInAFolder::SetUp();
        copyCli(true);
        const std::string missing = (folder / "alone" / "vemmo-devices.so").string();
        cause = "the sound device library could not be loaded (" + missing +
                ": cannot open shared object file: No such file or directory)";
    }

    std::string cause;
};

TEST_F(WithoutDeviceLibrary, PlayRunsSilentlyAndSaysWhyInOneSentence) {
    const auto run = cli({"play", romPath, "--song", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find("Stopped\n")),
              "Output: none\nThere is no sound: " + cause + ".\n");
}

TEST_F(WithoutDeviceLibrary, RenderFailsNamingTheLibraryAndLeavesNoFile) {
    const std::string wav = (folder / "song.wav").string();
    const auto run = cli({"render", romPath, "--song", "0", "-o", wav});
    EXPECT_EQ(run.exitCode, 1);
    if (run.err.find("SoundFont") != std::string::npos) {
        GTEST_SKIP() << "No General MIDI SoundFont is installed: " << run.err;
    }
    EXPECT_EQ(run.err, "Vemmo: Cannot render " + wav + ": " + cause + ".\n");
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(WithoutDeviceLibrary, PortsSaysWhyThereAreNone) {
    const auto run = cli({"ports"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "No MIDI output ports: " + cause + ".\n");
}

TEST_F(WithoutDeviceLibrary, ExportsWriteTheSameFilesAsWithIt) {
    expectTheSameExportAs(cliPath);
}

#if VEMMO_CLI_IS_STATIC
// The statically linked vemmo-cli alone, without the program that makes sound.
class WithoutSoundProgram : public AloneInAFolder {
protected:
    void SetUp() override {
        AloneInAFolder::SetUp();
        copyCli(false);
    }
};

TEST_F(WithoutSoundProgram, CommandsThatNeedItSayWhyInOneSentenceAndExportsStillWork) {
    const std::string why = "vemmo-cli: this command line needs " + (folder / "alone").string() +
                            "/vemmo-cli-sound, which could not be started (No such file or "
                            "directory); export, info, list, detect and catalog work without it.\n";
    const std::string wav = (folder / "song.wav").string();
    const std::string sf2 = (folder / "game.sf2").string();
    const std::vector<std::vector<std::string>> needing = {
        {"play", romPath, "--song", "0"},
        {"render", romPath, "--song", "0", "-o", wav},
        {"ports"},
        {"soundfont", romPath, "-o", sf2},
        {"--help"},
        {"export", "--help"},
        {},
        {"no-such-command", romPath},
    };
    for (const std::vector<std::string>& arguments : needing) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
        const auto run = cli(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, why);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(wav));
    EXPECT_FALSE(std::filesystem::exists(sf2));

    expectTheSameExportAs(soundCliPath);
    for (const char* command : {"info", "list"}) {
        const auto run = cli({command, romPath});
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        EXPECT_NE(run.out, "") << command;
    }
}
#endif

} // namespace
} // namespace vemmo

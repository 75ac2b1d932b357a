// The console's own sound on the command line: a GB song renders through the sound chip by
// default and exports as a VGM file; the choices that an engine lacks are refused as usage
// errors, and nothing is written for them.
#include "fixtures/cli_runner.h"
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "sound/vgm_file.h"
#include "util/text_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace vemmo {
namespace {

const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string demoGbc = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gbc";
const std::string demoGba = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gba";

std::uint32_t read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

class ConsoleSoundCommand : public ::testing::Test {
protected:
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder);
    }
    std::string fileBytes(const std::filesystem::path& path) {
        std::string error;
        const auto bytes = readWholeFile(path.string(), error);
        EXPECT_TRUE(bytes) << error;
        return bytes.value_or("");
    }
    std::filesystem::path folder = testing_support::testTempDir();
};

TEST_F(ConsoleSoundCommand, AGbSongRendersThroughTheSoundChipByDefault) {
    const auto wav = folder / "route.wav";
    // Route Zero, one pass of its 16-bar loop at 126 beats a minute: about 30.5 s.
    const auto run = cli({"render", demoGbc, "--song", "0", "--loops", "1", "-o", wav.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Wrote " + wav.string() +
                           " (0:31, 44.1 kHz stereo, 16 bit, the console's own sound)\n");
    const std::string bytes = fileBytes(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(read32(bytes, 24), 44100u);
    const double seconds = static_cast<double>(bytes.size() - 44) / (44100 * 4);
    EXPECT_NEAR(seconds, 30.5, 0.5);

    // To standard output the same bytes go out whole.
    const auto piped = cli({"render", demoGbc, "--song", "0", "--loops", "1", "-o", "-"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, bytes);
}

TEST_F(ConsoleSoundCommand, AGbaSongRendersThroughTheConsolesMixerConvertedTo44100Hz) {
    const auto wav = folder / "parade.wav";
    const auto smooth = folder / "parade-smooth.wav";
    const auto run = cli({"render", demoGba, "--song", "1", "--loops", "1", "-o", wav.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("the console's own sound)"), std::string::npos) << run.err;
    const auto soft = cli({"render", demoGba, "--song", "1", "--loops", "1", "--sound",
                           "console-smooth", "-o", smooth.string()});
    ASSERT_EQ(soft.exitCode, 0) << soft.err;
    EXPECT_NE(soft.err.find("the console's own sound, smooth)"), std::string::npos) << soft.err;
    const std::string bytes = fileBytes(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(read32(bytes, 24), 44100u);
    // The Grand Parade's pass, as the General MIDI render has it: about 18.4 s.
    EXPECT_NEAR(static_cast<double>(bytes.size() - 44) / (44100 * 4), 18.4, 0.6);
    // Not silent, not clipped.
    int peak = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 3000);
    EXPECT_LT(peak, 32767);
}

TEST_F(ConsoleSoundCommand, ChoicesAnEngineLacksAreUsageErrorsThatWriteNothing) {
    const auto wav = folder / "song.wav";
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    const Case cases[] = {
        {{"render", demoGbc, "--song", "0", "--sound", "console", "--soundfont", "x.sf2", "-o",
          wav.string()},
         "--soundfont"},
        {{"render", demoGbc, "--song", "0", "--sound", "loud", "-o", wav.string()}, "--sound"},
        {{"export", demoGba, "--song", "0", "--format", "vgm", "-o", (folder / "a.vgm").string()},
         "GB songs only"},
        {{"export", demoGbc, "--all", "--format", "vgm", "-o", folder.string()}, "--song"},
    };
    for (const Case& c : cases) {
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(wav));
        EXPECT_FALSE(std::filesystem::exists(folder / "a.vgm"));
    }
}

TEST_F(ConsoleSoundCommand, AVgmExportHoldsTheSongsWritesItsLoopAndItsTitles) {
    const auto vgm = folder / "route.vgm";
    const auto run = cli({"export", demoGbc, "--song", "0", "--format", "vgm", "-o", vgm.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Wrote " + vgm.string() + " (VGM, "), std::string::npos) << run.err;
    const std::string bytes = fileBytes(vgm);
    ASSERT_GT(bytes.size(), 0x100u);
    EXPECT_EQ(bytes.substr(0, 4), "Vgm ");
    EXPECT_EQ(read32(bytes, 0x08), vgmVersion);
    EXPECT_EQ(read32(bytes, 0x80), 4194304u);
    EXPECT_EQ(read32(bytes, 0x04) + 4, bytes.size());
    // A looping song: at the default limit of 2 the file holds the intro and two passes, and
    // the loop a player repeats is the last pass: 16 bars at 126 beats a minute.
    const std::uint32_t total = read32(bytes, 0x18);
    const std::uint32_t loop = read32(bytes, 0x20);
    EXPECT_NE(read32(bytes, 0x1C), 0u);
    EXPECT_NEAR(loop / 44100.0, 64 * 60.0 / 126, 0.2);
    EXPECT_GE(total, 2 * loop);
    // The first command after the header: the sound initialisation's NR50 = 0.
    EXPECT_EQ(bytes.substr(0x100, 3), std::string("\xB3\x14\x00", 3));
    // The GD3 tag names the song and the game, in UTF-16.
    const auto utf16 = [](const std::string& text) {
        std::string wide;
        for (const char c : text) {
            wide.push_back(c);
            wide.push_back('\0');
        }
        return wide;
    };
    EXPECT_NE(bytes.find(utf16("Route Zero")), std::string::npos);
    EXPECT_NE(bytes.find(utf16("Vemmo Demo Cartridge (GBC)")), std::string::npos);

    // The same file through standard output.
    const auto piped = cli({"export", demoGbc, "--song", "0", "--format", "vgm", "-o", "-"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, bytes);
}

TEST_F(ConsoleSoundCommand, StereoHonoursThePanningCommandsThatMonoIgnores) {
    // The large game's second square pans left in every music song.
    testing_support::writeLargeGames(folder / "large");
    const std::string rom = (folder / "large" / "large.gbc").string();
    const std::string data = (folder / "large" / "data").string();
    const auto nr51Values = [&](bool stereo) {
        std::vector<std::string> arguments = {"--data",   data,  "export",  rom, "--song", "5",
                                              "--format", "vgm", "--loops", "1", "-o",     "-"};
        if (stereo) {
            arguments.push_back("--stereo");
        }
        const auto run = cli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::set<int> values;
        const std::string& bytes = run.out;
        for (std::size_t at = 0x100; at + 2 < bytes.size();) {
            const auto command = static_cast<unsigned char>(bytes[at]);
            if (command == 0xB3) {
                if (bytes[at + 1] == 0x15) {
                    values.insert(static_cast<unsigned char>(bytes[at + 2]));
                }
                at += 3;
            } else if (command == 0x61) {
                at += 3;
            } else if (command == 0x62 || command == 0x63 || (command & 0xF0) == 0x70) {
                at += 1;
            } else {
                break;
            }
        }
        return values;
    };
    const std::set<int> mono = nr51Values(false);
    const std::set<int> stereo = nr51Values(true);
    EXPECT_TRUE(mono.count(0xFF)) << "every channel on both sides";
    EXPECT_FALSE(mono.count(0xFD));
    EXPECT_TRUE(stereo.count(0xFD)) << "the second square's right-side bit cleared";
}

} // namespace
} // namespace vemmo

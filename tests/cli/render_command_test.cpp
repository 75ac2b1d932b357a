/*
 * Runs the built vemmo-cli to render demo songs into WAV files and judges the results from their
 * bytes: header, length and loudness. The lengths follow from the file size, as the sound is
 * 16-bit stereo at 44.1 kHz after a header of 44 bytes. The last test checks that failed runs name
 * their cause and leave no output file. All tests share one fixture and are skipped where no
 * General MIDI SoundFont is installed.
 */
#include "fixtures/cli_runner.h"
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"
#include "util/text_file.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";

class CliRender : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so the tests need no check
        // of their own.
        if (findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty()) {
            GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
        }
    }
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder);
    }
    std::filesystem::path folder = testing_support::testTempDir();
    std::string wav = (folder / "song.wav").string();
};

TEST_F(CliRender, ADemoSongFoundByTheCatalogueBecomesAWavOfItsLength) {
    // Item Found: two bars at 120 quarter notes a minute, four seconds, and no loop; through the
    // built-in synthesizer.
    const auto run =
        cli({"render", demoDir + "vemmo-demo.gbc", "--song", "3", "--sound", "gm", "-o", wav});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Wrote " + wav + " (0:04, 44.1 kHz stereo, 16 bit)\n")
        << "no terminal, no progress line; the export's boxes stay unseen";
    EXPECT_EQ(run.out, "") << "standard output carries results only";

    std::string error;
    const auto bytes = readWholeFile(wav, error);
    ASSERT_TRUE(bytes) << error;
    // Makes sure that there is sound after the header, and that the subtraction below cannot wrap
    // round, the size being unsigned.
    ASSERT_GT(bytes->size(), 44u);
    EXPECT_EQ(bytes->substr(0, 4), "RIFF");
    EXPECT_EQ(bytes->substr(8, 8), "WAVEfmt ");
    // One second takes 44100 frames of 4 bytes, two for each side. A file of 705644 bytes holds
    // 705600 bytes of sound, which is 4.0 seconds.
    const double seconds = static_cast<double>(bytes->size() - 44) / (44100 * 4);
    EXPECT_GE(seconds, 4.0);
    // Four seconds of music, up to 3 seconds of ring and a tenth to spare.
    EXPECT_LE(seconds, 7.1);
    int peak = 0;
    for (std::size_t at = 44; at + 1 < bytes->size(); at += 2) {
        // Samples are stored low byte first. The casts to unsigned char keep a byte of 0x80 or
        // more from being extended with its sign: 0x18, 0xFC gives 0xFC18, which is -1000.
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>((*bytes)[at]) |
                                      (static_cast<unsigned char>((*bytes)[at + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // A file of the right length could still be silent; this peak shows that notes were heard.
    EXPECT_GT(peak, 2000);
}

TEST_F(CliRender, AFadePlaysTheLoopOnAfterTheLastPassAndFadesItOut) {
    // Route Zero loops; without a fade its render ends with the first pass and its ring.
    const auto plain =
        cli({"render", demoDir + "vemmo-demo.gbc", "--song", "0", "--loops", "1", "-o", wav});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    std::string error;
    const auto plainBytes = readWholeFile(wav, error);
    ASSERT_TRUE(plainBytes) << error;
    const std::string faded = (folder / "faded.wav").string();
    const auto run = cli({"render", demoDir + "vemmo-demo.gbc", "--song", "0", "--loops", "1",
                          "--fade", "4", "-o", faded});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto bytes = readWholeFile(faded, error);
    ASSERT_TRUE(bytes) << error;
    const double plainSeconds = static_cast<double>(plainBytes->size() - 44) / (44100 * 4);
    const double seconds = static_cast<double>(bytes->size() - 44) / (44100 * 4);
    // The pass ends at most 3 s of ring before the plain render's end; the fade adds 4 s to it.
    EXPECT_GT(seconds, plainSeconds + 1.0);
    // If the pass ends at 10 s, the plain render ends by 13 s at the latest and the faded one at
    // 14 s. The gain is thus between 1 and 4 seconds, with a tenth allowed above.
    EXPECT_LT(seconds, plainSeconds + 4.1);
    int lastPeak = 0;
    // 4410 frames of 4 bytes are the last tenth of a second. Starting a whole number of frames
    // before the end keeps the byte pairs aligned.
    for (std::size_t at = bytes->size() - 4410 * 4; at + 1 < bytes->size(); at += 2) {
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>((*bytes)[at]) |
                                      (static_cast<unsigned char>((*bytes)[at + 1]) << 8));
        lastPeak = std::max(lastPeak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_LT(lastPeak, 400) << "the last tenth of a second has faded away";
}

TEST_F(CliRender, ATableOnTheCommandLineNeedsNoCatalogue) {
    const auto run = cli({"render", demoDir + "vemmo-demo.gba", "--table", "0x100", "--song", "5",
                          "--loops", "1", "-o", wav});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(wav));
}

TEST_F(CliRender, FailuresSayWhyAndLeaveNoFile) {
    const std::string unknown = (folder / "unknown.gba").string();
    std::string error;
    // 256 bytes reach past the header's game code at 0xAC, which therefore reads "ZZZZ".
    ASSERT_TRUE(writeWholeFile(unknown, std::string(256, 'Z'), error)) << error;
    auto run = cli({"render", unknown, "--song", "0", "-o", wav});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is unsupported by this version of Vemmo"), std::string::npos)
        << run.err;

    // The folder does not exist, so the file cannot be created, and the message has to name the
    // full path.
    const std::string nowhere = (folder / "no-folder" / "song.wav").string();
    run = cli({"render", demoDir + "vemmo-demo.gbc", "--song", "3", "-o", nowhere});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(nowhere), std::string::npos) << run.err;

    run = cli({"render", demoDir + "vemmo-demo.gbc", "--song", "3", "--soundfont",
               (folder / "none.sf2").string(), "-o", wav});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("none.sf2"), std::string::npos) << run.err;
    // Covers both failed runs that were told to write `wav`: the unsupported ROM and the missing
    // SoundFont.
    EXPECT_FALSE(std::filesystem::exists(wav));
}

} // namespace
} // namespace vemmo

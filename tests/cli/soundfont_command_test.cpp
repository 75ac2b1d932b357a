/*
 * Runs the command-line program's soundfont command on the demo cartridges and checks its exit
 * status, its messages and the file it leaves. Both tests start the program through the fixture's
 * cli() and build their output paths from the fixture's folder member. One test covers a bank that
 * is written, the other covers refusals and a path that cannot be written.
 */
#include "fixtures/cli_runner.h"
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";

class CliSoundFont : public ::testing::Test {
protected:
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder);
    }
    std::filesystem::path folder = testing_support::testTempDir();
    // Must stay declared after folder: members are initialised in declaration order and this path
    // is built from it.
    std::string sf2 = (folder / "game.sf2").string();
};

TEST_F(CliSoundFont, TheDemoCartridgesInstrumentsBecomeOneBank) {
    const auto run = cli({"soundfont", demoDir + "vemmo-demo.gba", "-o", sf2});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Wrote " + sf2 + ": 33 presets in 1 bank, 29 instruments, 9 samples\n");
    EXPECT_EQ(run.out, "") << "standard output carries results only";
    std::string error;
    const auto bytes = readWholeFile(sf2, error);
    ASSERT_TRUE(bytes) << error;
    // A RIFF file starts with a four-byte tag, a four-byte size and a four-byte form type, so the
    // check skips bytes 4 to 7.
    EXPECT_EQ(bytes->substr(0, 4), "RIFF");
    EXPECT_EQ(bytes->substr(8, 4), "sfbk");

    // One song's table is the same one.
    const auto one = cli({"soundfont", demoDir + "vemmo-demo.gba", "--song", "3", "-o", sf2});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    // The message holds the path and the counts, so equal text means equal counts for song 3 alone
    // and for the whole game.
    EXPECT_EQ(one.err, run.err);
}

TEST_F(CliSoundFont, RefusalsSayWhyAndLeaveNoFile) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"soundfont", demoDir + "vemmo-demo.gbc", "-o", sf2},
         1,
         "Vemmo: Game instruments for GB cartridges: the GB engine does not have them yet.\n"},
        {{"soundfont", demoDir + "vemmo-demo.gba", "--song", "0x40", "-o", sf2},
         1,
         "Vemmo: Song &H40 is outside this ROM's songs &H0 to &H5; no file is written.\n"},
    };
    for (const Case& c : cases) {
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.message);
        // The cases share one path, so a file left by the first would fail the second too.
        EXPECT_FALSE(std::filesystem::exists(sf2));
    }
    // A file that cannot be written is named.
    const std::string nowhere = (folder / "missing" / "game.sf2").string();
    // The folder "missing" is not created here, so the output has no parent folder to go into.
    const auto run = cli({"soundfont", demoDir + "vemmo-demo.gba", "-o", nowhere});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(nowhere), std::string::npos) << run.err;
}

} // namespace
} // namespace vemmo

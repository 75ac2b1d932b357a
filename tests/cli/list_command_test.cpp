/*
 * Runs the list command against the fixture's data folder and compares its whole output: the
 * groups and songs of a supported ROM, or the refusal with nothing on standard output.
 */
#include "cli/game_data_fixture.h"

namespace vemmo {
namespace {

// What Load ROM says it looked for in an image of zeros, after "ROM Unsupported".
const std::string unsupportedSearch =
    "No song table was found in the image either. Neither cartridge header is valid; looked for a "
    "GBA song table (engine sapphire: 8-byte entries pointing to song headers) and for a GB song "
    "table (engine pkmngbc: 3-byte banked pointers to song headers).\n";

using List = testing_support::GameDataFolder;

TEST_F(List, ListsEveryGroupAndItsSongsInTheSelectorsTexts) {
    const auto run = cli({"--data", dataFolder, "list", rom("ruby.gba", "AXVE")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Songs keep the order of the list, not of their numbers, so 015E stands before 0001. A group
    // without songs still gets its heading and its number.
    EXPECT_EQ(run.out, "1: Overworld\n"
                       "  015E: Battle\n"
                       "  0001: Littleroot Town\n"
                       "2: Empty\n"
                       "3: Jingles\n"
                       "  0020: Fanfare\n");
}

TEST_F(List, FailsOnARefusedRomOrAMissingSongList) {
    auto run = cli({"--data", dataFolder, "list", rom("zzzz.gba", "ZZZZ")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "ROM Unsupported [ZZZZ]: This ROM [ZZZZ] is unsupported by this version of Vemmo.\n" +
                  unsupportedSearch);

    // The data folder is given with a trailing slash here, yet the message below must show a
    // single slash before nolist.lst.
    run = cli({"--data", dataFolder + "/", "list", rom("nolist.gba", "NOLE")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Vemmo: The song list could not be read:\n" + dataFolder +
                           "/nolist.lst: No such file or directory\n");
}

} // namespace
} // namespace vemmo

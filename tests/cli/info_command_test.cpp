/*
 * Runs the info subcommand against ROM files and a data folder supplied by the fixture, and
 * compares exit code, standard output and standard error as separate results. One test covers a
 * supported ROM, the next three cover refusals and unreadable input, and the last leaves out the
 * data option to reach the default folder. Texts are compared whole wherever the fixture's own
 * catalogue decides them.
 */
#include "cli/game_data_fixture.h"

namespace vemmo {
namespace {

// What Load ROM says it looked for in an image of zeros, after "ROM Unsupported".
const std::string unsupportedSearch =
    "No song table was found in the image either. Neither cartridge header is valid; looked for a "
    "GBA song table (engine sapphire: 8-byte entries pointing to song headers) and for a GB song "
    "table (engine pkmngbc: 3-byte banked pointers to song headers).\n";

using Info = testing_support::GameDataFolder;

TEST_F(Info, ASupportedRomShowsItsCodeAndEntry) {
    const auto run = cli({"--data", dataFolder, "info", rom("ruby.gba", "AXVE")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Code: AXVE\n"
                       "Entry: 1 (AXVE)\n"
                       "Name: Ruby, Test\n"
                       "Engine: sapphire (GBA)\n"
                       "Song table: &H45548C\n"
                       "Songs: &H1 to &H1C3\n"
                       "Song list: " +
                           dataFolder + "/ruby.lst\n" + "Instrument map: " + dataFolder +
                           "/rubymap.map\n");
}

// Standard output holds what was learned before the refusal: an uncatalogued code yields its Code
// line alone, while a catalogued but refused game also gets its entry, name and engine. The reason
// goes to standard error.
TEST_F(Info, RefusedRomsFailWithTheWordsOfTheMessageBoxes) {
    struct Case {
        std::string file;
        std::string code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"zzzz.gba", "ZZZZ", "Code: ZZZZ\n",
         "ROM Unsupported [ZZZZ]: This ROM [ZZZZ] is unsupported by this version of Vemmo.\n" +
             unsupportedSearch},
        {"bad.gba", "BADE", "Code: BADE\nEntry: 2 (BADE)\nName: Bad Game\nEngine: error\n",
         "Bad Game [BADE]: This ROM does not work yet\n"},
        // The catalogue's wildcard byte 0xFF is "ÿ" in its code page, shown in UTF-8.
        {"wild.gba", "CXXE", "Code: CXXE\nEntry: 3 (CXX\xC3\xBF)\nName: Wild\nEngine: m4a\n",
         "Vemmo: The music engine used by this ROM [CXX\xC3\xBF] is unsupported by Vemmo at this "
         "time.\n"},
    };
    for (const Case& c : cases) {
        // The global option may also follow the subcommand.
        const auto run = cli({"info", rom(c.file, c.code), "--data", dataFolder});
        EXPECT_NE(run.exitCode, 0) << c.file;
        EXPECT_EQ(run.out, c.out) << c.file;
        EXPECT_EQ(run.err, c.err) << c.file;
    }
}

TEST_F(Info, AnInvalidRomSaysSoAndNamesTheFile) {
    // One byte below the 176 that the message asks for. In a GBA header the four code letters
    // occupy offsets 172 to 175, so a file of 175 bytes lacks the last letter.
    const std::string path = rom("short.gba", "AXVE", 175);
    const auto run = cli({"--data", dataFolder, "info", path});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Invalid ROM: Could not read ROM header. This is not a valid ROM.\n" + path +
                           ": 175 bytes, shorter than the 176 bytes of a ROM header\n");
}

TEST_F(Info, ADataFolderWithoutACatalogueIsTheOneThingSaid) {
    // The folder is only named here, not created, which is why the expected message ends in the
    // system's words for a missing file.
    const std::string empty = (folder / "nothing").string();
    const auto run = cli({"--data", empty, "info", rom("ruby.gba", "AXVE")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Vemmo: The catalogue of supported ROMs could not be read, so no ROM can be "
                       "loaded:\n" +
                           empty + "/vemmo.lst: No such file or directory\n");
    // The same ROM prints its code in the first test, so an empty output shows that the
    // catalogue's failure comes before anything is reported.
    EXPECT_EQ(run.out, "") << "nothing of the ROM after that";
}

TEST_F(Info, WithoutDataTheFolderBesideTheProgramIsRead) {
    // The build copies the shipped data folder there; whatever it lists, ZZZZ is no game.
    const auto run = cli({"info", rom("zzzz.gba", "ZZZZ")});
    EXPECT_NE(run.exitCode, 0);
    // Searches for one sentence instead of comparing the whole text, because the other tests' data
    // folder is not in use here.
    EXPECT_NE(run.err.find("This ROM [ZZZZ] is unsupported by this version of Vemmo."),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace vemmo

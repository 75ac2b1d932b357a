// catalog list and catalog remove on the user's catalogue and on a folder made with --to: an
// addition is undone with the files it made, a file another entry names and the shipped data
// folder are never touched, and a --to folder read with --data still holds the stock games.
#include "fixtures/cli_runner.h"
#include "fixtures/large_games.h"
#include "fixtures/rom_header_code.h"
#include "fixtures/temp_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vemmo {
namespace {

// These paths are built from the build folder the compiler is given, so the tests run the program
// and demo found there. shippedData ends in a slash because file names are appended to it as plain
// strings.
const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string shippedData = std::string(VEMMO_BINARY_DIR) + "/bin/data/";
const std::string demoGba = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gba";

// Binary mode keeps the CRLF line ends, which the byte comparisons below depend on. A path that
// cannot be opened reads as an empty string, so compare against text or a snapshot known to have
// content.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An output stream makes no folders, so the parents are created first; the user's folder does not
// exist until something is written there. An existing file is replaced whole. The temporary stream
// closes at the end of the statement, so the content is on disk before the program is run.
void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class CatalogUpkeep : public ::testing::Test {
protected:
    // XDG_DATA_HOME points into the test's own folder, so the user's catalogue is read and written
    // there and not in the home folder of whoever runs the tests.
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder,
                                           {"XDG_DATA_HOME=" + userData.string()});
    }
    // The GBA demo cartridge under a code no catalogue lists, its header check mended.
    std::string demoWithCode(const std::string& code) {
        // The demo is read into memory and only the copy is changed, so the cartridge in the build
        // folder stays as built for the other tests.
        std::ifstream in(demoGba, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        testing_support::setGbaHeaderCode(bytes, code);
        // The code is also the file name, so two codes give two ROMs side by side, while a
        // repeated code would replace the earlier one.
        const auto path = folder / (code + ".gba");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // The order of these three members matters: each is initialised from the one before it. The
    // closing slash of own lets file names be appended directly, both for paths and for the exact
    // messages the tests expect.
    std::filesystem::path folder = testing_support::testTempDir();
    std::filesystem::path userData = folder / "user";
    std::string own = (userData / "vemmo").string() + "/";
};

// Two additions are made, and the catalogue's bytes after the first serve as the reference for
// what removing the second must give back.
TEST_F(CatalogUpkeep, RemoveUndoesAnAdditionAndListShowsTheEntriesWithTheirFiles) {
    // With no catalogue yet, listing counts as success: standard output stays empty and the notice
    // goes to standard error.
    auto run = cli({"catalog", "list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, own + "vemmo.lst does not exist yet: catalog add makes it.\n");

    const std::string first = demoWithCode("ZQXJ");
    const std::string second = demoWithCode("ZQXK");
    ASSERT_EQ(cli({"catalog", "add", first, "--name", "First"}).exitCode, 0);
    // Taken between the two additions, so it holds the ZQXJ record without the ZQXK one.
    const std::string withFirst = fileBytes(own + "vemmo.lst");
    ASSERT_EQ(cli({"catalog", "add", second, "--name", "Second"}).exitCode, 0);
    // Deleting the map by hand sets up two checks: the listing must mark it as missing, and the
    // removal must cope without it.
    std::filesystem::remove(own + "zqxk.map");

    run = cli({"catalog", "list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The whole text is compared, so order and line numbers count too. The files an addition makes
    // carry the code in lower case: ZQXJ gives zqxj.lst and zqxj.map.
    EXPECT_EQ(run.out, "[ZQXJ] First\n  Catalogue: " + own +
                           "vemmo.lst, line 1\n  Engine: sapphire, song table &H100, songs 0 to "
                           "5\n  Song list: " +
                           own + "zqxj.lst\n  Instrument map: " + own +
                           "zqxj.map\n[ZQXK] Second\n  Catalogue: " + own +
                           "vemmo.lst, line 2\n  Engine: sapphire, song table &H100, songs 0 to "
                           "5\n  Song list: " +
                           own + "zqxk.lst\n  Instrument map: " + own + "zqxk.map (missing)\n");

    run = cli({"catalog", "remove", "ZQXK"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Only the song list is reported as removed, because zqxk.map was already deleted above.
    EXPECT_EQ(run.err, "Removed [ZQXK] Second from " + own + "vemmo.lst, line 2\nRemoved " + own +
                           "zqxk.lst\n");
    EXPECT_EQ(fileBytes(own + "vemmo.lst"), withFirst) << "the lines around it as they were";
    EXPECT_FALSE(std::filesystem::exists(own + "zqxk.lst"));
    EXPECT_TRUE(std::filesystem::exists(own + "zqxj.lst"));
    // The ROM itself still opens after its entry is gone; its songs are then found by detection,
    // not through the catalogue.
    EXPECT_NE(cli({"info", second}).out.find("(found automatically)"), std::string::npos)
        << "uncatalogued again";
    EXPECT_NE(cli({"info", first}).out.find("Name: First"), std::string::npos);

    // Gone once, it is not there to remove again; nothing changes.
    run = cli({"catalog", "remove", "ZQXK"});
    // Unlike listing an absent catalogue, removing an entry that is not there is a failure.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, own + "vemmo.lst lists no game with the code [ZQXK]; nothing is removed.\n");
    EXPECT_EQ(fileBytes(own + "vemmo.lst"), withFirst);
}

// The two removals run in sequence on the same folder: the first leaves a file behind because of
// the second entry, and the second then frees it.
TEST_F(CatalogUpkeep, AFileAnotherEntryNamesAndTheShippedFolderAreNeverRemoved) {
    // Two games of the user's share a song list; the data folder's own game names B's map.
    const auto data = folder / "data";
    // This folder gets a catalogue only. The bmap.map that DDDD names exists just in the user's
    // folder, yet that name alone must be enough to keep it.
    writeFile(data / "vemmo.lst", "DDDD, Data game, sapphire, dlist, bmap, &H100, 0, 1\r\n"
                                  "ENDFILE\r\n");
    // A record holds eight items: code, name, engine, song list, instrument map, song table, first
    // song and last song. The list and map stand without extensions, so shared means shared.lst
    // and amap means amap.map.
    writeFile(own + "vemmo.lst", "AAAA, A, sapphire, shared, amap, &H100, 0, 1\r\n"
                                 "BBBB, B, sapphire, shared, bmap, &H100, 0, 1\r\n"
                                 "ENDFILE\r\n");
    // The files have to exist beforehand, or the checks on what was removed and what was kept
    // would prove nothing.
    for (const char* name : {"shared.lst", "amap.map", "bmap.map"}) {
        writeFile(own + name, "ENDFILE\r\n");
    }
    // AAAA names shared.lst and amap.map. Nobody else names the map, so it goes; BBBB still names
    // the list, so it stays and the message says which entry holds it.
    auto run = cli({"--data", data.string(), "catalog", "remove", "AAAA"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Removed [AAAA] A from " + own + "vemmo.lst, line 1\nRemoved " + own +
                           "amap.map\nKept " + own +
                           "shared.lst (the entry [BBBB] \"B\" names it too)\n");
    EXPECT_TRUE(std::filesystem::exists(own + "shared.lst"));
    // BBBB is now the last entry in the user's catalogue to name shared.lst, so the list goes this
    // time. The entry DDDD is seen only because --data is passed again.
    run = cli({"--data", data.string(), "catalog", "remove", "BBBB"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(own + "shared.lst")) << "no other entry names it now";
    EXPECT_TRUE(std::filesystem::exists(own + "bmap.map")) << "the data folder's game names it";
    // With both records gone the end mark remains, so the result is still a complete, empty
    // catalogue.
    EXPECT_EQ(fileBytes(own + "vemmo.lst"), "ENDFILE\r\n");

    // The data folder that comes with the program is not the user's to change.
    const std::string shipped = fileBytes(shippedData + "vemmo.lst");
    // Here --in points straight at the shipped folder, with a code that its catalogue does hold,
    // so the refusal is due to the folder and not to an unknown code.
    run = cli({"catalog", "remove", "VMDA", "--in", shippedData});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is the data folder that comes with the program"), std::string::npos)
        << run.err;
    EXPECT_EQ(fileBytes(shippedData + "vemmo.lst"), shipped);
    EXPECT_TRUE(std::filesystem::exists(shippedData + "vemmo_demo_gba.lst"));
}

// Each case asks to remove AAAA, whose own record is complete; what blocks the rewrite is the
// state of the text around it.
TEST_F(CatalogUpkeep, ACatalogueThatCannotBeRewrittenSafelyIsLeftAsItIsWithFileAndLine) {
    struct Case {
        const char* what;
        std::string catalogue;
        std::string error;
    };
    const Case cases[] = {
        {"damaged before its end", "AAAA, A, sapphire, a, a, &H100, 0, 1\r\nBBBB, B, sapphire\r\n",
         own + "vemmo.lst, line 2: the file ends in the middle of the record that begins on "
               "line 2. Nothing is removed.\n"},
        {"two records on one line",
         "AAAA, A, sapphire, a, a, &H100, 0, 1, BBBB, B, sapphire, b, b, &H100, 0, 1\r\n"
         "ENDFILE\r\n",
         own + "vemmo.lst, line 1: the record of [AAAA] shares its line with another record; "
               "split them onto lines of their own. Nothing is removed.\n"},
    };
    for (const Case& c : cases) {
        // Both files are written afresh for each case, so no case depends on what the one before
        // it left. a.lst is the file a successful removal would delete, which makes its survival
        // meaningful.
        writeFile(own + "vemmo.lst", c.catalogue);
        writeFile(own + "a.lst", "ENDFILE\r\n");
        const auto run = cli({"catalog", "remove", "AAAA"});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        // A damaged catalogue of the user's is also reported as the program reads it.
        EXPECT_TRUE(run.err.ends_with(c.error)) << c.what << "\n" << run.err;
        EXPECT_EQ(fileBytes(own + "vemmo.lst"), c.catalogue) << c.what;
        EXPECT_TRUE(std::filesystem::exists(own + "a.lst")) << c.what;
    }
    // With the catalogue itself gone, the command must still fail and name the path it looked for.
    std::filesystem::remove(own + "vemmo.lst");
    const auto run = cli({"catalog", "remove", "AAAA"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(own + "vemmo.lst"), std::string::npos) << run.err;
}

// One folder is taken through its whole life: made by an addition, read through --data, added to
// again, listed, and relieved of a stock game.
TEST_F(CatalogUpkeep, AFolderMadeWithToHoldsTheStockGamesWhenReadWithData) {
    const auto mine = folder / "mine";
    const std::string added = demoWithCode("ZQXJ");
    auto run = cli({"catalog", "add", added, "--to", mine.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The count fits the two stock games looked for below, VMDA and VMDC, with a song list and a
    // map each.
    EXPECT_NE(run.err.find("The new catalogue starts with the games of " + shippedData +
                           "vemmo.lst and their 4 song lists and maps"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(userData / "vemmo")) << "the user's folder is untouched";

    // The stock games and the new one, read through --data alone.
    const std::vector<std::string> data = {"--data", mine.string()};
    // The option goes in front of the subcommand. The arguments are taken by value, so the
    // insertion changes only the lambda's own copy.
    const auto withData = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), data.begin(), data.end());
        return cli(arguments);
    };
    // The listing through the new folder must equal the one from the default data, which shows
    // that the song lists were copied along with the records.
    EXPECT_EQ(withData({"list", demoGba}).out, cli({"list", demoGba}).out);
    run = withData({"info", demoGba});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Name: Vemmo Demo Cartridge (GBA)"), std::string::npos) << run.out;
    // The path shows that the map in use is the copy in this folder and not the shipped one.
    EXPECT_NE(run.out.find((mine / "vemmo_demo_gba.map").string()), std::string::npos) << run.out;
    run = withData({"info", added});
    // The new record follows the two stock ones, hence entry 3.
    EXPECT_NE(run.out.find("Entry: 3 (ZQXJ)"), std::string::npos) << run.out;

    // A second addition goes into that catalogue as it stands.
    ASSERT_EQ(withData({"catalog", "add", demoWithCode("ZQXK"), "--to", mine.string()}).exitCode,
              0);
    run = cli({"catalog", "list", "--in", mine.string()});
    for (const char* code : {"[VMDA]", "[VMDC]", "[ZQXJ]", "[ZQXK]"}) {
        EXPECT_NE(run.out.find(code), std::string::npos) << code << run.out;
    }
    // The copy is the user's: a stock game can leave it. Its files stay, as the shipped
    // catalogue names them too, and the shipped folder is untouched.
    run = cli({"catalog", "remove", "VMDA", "--in", mine.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(cli({"catalog", "list", "--in", mine.string()}).out.find("[VMDA]"),
              std::string::npos);
    // The entry named here is the shipped catalogue's VMDA, not the one just removed: both carry
    // the same code.
    EXPECT_NE(run.err.find("Kept " + (mine / "vemmo_demo_gba.lst").string() + " (the entry [VMDA]"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(shippedData + "vemmo_demo_gba.lst"));
}

// The same round trip with a generated program folder in place of the shipped one: its catalogue
// is copied, a detected game is added, and removing that game must leave the copy as it began.
TEST_F(CatalogUpkeep, TheLargeGamesStayWhenTheDetectedOneLeavesTheirCopy) {
    const testing_support::LargeGameFiles games =
        testing_support::writeLargeGames(folder / "games");
    const auto mine = folder / "mine";
    const std::string data = (games.programFolder / "data").string();
    auto run = cli(
        {"--data", data, "catalog", "add", games.gbaUncatalogued.string(), "--to", mine.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string code = testing_support::largeGbaUncataloguedCode;
    run = cli({"catalog", "list", "--in", mine.string()});
    for (const std::string& listed : {std::string(testing_support::largeGbaCode),
                                      std::string(testing_support::largeGbCode), code}) {
        EXPECT_NE(run.out.find("[" + listed + "]"), std::string::npos) << listed << run.out;
    }
    // Both --data and --in name the copy, so the catalogue being read and the one being changed
    // are the same.
    run = cli({"--data", mine.string(), "catalog", "remove", code, "--in", mine.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Equal bytes show that adding and then removing leaves no trace in the records that were
    // copied.
    EXPECT_EQ(fileBytes(mine / "vemmo.lst"), fileBytes(games.programFolder / "data" / "vemmo.lst"))
        << "the copy as it started";
    for (const char* name : {"large_gba.lst", "large_gba.map", "large_gb.lst", "large_gb.map"}) {
        EXPECT_TRUE(std::filesystem::exists(mine / name)) << name;
    }
    // The large GBA game must still be found through its own entry, not merely have its files
    // lying there.
    EXPECT_NE(cli({"--data", mine.string(), "info", games.gba.string()}).out.find("Entry: 1"),
              std::string::npos);
}

} // namespace
} // namespace vemmo

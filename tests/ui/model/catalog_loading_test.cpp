/*
 * Checks how the catalogue of supported ROMs is loaded, looked up and listed. Most tests write a
 * vemmo.lst into a test folder, make a program on it with a fake host, call loadCatalog and then
 * read the catalogue and the collected message boxes. The folder must be written before
 * loadCatalog runs, since the file is read at that point. The list text is also tested on a
 * catalogue filled by readCatalog, without files or a host.
 */
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "ui/model/catalog_loading.h"
#include "util/text_file.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::FakeHost;
using testing_support::makeProgram;
using testing_support::writeDataFile;

TEST(LoadCatalog, ReadsTheCatalogueOfTheDataFolderWithoutAMessage) {
    const auto folder = testing_support::testTempDir();
    writeDataFile(
        folder, "vemmo.lst",
        crlfLines({"AXVE,Ruby,sapphire,r,r,0,0,0", "AAUE,Gold,pkmngbc,g,g,0,0,0", "ENDFILE"}));
    FakeHost host;
    auto program = makeProgram(host, folder);
    loadCatalog(*program);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(program->catalog.catalogCount, 2);
    // Records are numbered from 1 in file order, so the second line is entry 2.
    EXPECT_EQ(catalogEntry(*program, 2).name, "Gold");
}

// Nothing is written to the folder, so opening the file fails. The box gives the full path and the
// system's reason, and the catalogue stays empty.
TEST(LoadCatalog, AMissingCatalogueIsReportedWithPathAndReason) {
    const auto folder = testing_support::testTempDir();
    FakeHost host;
    auto program = makeProgram(host, folder);
    loadCatalog(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "The catalogue of supported ROMs could not be read, so no ROM can be loaded:\n" +
                  folder.string() + "/data/vemmo.lst: No such file or directory");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[0].title, "Vemmo");
    EXPECT_EQ(program->catalog.catalogCount, 0);
}

TEST(LoadCatalog, ADamagedRecordIsSkippedAndTheRecordsAfterItAreRead) {
    const auto folder = testing_support::testTempDir();
    writeDataFile(folder, "vemmo.lst",
                  crlfLines({"AXVE,Ruby,sapphire,r,r,0,0,0", "AAUE,Gold,pkmngbc,g,g,zero,0,0",
                             "BPEE,Emerald,sapphire,e,e,0,0,0", "ENDFILE"}));
    FakeHost host;
    auto program = makeProgram(host, folder);
    loadCatalog(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "The catalogue of supported ROMs has a damaged record:\n" +
                                         folder.string() +
                                         "/data/vemmo.lst, line 2: the song table \"zero\" is "
                                         "not a number. It is skipped.");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(program->catalog.catalogCount, 2);
    EXPECT_EQ(program->catalog.entries[2].name, "Emerald");
}

// The second record stops after two fields and there is no ENDFILE line. Unlike a damaged field,
// this ends the reading, and Ruby alone is kept.
TEST(LoadCatalog, ACatalogueCutShortKeepsTheRecordsBeforeTheEnd) {
    const auto folder = testing_support::testTempDir();
    writeDataFile(folder, "vemmo.lst", crlfLines({"AXVE,Ruby,sapphire,r,r,0,0,0", "AAUE,Gold,"}));
    FakeHost host;
    auto program = makeProgram(host, folder);
    loadCatalog(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "The catalogue of supported ROMs is damaged; only the records before the fault are "
              "used:\n" +
                  folder.string() +
                  "/data/vemmo.lst, line 2: the file ends in the middle of the record that begins "
                  "on line 2.");
    EXPECT_EQ(program->catalog.catalogCount, 1);
}

TEST(LoadCatalog, TooManyRecordsGiveOneWarning) {
    const auto folder = testing_support::testTempDir();
    std::string text;
    // The catalogue has room for 255 records, so 257 leave 2 over. They are reported together in a
    // single warning and not one box each.
    for (int i = 0; i < 257; ++i) {
        text += "C" + std::to_string(i) + ",n,sapphire,l,m,0,0,0\r\n";
    }
    writeDataFile(folder, "vemmo.lst", text + "ENDFILE\r\n");
    FakeHost host;
    auto program = makeProgram(host, folder);
    loadCatalog(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
    EXPECT_NE(host.messages[0].text.find("only the first 255 are used, 2 are ignored."),
              std::string::npos)
        << host.messages[0].text;
    EXPECT_EQ(program->catalog.catalogCount, 255);
}

// The entry with the engine "error" loads without a message but is left out of the list, as it
// cannot be played.
TEST(ShowSupportedRoms, ShowsTheListInAnInformationBox) {
    const auto folder = testing_support::testTempDir();
    writeDataFile(
        folder, "vemmo.lst",
        crlfLines({"AXVE,Ruby,sapphire,r,r,0,0,0", "BADE,Bad,error,Sorry,x,0,0,0", "ENDFILE"}));
    FakeHost host;
    auto program = makeProgram(host, folder);
    loadCatalog(*program);
    showSupportedRoms(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Supported ROMs");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(host.messages[0].text,
              "These ROMs are currently supported by Vemmo:\r\n\r\nAXVE:\tRuby (GBA)\r\n");
}

// The three sources are tried in turn on one program, so the later checks build on the earlier
// changes. Normally "data/" is added to the program folder; the debug flag swaps that folder for
// vemmo under HOME. The override is used as it stands, with no "data/" added, and it wins over the
// debug flag.
TEST(DataFilePath, ProgramFolderDebugFolderAndOverride) {
    FakeHost host;
    auto program = makeProgram(host, "/opt/vemmo");
    EXPECT_EQ(dataFilePath(*program, "vemmo.lst"), "/opt/vemmo/data/vemmo.lst");
    program->window.cD = true;
    const char* home = std::getenv("HOME");
    // HOME may be unset, and a std::string built from a null pointer is undefined, so an empty
    // string takes its place.
    EXPECT_EQ(baseFolder(*program), std::string(home != nullptr ? home : "") + "/vemmo/");
    EXPECT_EQ(dataFilePath(*program, "a.lst"), baseFolder(*program) + "data/a.lst");
    program->dataFolderOverride = "/tmp/mydata/";
    EXPECT_EQ(dataFilePath(*program, "a.lst"), "/tmp/mydata/a.lst");
    EXPECT_EQ(baseFolder(*program), std::string(home != nullptr ? home : "") + "/vemmo/")
        << "the data folder override does not move the status files";
}

// Valid numbers run from 1 to 255. The loop takes both edges, 0 and 256, and values further out;
// each must give an empty record instead of reading outside the array.
TEST(CatalogEntry, NumberZeroAndNumbersOutsideTheSlotsReadTheEmptyRecord) {
    FakeHost host;
    auto program = makeProgram(host, "/x");
    program->catalog.entries[3].name = "three";
    EXPECT_EQ(catalogEntry(*program, 3).name, "three");
    for (int n : {0, -1, 256, 1000}) {
        EXPECT_EQ(catalogEntry(*program, n).name, "") << n;
        EXPECT_EQ(catalogEntry(*program, n).songList, "") << n;
    }
    program->currentCatalogIndex = 3;
    EXPECT_EQ(currentCatalogEntry(*program).name, "three");
}

// Three records are left out: the engine "error", "Sapphire" because the case must match, and
// "m4a" because it is not one of the listed engines. The rest keep the file's order, with AXVE
// before AAA. The code AAA is filled with a space to four characters, and the byte FF in the last
// code is passed on unchanged.
TEST(SupportedRomsText, ListsThePlayableEntriesInNumberOrder) {
    RomCatalog catalog;
    readCatalog(catalog,
                splitLines(crlfLines({
                    "AXVE,Pokemon Ruby,sapphire,r,r,0,0,0",
                    "BAD ,Broken,error,Not yet,x,0,0,0",
                    "AAA,Crystal,pkmngbc,c,c,0,0,0",
                    "CCCC,Capital,Sapphire,c,c,0,0,0",
                    "DDD\xFF,Any Region,sapphire,d,d,0,0,0",
                    "EEEE,Other,m4a,e,e,0,0,0",
                    "ENDFILE",
                })),
                "vemmo.lst");
    EXPECT_EQ(supportedRomsText(catalog), "These ROMs are currently supported by Vemmo:\r\n\r\n"
                                          "AXVE:\tPokemon Ruby (GBA)\r\n"
                                          "AAA :\tCrystal (GB)\r\n"
                                          "DDD\xFF:\tAny Region (GBA)\r\n");
}

// The end mark is accepted in lower case. With no records the heading and its blank line are still
// returned, so the box is never empty.
TEST(SupportedRomsText, AnEmptyCatalogueShowsTheHeadingAndTheBlankLine) {
    RomCatalog catalog;
    readCatalog(catalog, splitLines(crlfLines({"endfile"})), "vemmo.lst");
    EXPECT_EQ(supportedRomsText(catalog), "These ROMs are currently supported by Vemmo:\r\n\r\n");
}

} // namespace
} // namespace vemmo

// Load ROM on images the catalogue does not know: the demo cartridges under a code of our own load
// through detection with their header's title, one group of every song and no map; images without
// a table keep the "ROM Unsupported" box and say what was looked for; Add to Catalogue then makes
// the image a catalogued one.
#include "catalog/song_list.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/rom_header_code.h"
#include "fixtures/temp_paths.h"
#include "make_demo/cartridge.h"
#include "ui/commands/catalog_commands.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::FakeHost;

const std::string sourceDir = VEMMO_SOURCE_DIR;

struct Demo {
    const char* name;
    const char* cartridge;
    bool gba;
    const char* extension;
    const char* engine;
    std::int32_t songTable;
    int songCount;
};

const Demo demos[] = {
    {"Gba", "/tools/demo/gba/cartridge.txt", true, "gba", "sapphire", 0x100, 6},
    {"Gbc", "/tools/demo/gbc/cartridge.txt", false, "gbc", "pkmngbc", 0x1000, 5},
};

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A program whose data folder is a copy of the shipped one and whose own data folder is empty.
class DetectedLoading : public ::testing::TestWithParam<Demo> {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        std::filesystem::copy(sourceDir + "/data", folder / "data");
        program = testing_support::makeProgram(host, folder);
        program->userDataFolder = (folder / "own" / "vemmo").string() + "/";
        loadCatalog(*program);
        ASSERT_TRUE(host.messages.empty());
    }

    Bytes demoBytes() const { return demo::buildCartridge(sourceDir + GetParam().cartridge).bytes; }

    std::string withCode(const std::string& code, const std::string& name) {
        Bytes bytes = demoBytes();
        if (GetParam().gba) {
            testing_support::setGbaHeaderCode(bytes, code);
        } else {
            testing_support::setGbHeaderCode(bytes, code);
        }
        const auto path = folder / (name + "." + GetParam().extension);
        writeBytes(path, bytes);
        return path.string();
    }

    // Loads the image by detection even where the catalogue now lists its code.
    bool loadDetectedRomForTest(const std::string& path) {
        std::string searched;
        return loadDetectedRom(*program, path, searched);
    }

    std::filesystem::path folder;
    FakeHost host;
    std::unique_ptr<Program> program;
};

TEST_P(DetectedLoading, AnUnknownCodeLoadsWithTheHeadersTitleAndEverySongNumber) {
    const Demo& demo = GetParam();
    ASSERT_EQ(loadRom(*program, withCode("ZQXJ", "unknown")), std::nullopt);
    EXPECT_TRUE(host.messages.empty());
    const WindowState& w = program->window;
    EXPECT_EQ(program->currentCatalogIndex, detectedEntryNumber);
    EXPECT_EQ(w.gameName, "VEMMO DEMO");
    EXPECT_EQ(w.Label23, "VEMMO DEMO (ZQXJ)");
    EXPECT_EQ(program->display.song.title, "VEMMO DEMO\nSong table found automatically");
    EXPECT_EQ(w.ttable, "&H" + hexText(demo.songTable));
    EXPECT_EQ(w.tSt2, "&H0");
    EXPECT_EQ(w.tend, "&H" + hexText(demo.songCount - 1));
    EXPECT_EQ(w.tstart, "&H0");
    EXPECT_EQ(w.listGroups.entries, std::vector<std::string>{"1: Songs"});
    std::vector<std::string> songs;
    for (int n = 0; n < demo.songCount; ++n) {
        songs.push_back(padHex(n, 4) + ": ");
    }
    EXPECT_EQ(w.listSongs.entries, songs);
    EXPECT_EQ(currentCatalogEntry(*program).engine, demo.engine);
    EXPECT_EQ(program->instrumentMap.instrumentMapPath, "");
    EXPECT_TRUE(canAddToCatalogue(*program));
}

TEST_P(DetectedLoading, TheCatalogueWinsWhereItHasAnEntry) {
    const Demo& demo = GetParam();
    // The shipped catalogue's own code: its entry, its song list and its map.
    const std::string code = demo.gba ? "VMDA" : "VMDC";
    ASSERT_EQ(loadRom(*program, withCode(code, "catalogued")), std::nullopt);
    EXPECT_EQ(program->currentCatalogIndex, demo.gba ? 1 : 2);
    EXPECT_EQ(program->window.Label23.find("Vemmo Demo Cartridge"), 0u);
    EXPECT_FALSE(canAddToCatalogue(*program));
    EXPECT_NE(program->instrumentMap.instrumentMapPath, "");

    // A catalogue entry that refuses the code is not second-guessed by detection.
    testing_support::writeDataFile(
        folder, "vemmo.lst",
        testing_support::crlfLines({"ZQXJ, Refused, error, Not this one, x, 0, 0, 0", "ENDFILE"}));
    loadCatalog(*program);
    const auto box = loadRom(*program, withCode("ZQXJ", "refused"));
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "Not this one");
    EXPECT_EQ(program->window.tFile, failedLoadRomPrompt);
}

TEST_P(DetectedLoading, WithoutATableTheUnsupportedBoxSaysWhatWasLookedFor) {
    ASSERT_EQ(loadRom(*program, withCode("ZQXJ", "unknown")), std::nullopt);
    Bytes bytes = demoBytes();
    // The header stays; everything after it is random, so no table is left.
    const Bytes noise = testing_support::randomBytes(bytes.size(), 7);
    std::copy(noise.begin() + 0x150, noise.end(), bytes.begin() + 0x150);
    if (GetParam().gba) {
        testing_support::setGbaHeaderCode(bytes, "ZQXK");
    } else {
        testing_support::setGbHeaderCode(bytes, "ZQXK");
    }
    const auto path = folder / (std::string("noise.") + GetParam().extension);
    writeBytes(path, bytes);

    const auto box = loadRom(*program, path.string());
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "This ROM [ZQXK] is unsupported by this version of Vemmo.");
    EXPECT_EQ(box->title, "ROM Unsupported [ZQXK]");
    EXPECT_EQ(box->icon, MessageIcon::Warning);
    const std::string sought =
        GetParam().gba ? "The cartridge header is that of a GBA image; looked for a GBA song table "
                         "(engine sapphire: 8-byte entries pointing to song headers)."
                       : "The cartridge header is that of a Game Boy image; looked for a GB song "
                         "table (engine pkmngbc: 3-byte banked pointers to song headers).";
    EXPECT_EQ(box->detail, "No song table was found in the image either. " + sought);
    // A failed load leaves the previous game in place, as ever.
    EXPECT_EQ(program->window.tFile, failedLoadRomPrompt);
    EXPECT_EQ(program->currentCatalogIndex, 0);
    EXPECT_EQ(program->window.Label23, "VEMMO DEMO (ZQXJ)");
    EXPECT_FALSE(canAddToCatalogue(*program));
}

TEST_P(DetectedLoading, AddToCatalogueWritesTheUsersCatalogueAndLoadsThroughIt) {
    const Demo& demo = GetParam();
    const std::string path = withCode("ZQXJ", "unknown");
    ASSERT_EQ(loadRom(*program, path), std::nullopt);
    addToCatalogue(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Add to Catalogue");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    const std::string own = program->userDataFolder;
    EXPECT_EQ(host.messages[0].text, "VEMMO DEMO [ZQXJ] is added to the catalogue " + own +
                                         "vemmo.lst.\nIts songs are listed in " + own +
                                         "zqxj.lst, where they can be given titles and groups.");

    std::string error;
    const auto catalogue = readWholeFile(own + "vemmo.lst", error);
    ASSERT_TRUE(catalogue) << error;
    EXPECT_EQ(*catalogue, "\"ZQXJ\", \"VEMMO DEMO\", " + std::string(demo.engine) +
                              ", zqxj, zqxj, &H" + hexText(demo.songTable) + ", 0, " +
                              std::to_string(demo.songCount - 1) + "\r\nENDFILE\r\n");
    // The catalogue is read again and the image now loads through its new entry, after the two
    // of the data folder, with the song list just written.
    EXPECT_EQ(program->catalog.catalogCount, 3);
    EXPECT_EQ(program->currentCatalogIndex, 3);
    EXPECT_FALSE(canAddToCatalogue(*program));
    EXPECT_EQ(program->window.Label23, "VEMMO DEMO (ZQXJ)");
    EXPECT_EQ(program->display.song.title, "VEMMO DEMO");
    EXPECT_EQ(program->window.listGroups.entries, std::vector<std::string>{"1: Songs"});
    EXPECT_EQ(program->window.listSongs.entries.size(), static_cast<std::size_t>(demo.songCount));
    EXPECT_EQ(program->instrumentMap.instrumentMapPath, own + "zqxj.map");

    // Once listed, the code is refused and nothing changes.
    ASSERT_EQ(loadDetectedRomForTest(path), true);
    addToCatalogue(*program);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[1].text,
              "The catalogue already lists the code [ZQXJ] as \"VEMMO DEMO\"; nothing is added.");
    EXPECT_EQ(readWholeFile(own + "vemmo.lst", error), catalogue);
}

INSTANTIATE_TEST_SUITE_P(Demos, DetectedLoading, ::testing::ValuesIn(demos),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vemmo

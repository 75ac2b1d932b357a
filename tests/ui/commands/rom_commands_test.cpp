// Load ROM from the open dialog and from the window's command line: the ROM is loaded either way,
// the window shows its absolute path, and the next dialog starts in its folder.
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "ui/commands/rom_commands.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::writeDataFile;
using testing_support::writeFakeRom;

// The data files are written before the catalog is loaded, because loadCatalog reads them. The two
// ROMs differ in their game code: VMDE is listed in vemmo.lst, ZZZZ is not, so demo.gba can be
// loaded and other.gba is refused.
class RomCommands : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"VMDE, Demo & Co, sapphire, vmdemo, vmdemo, &H200, 0, &H5", "ENDFILE"}));
        // "Towns" does not become a song; the list built from this file has the single entry
        // "0000: Market".
        writeDataFile(folder, "vmdemo.lst", crlfLines({"Towns", "0000 Market", "END", "ENDFILE"}));
        program = testing_support::makeProgram(host, folder);
        loadCatalog(*program);
        roms = folder / "roms";
        std::filesystem::create_directories(roms);
        writeFakeRom(roms / "demo.gba", "VMDE");
        writeFakeRom(roms / "other.gba", "ZZZZ");
    }

    // The folder as the dialogs get it.
    static std::string dialogFolder(const std::filesystem::path& path) {
        // The dialogs' folders end in a slash, which path::string() does not add for these paths.
        return path.string() + "/";
    }

    std::filesystem::path folder;
    std::filesystem::path roms;
    // The host is declared before the program made with it, so it is destroyed after it.
    testing_support::FakeHost host;
    std::unique_ptr<Program> program;
};

TEST_F(RomCommands, TheOpenDialogStartsInTheFolderOfTheLastRomChosen) {
    host.openFileAnswers.push_back((roms / "demo.gba").string());
    loadRomFromDialog(*program);
    // An empty optional stands for a cancelled dialog. This second call is needed to record the
    // folder that the dialog opens in after a ROM was chosen.
    host.openFileAnswers.push_back(std::nullopt);
    loadRomFromDialog(*program);
    ASSERT_EQ(host.fileDialogs.size(), 2u);
    EXPECT_EQ(host.fileDialogs[0].initialFolder, program->programFolder);
    EXPECT_EQ(host.fileDialogs[1].initialFolder, dialogFolder(roms));
    // The cancelled dialog left the game as it was.
    EXPECT_EQ(program->window.Label23, "Demo & Co (VMDE)");
    EXPECT_TRUE(host.messages.empty());
}

// The folder is remembered from the choice itself, not from a successful load.
TEST_F(RomCommands, ARefusedRomStillMovesTheDialogToItsFolder) {
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    host.openFileAnswers.push_back(writeFakeRom(elsewhere / "unknown.gba", "ZZZZ").string());
    loadRomFromDialog(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "ROM Unsupported [ZZZZ]");
    EXPECT_EQ(loadRomDialog(*program).initialFolder, dialogFolder(elsewhere));
}

TEST_F(RomCommands, ARomNamedOnTheCommandLineIsLoadedByItsAbsolutePath) {
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative path below only resolves from this folder. The working directory belongs to the
    // whole process, so it is put back before the checks.
    std::filesystem::current_path(folder);
    openRom(*program, "roms/../roms/demo.gba");
    std::filesystem::current_path(before);

    EXPECT_TRUE(host.messages.empty());
    // The detour through ".." has to be gone: the shown path is absolute and also normalised.
    EXPECT_EQ(program->window.tFile, (roms / "demo.gba").string());
    EXPECT_EQ(program->window.Label23, "Demo & Co (VMDE)");
    EXPECT_EQ(program->window.listSongs.entries, std::vector<std::string>{"0000: Market"});
    EXPECT_EQ(loadRomDialog(*program).initialFolder, dialogFolder(roms));
}

// The two failures are told apart: a missing file is named by its path in the message's detail, an
// unlisted game by its code in the text. Either way the window ends without a loaded ROM.
TEST_F(RomCommands, AMissingOrUnknownRomOnTheCommandLineIsReportedByName) {
    const std::string missing = (roms / "missing.gba").string();
    openRom(*program, missing);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Invalid ROM");
    EXPECT_NE(host.messages[0].detail.find(missing), std::string::npos);
    EXPECT_EQ(program->window.tFile, failedLoadRomPrompt);

    openRom(*program, (roms / "other.gba").string());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "This ROM [ZZZZ] is unsupported by this version of Vemmo.");
    EXPECT_EQ(program->window.Label23, "No ROM Loaded");
}

} // namespace
} // namespace vemmo

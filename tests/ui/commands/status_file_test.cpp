/*
 * Checks the one-line status text that names the song now playing, first as a string and then as a
 * file. The file goes to the program folder, and if that fails to the user's state folder under
 * XDG_STATE_HOME; a message box appears when both fail. The tests steer this path by naming
 * folders that do not exist and by setting the environment variable before the write.
 */
#include "command_fixture.h"
#include "fixtures/temp_paths.h"
#include "ui/commands/status_file.h"
#include "util/text_file.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::CommandFixture;

// Puts the game in catalogue slot 1 and makes it current, because the status line takes the code
// from the current entry. The file path is not set here. Calls with different song numbers add
// titles side by side.
void loadGame(Program& program, std::string name, std::string title, std::int32_t songNumber) {
    program.currentCatalogIndex = 1;
    program.catalog.entries[1].code = "ABCD";
    program.window.gameName = std::move(name);
    program.songList.songTitles[songNumber] = std::move(title);
}

// The song number is written in upper-case hexadecimal without padding, so 0x1A gives 1A and 0x1FF
// gives 1FF. Spaces are cut at both ends of a name, but those inside "Big & Small" stay.
TEST(NowPlayingStatus, LineHoldsVersionPathCodeSongAndTrimmedNames) {
    CommandFixture f;
    f.program.window.tFile = "C:\\roms\\x.gba";
    loadGame(f.program, "Game", "Song", 0x1A);
    EXPECT_EQ(nowPlayingStatusLine(f.program, 0x1A), "1.60|C:\\roms\\x.gba|ABCD|1A|Game|Song\r\n");

    loadGame(f.program, "  Big & Small ", " Title  ", 0x1FF);
    EXPECT_EQ(nowPlayingStatusLine(f.program, 0x1FF),
              "1.60|C:\\roms\\x.gba|ABCD|1FF|Big & Small|Title\r\n");
}

TEST(NowPlayingStatus, FileIsReplacedWholeInTheProgramFolder) {
    CommandFixture f;
    f.program.window.tFile = "/roms/a.gba";
    loadGame(f.program, "Game", "First", 1);
    loadGame(f.program, "Game", "Second", 2);
    const std::string path = f.program.programFolder + "vemmo.stt";

    ASSERT_TRUE(writeNowPlayingStatus(f.program, 1));
    ASSERT_TRUE(writeNowPlayingStatus(f.program, 2));
    std::string error;
    // The whole file is compared, so a second line or a remnant of the first song would fail.
    EXPECT_EQ(readWholeFile(path, error), "1.60|/roms/a.gba|ABCD|2|Game|Second\r\n");
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(NowPlayingStatus, AProgramFolderThatCannotBeWrittenLeavesItInTheUserStateFolder) {
    CommandFixture f;
    const std::filesystem::path state = testing_support::testTempDir() / "state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The folder is not created by the write, as the last checks confirm, so the fallback is used.
    // That still counts as success: the result is true and no box is shown.
    f.program.programFolder += "missing/";
    f.program.window.tFile = "/roms/a.gba";
    loadGame(f.program, "Game", "Song", 3);

    EXPECT_TRUE(writeNowPlayingStatus(f.program, 3));
    std::string error;
    EXPECT_EQ(readWholeFile((state / "vemmo" / "vemmo.stt").string(), error),
              "1.60|/roms/a.gba|ABCD|3|Game|Song\r\n")
        << error;
    EXPECT_FALSE(std::filesystem::exists(f.program.programFolder));
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(NowPlayingStatus, UnwritableFolderIsReportedWithPathAndReason) {
    CommandFixture f;
    // The user's state folder cannot be made either: a file stands where its parent would be.
    const std::filesystem::path blocker = testing_support::testTempDir() / "blocker";
    std::string error;
    ASSERT_TRUE(writeWholeFile(blocker.string(), "", error)) << error;
    ::setenv("XDG_STATE_HOME", (blocker / "state").c_str(), 1);
    f.program.programFolder += "missing/";
    loadGame(f.program, "Game", "Song", 3);

    EXPECT_FALSE(writeNowPlayingStatus(f.program, 3));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Warning);
    // The box names the last path tried, the one in the state folder.
    EXPECT_NE(f.host.messages[0].text.find((blocker / "state" / "vemmo" / "vemmo.stt").string()),
              std::string::npos);
    EXPECT_NE(f.host.messages[0].text.find("Not a directory"), std::string::npos);

    // Every song start tries again, but the same failure is shown once until a write succeeds.
    EXPECT_FALSE(writeNowPlayingStatus(f.program, 3));
    EXPECT_EQ(f.host.messages.size(), 1u);
    // With the program folder in place the write succeeds, and this ends the silence about the
    // failure. Removing the folder again makes the next write fail, and that failure is shown as
    // the second box.
    std::filesystem::create_directories(f.program.programFolder);
    EXPECT_TRUE(writeNowPlayingStatus(f.program, 3));
    std::filesystem::remove_all(f.program.programFolder);
    EXPECT_FALSE(writeNowPlayingStatus(f.program, 3));
    EXPECT_EQ(f.host.messages.size(), 2u);
}

} // namespace
} // namespace vemmo

/*
 * Drives the handlers of the main window directly: start-up, the ROM title box, the track boxes,
 * the speed keys and the close request. Each call changes the shared Program, and the tests then
 * read its window, display, session and catalogue. Where a dialog is expected, the answer is
 * queued in the fake host before the call. For closing, the fake device records what was sent and
 * whether it was closed.
 */
#include "command_fixture.h"
#include "fixtures/data_folder_builder.h"
#include "ui/commands/window_events.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::CommandFixture;

// Returns the indices of the enabled rows in rising order, so one comparison shows both which rows
// are on and that the rest are off.
std::vector<int> enabledRows(const SessionDisplay& display) {
    std::vector<int> rows;
    for (int r = 0; r < trackRowCount; ++r) {
        if (display.rows[r].enabled) {
            rows.push_back(r);
        }
    }
    return rows;
}

using testing_support::crlfLines;
using testing_support::writeDataFile;

TEST(StartUp, ReadsTheCatalogueBesideTheProgramAndResetsTheDisplay) {
    CommandFixture f;
    std::string folder = f.program.programFolder;
    // Drops the closing slash, because the paths below add their own.
    folder.pop_back();
    writeDataFile(
        folder, "vemmo.lst",
        crlfLines({"AXVE, Ruby, sapphire, ruby, rubymap, &H45548C, 1, &H1C3", "ENDFILE"}));
    // Leaves old text in row 4 so that the reset can be seen: the track cell goes back to the
    // row's number, 4 + 1 = 5, and the pan cell is emptied.
    f.program.display.rows[4].setText(TrackCell::Trk, "x");
    f.program.display.rows[4].setText(TrackCell::Pan, "L12");

    startUp(f.program, folder + "/vemmo");
    EXPECT_FALSE(f.program.window.cD);
    EXPECT_EQ(f.program.programFolder, folder + "/");
    EXPECT_EQ(f.program.catalog.catalogCount, 1);
    EXPECT_EQ(f.program.catalog.entries[1].name, "Ruby");
    EXPECT_EQ(f.program.display.rows[4].text(TrackCell::Trk), "5");
    EXPECT_EQ(f.program.display.rows[4].text(TrackCell::Pan), "");
    EXPECT_TRUE(f.host.messages.empty());

    // A program path without a slash has no folder part, and the current folder is used.
    startUp(f.program, "vemmo");
    EXPECT_EQ(f.program.programFolder, "./");
}

// The three names differ by a capital, an added digit or altogether, and none may switch to the
// debug folder. The .exe ending on the accepted name does not count against it.
TEST(StartUp, OnlyTheExactDebugNameReadsFromTheDebugFolder) {
    // Each fixture starts from a fresh test folder, so the debug folder is written last.
    for (const char* name : {"Dodavave", "dodavave2", "vemmo"}) {
        CommandFixture f;
        startUp(f.program, f.program.programFolder + name);
        EXPECT_FALSE(f.program.window.cD) << name;
    }
    CommandFixture f;
    const std::string home = f.program.programFolder + "home";
    // HOME must point into the test folder before startUp runs, since the debug folder is found
    // from it. The program's own path, home/bin, plays no part in the result.
    ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
    writeDataFile(home + "/vemmo", "vemmo.lst",
                  crlfLines({"DBGE, Debug Game, sapphire, d, d, 0, 0, 0", "ENDFILE"}));
    startUp(f.program, home + "/bin/dodavave.exe");
    EXPECT_TRUE(f.program.window.cD);
    EXPECT_EQ(baseFolder(f.program), home + "/vemmo/");
    EXPECT_EQ(f.program.catalog.entries[1].name, "Debug Game");
}

// The file gains a second record between start-up and the click. The click must read it again
// without touching the current index or the shown game name.
TEST(RomTitleBox, ClickReadsTheEditedCatalogueAndKeepsTheLoadedGame) {
    CommandFixture f;
    std::string folder = f.program.programFolder;
    folder.pop_back();
    writeDataFile(folder, "vemmo.lst",
                  crlfLines({"AXVE, Ruby, sapphire, r, r, 0, 1, 2", "ENDFILE"}));
    startUp(f.program, folder + "/vemmo");
    f.program.currentCatalogIndex = 1;
    f.program.window.gameName = "Ruby";

    writeDataFile(folder, "vemmo.lst",
                  crlfLines({"AXVE, Ruby, sapphire, r, r, 0, 1, 2",
                             "BPEE, Emerald, sapphire, e, e, 0, 1, 2", "ENDFILE"}));
    onRomTitleClicked(f.program);
    EXPECT_EQ(f.program.catalog.catalogCount, 2);
    EXPECT_EQ(f.program.catalog.entries[2].name, "Emerald");
    EXPECT_EQ(f.program.currentCatalogIndex, 1);
    EXPECT_EQ(f.program.window.gameName, "Ruby");
}

TEST(TrackBoxes, RightClickPlaysThatTrackSoloAndClearsTheAllTracksBoxOnly) {
    Program program;
    WindowState& window = program.window;
    onTrackBoxMouseDown(program, 3, MouseButton::Right);
    EXPECT_EQ(enabledRows(program.display), std::vector<int>{3});
    EXPECT_FALSE(window.Check2);

    // A second right click moves the solo from row 3 to row 12 and does not add to it.
    onTrackBoxMouseDown(program, 12, MouseButton::Right);
    EXPECT_EQ(enabledRows(program.display), std::vector<int>{12});
}

TEST(TrackBoxes, OtherButtonsLeaveTheBoxesToTheirOwnToggling) {
    Program program;
    WindowState& window = program.window;
    // One row is switched off first, so a handler that turned all rows on, or played one solo,
    // would change the count of 15.
    program.display.rows[5].enabled = false;
    onTrackBoxMouseDown(program, 3, MouseButton::Left);
    onTrackBoxMouseDown(program, 3, MouseButton::Middle);
    EXPECT_EQ(enabledRows(program.display).size(), 15u);
    EXPECT_FALSE(program.display.rows[5].enabled);
    EXPECT_TRUE(window.Check2);
}

TEST(TrackBoxes, AllTracksBoxSetsEverySixteenRowsIncludingTheHiddenOne) {
    Program program;
    WindowState& window = program.window;
    onAllTracksBoxClicked(program, false);
    EXPECT_TRUE(enabledRows(program.display).empty());
    EXPECT_FALSE(window.Check2);

    // Leaves row 3 as the one enabled row, so the 16 found afterwards show that ticking the box
    // turned on the other fifteen.
    onTrackBoxMouseDown(program, 3, MouseButton::Right);
    onAllTracksBoxClicked(program, true);
    EXPECT_EQ(enabledRows(program.display).size(), 16u);
    EXPECT_TRUE(program.display.rows[9].enabled);
    EXPECT_TRUE(window.Check2);
}

// The pairs are the two characters of one key on a US keyboard. From 70 they halve to 35, step to
// 69 or 71, or double to 140; other keys change nothing. Each case has its own fixture, so the
// tempo does not carry over.
TEST(SpeedKeys, EachKeyWorksWithAndWithoutShift) {
    struct Case {
        char key;
        int tempo;
    };
    const Case cases[] = {{'<', 35}, {',', 35},  {'-', 69},  {'_', 69}, {'+', 71},
                          {'=', 71}, {'>', 140}, {'.', 140}, {'a', 70}, {'0', 70}};
    for (const Case& c : cases) {
        CommandFixture f;
        f.program.session.tempo = 70;
        onKeyPress(f.program, c.key);
        EXPECT_EQ(f.program.session.tempo, c.tempo) << c.key;
    }
}

TEST(CloseRequest, AsksWithNoAsTheDefault) {
    CommandFixture f;
    f.host.answers.push_back(MessageAnswer::No);
    EXPECT_FALSE(requestClose(f.program));
    ASSERT_EQ(f.host.messages.size(), 1u);
    const MessageBox& box = f.host.messages[0];
    EXPECT_EQ(box.text, "Are you sure you want to close Vemmo?");
    EXPECT_EQ(box.title, "Confirm Close");
    EXPECT_EQ(box.buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.defaultAnswer, MessageAnswer::No);
}

TEST(CloseRequest, NoLeavesAPlayingSongAndTheOutputAlone) {
    CommandFixture f;
    // Opens the fake output, so that a close or a stray message after the answer No would be
    // recorded.
    f.program.midiOut.open(-1);
    f.program.session.playing = true;
    f.host.answers.push_back(MessageAnswer::No);

    EXPECT_FALSE(requestClose(f.program));
    EXPECT_FALSE(f.program.session.stopRequested);
    EXPECT_FALSE(f.program.session.quitRequested);
    EXPECT_FALSE(f.program.session.manualStop);
    EXPECT_TRUE(f.device->isOpen);
    EXPECT_TRUE(f.device->messages.empty());
}

TEST(CloseRequest, YesStopsQuitsAndSilencesEveryChannelBeforeClosing) {
    CommandFixture f;
    f.program.midiOut.open(-1);
    f.host.answers.push_back(MessageAnswer::Yes);

    EXPECT_TRUE(requestClose(f.program));
    EXPECT_TRUE(f.program.session.stopRequested);
    EXPECT_TRUE(f.program.session.quitRequested);
    EXPECT_TRUE(f.program.session.manualStop);
    EXPECT_FALSE(f.device->isOpen);
    EXPECT_EQ(f.device->closeCount, 1);
    // Three controllers on each of 16 channels make 48 messages. A message is packed with the
    // status in the lowest byte: 0x0078B0 is status B0, controller 0x78, value 0. The three for
    // one channel come together, so the last, 0x007BBF, is all notes off on channel index 15. The
    // messages must go out before the close.
    ASSERT_EQ(f.device->messages.size(), 48u);
    // All sound off, reset controllers, all notes off: controllers 120, 121 and 123.
    EXPECT_EQ(f.device->messages[0], 0x0078B0u);
    EXPECT_EQ(f.device->messages[1], 0x0079B0u);
    EXPECT_EQ(f.device->messages[2], 0x007BB0u);
    EXPECT_EQ(f.device->messages[47], 0x007BBFu);
}

// The quit flag is set even though there is no output to silence or close.
TEST(CloseRequest, UnloadWithoutAnOpenOutputSendsNothing) {
    CommandFixture f;
    unloadWindow(f.program);
    EXPECT_TRUE(f.program.session.quitRequested);
    EXPECT_TRUE(f.device->messages.empty());
    EXPECT_EQ(f.device->closeCount, 0);
}

} // namespace
} // namespace vemmo

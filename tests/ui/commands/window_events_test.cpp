#include "command_fixture.h"
#include "ui/commands/window_events.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::CommandFixture;

std::vector<int> enabledRows(const WindowState& window) {
    std::vector<int> rows;
    for (int r = 0; r < trackRowCount; ++r) {
        if (window.rows[r].enabled) {
            rows.push_back(r);
        }
    }
    return rows;
}

TEST(TrackBoxes, RightClickPlaysThatTrackSoloAndClearsTheAllTracksBoxOnly) {
    WindowState window;
    onTrackBoxMouseDown(window, 3, MouseButton::Right);
    EXPECT_EQ(enabledRows(window), std::vector<int>{3});
    EXPECT_FALSE(window.Check2);

    onTrackBoxMouseDown(window, 12, MouseButton::Right);
    EXPECT_EQ(enabledRows(window), std::vector<int>{12});
}

TEST(TrackBoxes, OtherButtonsLeaveTheBoxesToTheirOwnToggling) {
    WindowState window;
    window.rows[5].enabled = false;
    onTrackBoxMouseDown(window, 3, MouseButton::Left);
    onTrackBoxMouseDown(window, 3, MouseButton::Middle);
    EXPECT_EQ(enabledRows(window).size(), 15u);
    EXPECT_FALSE(window.rows[5].enabled);
    EXPECT_TRUE(window.Check2);
}

TEST(TrackBoxes, AllTracksBoxSetsEverySixteenRowsIncludingTheHiddenOne) {
    WindowState window;
    onAllTracksBoxClicked(window, false);
    EXPECT_TRUE(enabledRows(window).empty());
    EXPECT_FALSE(window.Check2);

    onTrackBoxMouseDown(window, 3, MouseButton::Right);
    onAllTracksBoxClicked(window, true);
    EXPECT_EQ(enabledRows(window).size(), 16u);
    EXPECT_TRUE(window.rows[9].enabled);
    EXPECT_TRUE(window.Check2);
}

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
    ASSERT_EQ(f.device->messages.size(), 48u);
    // All sound off, reset controllers, all notes off: controllers 120, 121 and 123.
    EXPECT_EQ(f.device->messages[0], 0x0078B0u);
    EXPECT_EQ(f.device->messages[1], 0x0079B0u);
    EXPECT_EQ(f.device->messages[2], 0x007BB0u);
    EXPECT_EQ(f.device->messages[47], 0x007BBFu);
}

TEST(CloseRequest, UnloadWithoutAnOpenOutputSendsNothing) {
    CommandFixture f;
    unloadWindow(f.program);
    EXPECT_TRUE(f.program.session.quitRequested);
    EXPECT_TRUE(f.device->messages.empty());
    EXPECT_EQ(f.device->closeCount, 0);
}

} // namespace
} // namespace vemmo

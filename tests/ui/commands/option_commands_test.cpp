/*
 * Checks the option menu's toggles, the loop limit dialog and the about box. The toggle tests need
 * no host: they call the command on a bare state struct and read its flags back. The dialog tests
 * go through a CommandFixture, whose host plays the user: answers are queued in textAnswers before
 * the command runs, and the input boxes and messages it raised are read afterwards.
 */
#include "command_fixture.h"
#include "ui/commands/option_commands.h"
#include "util/version.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::CommandFixture;

// The two rounds also pin the starting values: ignore-map and note numbers begin off, while cAuto
// begins on, so its first press clears it.
TEST(OptionToggles, TwoPressesRestoreEveryOption) {
    WindowState window;
    SessionDisplay display;
    toggleIgnoreMap(window);
    toggleNoteNumbers(display);
    toggleAutoAdvance(window);
    EXPECT_TRUE(window.cIMAP);
    EXPECT_TRUE(display.cM);
    EXPECT_FALSE(window.cAuto);
    toggleIgnoreMap(window);
    toggleNoteNumbers(display);
    toggleAutoAdvance(window);
    EXPECT_FALSE(window.cIMAP);
    EXPECT_FALSE(display.cM);
    EXPECT_TRUE(window.cAuto);
}

// auto1 and auto2 act as a pair in which exactly one is set after each press; the menu's check
// mark goes with auto2.
TEST(OptionToggles, SongListAdvanceSwitchesBetweenTheTwoModes) {
    WindowState window;
    EXPECT_TRUE(songListAdvanceChecked(window));
    toggleSongListAdvance(window);
    EXPECT_FALSE(songListAdvanceChecked(window));
    EXPECT_TRUE(window.auto1);
    EXPECT_FALSE(window.auto2);
    toggleSongListAdvance(window);
    EXPECT_TRUE(window.auto2);
    EXPECT_FALSE(window.auto1);
}

TEST(OptionToggles, ShuffleDisablesSongMinusAndPreviousButtonsOnly) {
    WindowState window;
    toggleShuffle(window);
    EXPECT_TRUE(window.cRand);
    EXPECT_FALSE(window.enabled.sD);
    EXPECT_FALSE(window.enabled.command11Prev);
    EXPECT_TRUE(window.enabled.command13Play);
    toggleShuffle(window);
    EXPECT_FALSE(window.cRand);
    EXPECT_TRUE(window.enabled.sD);
    EXPECT_TRUE(window.enabled.command11Prev);
}

TEST(LoopLimitDialog, AsksWithTheCurrentLimit) {
    CommandFixture f;
    f.program.window.tLoops = "5";
    setLoopLimit(f.program);
    ASSERT_EQ(f.host.inputBoxes.size(), 1u);
    EXPECT_EQ(f.host.inputBoxes[0].prompt,
              "Enter Loop Limit (1 to 256) (Type in \"0\" for infinite)");
    EXPECT_EQ(f.host.inputBoxes[0].title, "Set Loop Limit");
    EXPECT_EQ(f.host.inputBoxes[0].initialText, "5");
}

// Spaces are skipped, so " 1 2 " reads as 12, and reading stops at the first character that cannot
// belong to the number, so "12ab" gives 12. Hexadecimal and exponent forms count as numbers:
// "&H10" is 16 and "1e2" is 100. Text without a leading number gives 0, but an empty or cancelled
// answer keeps the old 7.
TEST(LoopLimitDialog, TakesTheLeadingNumberOfTheAnswer) {
    struct Case {
        std::optional<std::string> answer;
        const char* limit;
    };
    const Case cases[] = {
        {"3", "3"},     {"256", "256"},  {"0", "0"},     {"letters", "0"},
        {"12ab", "12"}, {" 1 2 ", "12"}, {"2.5", "2.5"}, {"-4", "-4"},
        {"&H10", "16"}, {"1e2", "100"},  {"", "7"},      {std::nullopt, "7"},
    };
    for (const Case& c : cases) {
        CommandFixture f;
        f.program.window.tLoops = "7";
        f.host.textAnswers.push_back(c.answer);
        setLoopLimit(f.program);
        EXPECT_EQ(f.program.window.tLoops, c.limit) << c.answer.value_or("(cancelled)");
        EXPECT_TRUE(f.host.messages.empty()) << c.answer.value_or("(cancelled)");
    }
}

// The starting limit of 9 differs from the fallback of 2, so the test can tell a reset from a
// limit that was merely kept.
TEST(LoopLimitDialog, MoreThan256LoopsFallsBackToTwoWithAStopMessage) {
    CommandFixture f;
    f.program.window.tLoops = "9";
    f.host.textAnswers.push_back("300");
    setLoopLimit(f.program);
    EXPECT_EQ(f.program.window.tLoops, "2");
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "Too many loops, setting limit to default of 2.");
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(f.host.messages[0].title, "Vemmo");
}

TEST(AboutBox, NamesTheProgramWhatItIsAndTheBuildDate) {
    CommandFixture f;
    showAbout(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    const MessageBox& box = f.host.messages[0];
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(box.title, "Vemmo");
    const std::string& text = box.text;
    const auto first = text.find('\n');
    const auto second = text.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test. The next check
    // wants more text on the same line after the prefix.
    EXPECT_EQ(text.rfind("Vemmo 1.6", 0), 0u);
    EXPECT_GT(first, std::string("Vemmo 1.6").size());
    EXPECT_EQ(text.substr(first + 1, second - first - 1),
              "DOR ADUD Edude Darava to MIDI converter");
    EXPECT_NE(text.substr(second + 1).find(buildDate), std::string::npos);
    // No third line break means the text is exactly three lines: name, description, build date.
    EXPECT_EQ(text.find('\n', second + 1), std::string::npos);
}

} // namespace
} // namespace vemmo

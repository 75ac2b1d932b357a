/*
 * Checks the commands that choose another song, by number or through the song list, in order or at
 * random, and the automatic choice of the next one. A command marks a manual stop and updates the
 * song number field, and for list moves the selected entry too. To test a change during play, a
 * hook on the host's yield calls the command from inside the running play call. That call then
 * returns with Timer1 set, and the new song starts only when the timer handler runs. The automatic
 * advance arms the same timer.
 */
#include "fixtures/gba_session_rig.h"
#include "game_fixture.h"
#include "ui/commands/navigation_commands.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GameFixture;
using testing_support::GbaRig;
using testing_support::GbaSongPlan;
using testing_support::loopingTrack;
using testing_support::shortTrack;
using testing_support::songWith;

// The number of songs is read from the titles before they are moved into the fixture, so each
// title gets a song of its own.
GameFixture idleGame(std::vector<std::string> titles) {
    std::vector<GbaSongPlan> songs(titles.size(), songWith(shortTrack()));
    return GameFixture(std::move(songs), std::move(titles));
}

// The field is read as hex with the &H prefix and as decimal without it, and is written back as
// hex without padding: "10" is ten, so one more gives &HB. The limits hold the value instead of
// wrapping, so 0 stays 0 and &H200 stays &H200.
TEST(SongNumberCommands, CountWithinZeroTo512AndMarkAManualStop) {
    struct Case {
        void (*command)(Program&);
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {songMinusOne, "&H5", "&H4"},    {songMinusOne, "0", "&H0"},
        {songMinusOne, "1", "&H0"},      {songPlusOne, "&H1FF", "&H200"},
        {songPlusOne, "&H200", "&H200"}, {songPlusOne, "10", "&HB"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case is needed because the manual stop flag stays set once a
        // command has run.
        GameFixture f = idleGame({"A"});
        f.program.window.tstart = c.before;
        c.command(f.program);
        EXPECT_EQ(f.program.window.tstart, c.after) << c.before;
        EXPECT_TRUE(f.program.session.manualStop);
        // Nothing plays, so nothing starts.
        EXPECT_TRUE(f.device->messages.empty());
        EXPECT_FALSE(f.program.window.Timer1);
    }
}

// The number field follows the selected entry's hex prefix, so entry 2, "0002 C", gives &H2.
TEST(ListCommands, MoveWithinTheListAndStopAtItsEnds) {
    GameFixture f = idleGame({"A", "B", "C"});
    Selector& songs = f.program.window.listSongs;
    prevSong(f.program);
    EXPECT_EQ(songs.index, 0);
    nextSong(f.program);
    nextSong(f.program);
    EXPECT_EQ(songs.index, 2);
    EXPECT_EQ(f.program.window.tstart, "&H2");
    nextSong(f.program);
    EXPECT_EQ(songs.index, 2);
    prevSong(f.program);
    EXPECT_EQ(songs.index, 1);
    EXPECT_EQ(f.program.window.tstart, "&H1");
    EXPECT_TRUE(f.program.session.manualStop);
    EXPECT_TRUE(f.device->messages.empty());

    // Index -1 means that nothing is selected, and moving on from there lands on the first entry.
    songs.index = -1;
    nextSong(f.program);
    EXPECT_EQ(songs.index, 0);
}

TEST(ListCommands, EmptyListDoesNothingButMarkTheStop) {
    GameFixture f = idleGame({});
    f.program.window.tstart = "&H7";
    nextSong(f.program);
    prevSong(f.program);
    // Shuffle is tried as well because a random pick from zero entries has no valid index; the
    // field and the selection must both stay as they were.
    f.program.window.cRand = true;
    nextSong(f.program);
    EXPECT_EQ(f.program.window.tstart, "&H7");
    EXPECT_EQ(f.program.window.listSongs.index, -1);
    EXPECT_TRUE(f.program.session.manualStop);
}

TEST(ShuffleCommands, PickRandomSongsAndRestartAPlayingSongWithThem) {
    GameFixture f({songWith(loopingTrack("a")), songWith(shortTrack()), songWith(shortTrack()),
                   songWith(shortTrack())},
                  {"A", "B", "C", "D"});
    f.program.window.tLoops = "0";
    f.program.window.cRand = true;
    // The pick is the random value times the number of choices, rounded down. By song number there
    // are 512 choices, so 0.5 gives 256, or &H100, even though this ROM has only four songs.
    f.host.randomValues = {0.5};
    f.host.onYield = [&] {
        // The command comes while the tick count is 3, and the count stands at 4 when play
        // returns.
        if (f.program.session.tick == 3) {
            songPlusOne(f.program);
        }
    };
    play(f.program);
    // The random number, not the next one.
    EXPECT_EQ(f.program.window.tstart, "&H100");
    EXPECT_TRUE(f.program.window.Timer1);
    EXPECT_EQ(f.program.session.tick, 4);
    EXPECT_EQ(f.host.seedCount, 0);

    // The hook and the timer are cleared so that the second half starts from an idle program.
    f.host.onYield = nullptr;
    f.program.window.Timer1 = false;
    // Over the list the choices are its entries: 0.8 times 4 is 3.2, which selects entry 3. This
    // command seeds the random numbers once, while the song number command above did not seed
    // them.
    f.host.randomValues = {0.8};
    nextSong(f.program);
    EXPECT_EQ(f.host.seedCount, 1);
    EXPECT_EQ(f.program.window.listSongs.index, 3);
    EXPECT_EQ(f.program.window.tstart, "&H3");
}

// With one entry each random value picks entry 0, here 0.9 times 1 rounded down. The selection
// does not change, yet the playing song must still be stopped and the timer set to start it again.
TEST(ShuffleCommands, NextSongWithOneEntryKeepsItAndRestartsIt) {
    GameFixture f({songWith(loopingTrack("a"))}, {"Only"});
    f.program.window.tLoops = "0";
    f.program.window.cRand = true;
    f.host.randomValues = {0.9};
    f.host.onYield = [&] {
        if (f.program.session.tick == 2) {
            nextSong(f.program);
        }
    };
    play(f.program);
    EXPECT_EQ(f.program.window.listSongs.index, 0);
    EXPECT_EQ(f.program.window.tstart, "&H0");
    EXPECT_TRUE(f.program.window.Timer1);
    EXPECT_EQ(f.program.session.tick, 3);
}

TEST(ListCommands, WhilePlayingRestartWithTheNewEntry) {
    GameFixture f({songWith(loopingTrack("a")), songWith(shortTrack(62))}, {"Loop", "Short"});
    f.program.window.tLoops = "0";
    f.host.onYield = [&] {
        if (f.program.session.tick == 2) {
            nextSong(f.program);
        }
    };
    play(f.program);
    EXPECT_TRUE(f.program.window.Timer1);
    // Without this the hook would fire again at tick 2 of the second song and restart it before it
    // could end by itself.
    f.host.onYield = nullptr;
    onTimer1(f.program);
    // One note from each song shows that the first was cut off before its second pass and that the
    // timer handler played the newly selected entry.
    EXPECT_EQ(f.noteOns(), (std::vector<std::string>{"0:64", "0:62"}));
}

struct AdvanceCase {
    const char* name;
    bool shuffle;
    bool bySongNumber;
    const char* tstart;
    std::vector<std::string> entries;
    int index;
    double random;
    const char* nextTstart;
    int nextIndex;
};

TEST(AutomaticAdvance, PicksTheNextSongAndArmsTheTimer) {
    // The prefixes differ from the positions on purpose, so a test can tell whether the field was
    // filled from the entry's text or from its index: entry 2 must give &H20, not &H2.
    const std::vector<std::string> four = {"0010 a", "0011 b", "0020 c", "0030 d"};
    const AdvanceCase cases[] = {
        {"next song number", false, true, "&H1F", {}, -1, 0, "&H20", -1},
        {"0x1FF advances to 0x200", false, true, "&H1FF", {}, -1, 0, "&H200", -1},
        {"0x200 repeats", false, true, "&H200", {}, -1, 0, "&H200", -1},
        {"a field that is not normalised is rewritten", false, true, "&h00a", {}, -1, 0, "&HB", -1},
        {"next list entry", false, false, "&H11", four, 1, 0, "&H20", 2},
        {"the last entry plays again", false, false, "&H30", four, 3, 0, "&H30", 3},
        {"an empty list keeps the song", false, false, "&H5", {}, -1, 0, "&H5", -1},
        {"a song outside the list goes to the first entry", false, false, "&H5", four, -1, 0,
         "&H10", 0},
        {"random song number", true, true, "&H3", {}, -1, 0.5, "&H100", -1},
        {"random song number below 512", true, true, "&H3", {}, -1, 0.9999, "&H1FF", -1},
        {"random list entry", true, false, "&H10", four, 0, 0.6, "&H20", 2},
        {"one entry is kept", true, false, "&H10", {"0010 a"}, 0, 0.9, "&H10", 0},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        GbaRig rig;
        WindowState& window = rig.program->window;
        window.cRand = c.shuffle;
        window.auto1 = c.bySongNumber;
        window.auto2 = !c.bySongNumber;
        window.tstart = c.tstart;
        window.listSongs.entries = c.entries;
        window.listSongs.index = c.index;
        // For the random list entry, 0.6 times 4 is 2.4, so entry 2 is picked. The value 0.9999
        // times 512 stays just below 512 and gives &H1FF, so the random choice does not reach the
        // &H200 that counting up can.
        rig.host.randomValues = {c.random};
        advanceAutomatically(*rig.program);
        EXPECT_EQ(window.tstart, c.nextTstart);
        EXPECT_EQ(window.listSongs.index, c.nextIndex);
        // The timer is armed even where the song stays the same, as at the last entry or with an
        // empty list, so that song is played again.
        EXPECT_TRUE(window.Timer1);
        EXPECT_EQ(rig.host.seedCount, c.shuffle ? 1 : 0);
    }
}

} // namespace
} // namespace vemmo

/*
 * Drives the window's play, stop, export, timer and close commands on small generated ROMs with a
 * scripted host, then checks the notes sent, the messages shown and the state the window is left
 * in. A song or an export runs to its end inside the call that starts it, and host.onYield is the
 * tests' way into the middle of it, usually keyed on session.tick. A command given from there only
 * leaves a request: the running song finishes its tick and cleans up, and a later onTimer1 call
 * carries the request out. Timer1 therefore tells after each call whether something is still to
 * follow. The device's messages add up over a whole test, so a second song's notes appear after
 * the first one's.
 */
#include "fixtures/gb_rom_builder.h"
#include "game_fixture.h"
#include "ui/commands/playback_commands.h"
#include "ui/commands/window_events.h"
#include "util/text_file.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GameFixture;
using testing_support::GbaSongPlan;
using testing_support::loopingTrack;
using testing_support::shortTrack;
using testing_support::songWith;

// The songs differ only in their key, so one note-on is enough to tell which of them sounded: 0:62
// can only be song 1.
std::vector<GbaSongPlan> threeShortSongs() {
    return {songWith(shortTrack(60)), songWith(shortTrack(62)), songWith(shortTrack(64))};
}

// Returned as a temporary, so the fixture is built directly in the caller's variable and is not
// moved.
GameFixture threeSongGame() {
    return GameFixture(threeShortSongs(), {"First", "Second", "Third"});
}

// A half rounds to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Blanks between digits are
// skipped, text after the leading digits is dropped (12ab is 12, &HC) and text without a number is
// 0. Negative numbers come out as 32-bit two's complement, while &HFFFF stays 65535 and is not
// taken for -1.
TEST(NormaliseSongNumber, RewritesTheFieldAsRoundedHexadecimal) {
    const std::pair<const char*, const char*> cases[] = {
        {"10", "&HA"},        {"&h1f", "&H1F"}, {"abc", "&H0"},  {"", "&H0"},
        {"2.5", "&H2"},       {"3.5", "&H4"},   {" 1 0", "&HA"}, {"&HFFFF", "&HFFFF"},
        {"-1", "&HFFFFFFFF"}, {"12ab", "&HC"},
    };
    for (const auto& [text, normalised] : cases) {
        WindowState window;
        window.tstart = text;
        normaliseSongNumber(window);
        EXPECT_EQ(window.tstart, normalised) << text;
    }
}

TEST(NoRomLoaded, PlayAndExportOnlyShowTheMessage) {
    // The file field also holds the prompts shown before a ROM is loaded, so these texts must
    // count as no ROM just as an empty field does.
    for (const char* tFile : {"", "To open a ROM use File -> Load ROM . . . (Ctrl+L)",
                              "To open a ROM use \"Load ROM . . .\" -->"}) {
        GameFixture f = threeSongGame();
        f.program.window.tFile = tFile;
        f.program.window.tstart = "10";
        play(f.program);
        exportSong(f.program);
        ASSERT_EQ(f.host.messages.size(), 2u) << tFile;
        for (const MessageBox& box : f.host.messages) {
            EXPECT_EQ(box.text, "Please Load A ROM!");
            EXPECT_EQ(box.title, "No ROM Loaded");
            EXPECT_EQ(box.icon, MessageIcon::Information);
        }
        EXPECT_TRUE(f.host.fileDialogs.empty());
        // The field still holds the decimal text: the check for a ROM comes before the number is
        // rewritten, which would have made it &HA.
        EXPECT_EQ(f.program.window.tstart, "10");
        EXPECT_EQ(f.statusFile(), "(none)");
        EXPECT_TRUE(f.device->messages.empty());
    }
}

TEST(Play, FromIdleShowsTheSongDisablesLoadingAndEndsWithoutAdvancing) {
    GameFixture f({songWith(shortTrack(60)), songWith(shortTrack(62))}, {"Big & Small", "Other"});
    WindowState& window = f.program.window;
    window.gameName = "Game & Co";
    window.tLoops = "3";
    // Leftovers of an earlier song. Starting a song must clear the note, its light and the special
    // event, but must keep the row's enabled switch as the user left it.
    f.program.display.rows[5].setText(TrackCell::Note, "G4");
    f.program.display.rows[5].setLit(TrackCell::Note, true);
    f.program.display.rows[5].enabled = false;
    f.program.display.song.specialEvent = "1.2.3";

    // The hook runs at many yields, but the checks belong to the first one, when the song has just
    // started. The flag limits them to that yield, and testing it after play proves that the hook
    // ran at all.
    bool seen = false;
    f.host.onYield = [&] {
        if (seen) {
            return;
        }
        seen = true;
        EXPECT_EQ(f.program.display.song.title, "Playing Song 0\nGame & Co - Big & Small");
        EXPECT_TRUE(window.enabled.command3Stop);
        EXPECT_TRUE(window.enabled.mStop);
        EXPECT_FALSE(window.enabled.command5Load);
        EXPECT_FALSE(window.enabled.command10);
        EXPECT_FALSE(window.enabled.tLoops);
        EXPECT_EQ(f.program.session.loopLimit, 3);
        EXPECT_EQ(f.program.display.rows[5].text(TrackCell::Note), "");
        EXPECT_FALSE(f.program.display.rows[5].isLit(TrackCell::Note));
        // Rows count from 0 and the track label from 1, so row 5 shows 6.
        EXPECT_EQ(f.program.display.rows[5].text(TrackCell::Trk), "6");
        EXPECT_FALSE(f.program.display.rows[5].enabled);
        EXPECT_EQ(f.program.display.song.specialEvent, "");
        // After its first field the status line holds the ROM path, the catalogue code, the song
        // number, the game and the song title, divided by bars and closed by CR LF. The ampersands
        // stand as they are, not doubled.
        EXPECT_EQ(f.statusFile(), "1.60|" + f.romPath + "|TEST|0|Game & Co|Big & Small\r\n");
    };
    play(f.program);

    EXPECT_TRUE(seen);
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:60"});
    EXPECT_EQ(f.program.display.song.title, "Stopped");
    // A song started by play itself does not lead on to the next. The same song started through
    // onTimer1 would arm the timer again and move the selection.
    EXPECT_FALSE(window.Timer1);
    EXPECT_EQ(window.tstart, "&H0");
    EXPECT_FALSE(f.program.session.manualStop);
    EXPECT_FALSE(f.program.session.playing);
    EXPECT_TRUE(window.enabled.command5Load);
    EXPECT_TRUE(window.enabled.command10);
    EXPECT_TRUE(window.enabled.tLoops);
    EXPECT_FALSE(window.enabled.command3Stop);
    EXPECT_FALSE(window.enabled.mStop);
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(Play, TheNoSoundNoticeIsShownOnceAtTheFirstSongAndNeverBlocksStartUp) {
    GameFixture f = threeSongGame();
    // The notice waits in the window state until a song is started. Showing it must neither stop
    // that song nor happen again with the next, which is why both notes are expected at the end.
    f.program.window.silenceNotice = "There is no sound: no audio output.";
    EXPECT_TRUE(f.host.messages.empty());
    play(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "There is no sound: no audio output.");
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Warning);
    f.program.window.tstart = "&H1";
    play(f.program);
    EXPECT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.noteOns(), (std::vector<std::string>{"0:60", "0:62"}));
}

TEST(Play, SelectsTheSongInTheListOrNothingWhenItIsNotListed) {
    GameFixture f = threeSongGame();
    f.program.window.tstart = "2";
    play(f.program);
    EXPECT_EQ(f.program.window.listSongs.index, 2);
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:64"});

    // songListIndex maps a song number to its row in the list, and -1 marks a song that has no
    // row. The selection is then cleared instead of staying on the song played before.
    f.program.songList.songListIndex[1] = -1;
    f.program.window.tstart = "1";
    play(f.program);
    EXPECT_EQ(f.program.window.listSongs.index, -1);
    EXPECT_EQ(f.program.window.tstart, "&H1");
}

// The milliseconds of `frames` frames of the cartridge, to the next whole millisecond.
std::uint32_t framesMs(int frames) {
    // Rounding up matters because a tick due in a frame cannot come before that frame: 14 frames
    // last 234.4 ms, so the wait ends at 235.
    return static_cast<std::uint32_t>(std::ceil(frames * 1000.0 / 59.7275));
}

TEST(Play, TicksArePacedByTheCartridgesFrameClock) {
    GameFixture f = threeSongGame();
    // The host's own clock is read, not the machine's, so the elapsed time can be compared to the
    // exact millisecond.
    const std::uint32_t start = f.host.now;
    play(f.program);
    // 25 ticks (the note, 24 ticks of waiting, the end) at tempo 70: the frames gather 140 each,
    // a tick takes 75, so the last tick is due in frame 14 (1875 / 140 = 13.4).
    EXPECT_EQ(f.host.now - start, framesMs(14));
}

TEST(Play, RunsTheGameBoyEngineForItsGames) {
    GameFixture f = threeSongGame();
    testing_support::GbSongPlan song;
    const testing_support::GbBytes rest = {0xFF};
    // The first channel has the notes. The other three hold nothing but the end command, so they
    // finish at once and the song's end depends on the first.
    song.channels = {{{0xD8, 0x01, 0xF0, 0x10, 0x30, 0x50, 0xFF}}, {rest}, {rest}, {rest}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    // Overwrites the fixture's GBA game under the same path. The song table field keeps its old
    // value, so the test relies on both builders placing their tables at the same offset.
    testing_support::writeGbRom(plan, f.romPath);
    // The engine keyword of the current catalogue entry decides which player runs; the fixture had
    // set the GBA one.
    f.program.catalog.entries[1].engine = "pkmngbc";

    play(f.program);
    EXPECT_FALSE(f.noteOns().empty());
    EXPECT_EQ(f.program.display.song.title, "Stopped");
    EXPECT_EQ(f.statusFile(), "1.60|" + f.romPath + "|TEST|0|Game|First\r\n");
}

TEST(Timer1, ASongItStartsAdvancesThroughTheListWhenItEndsByItself) {
    GameFixture f = threeSongGame();
    f.program.window.Timer1 = true;
    // Plays song 0 to its end before it returns, then selects song 1 and arms the timer again
    // without starting it. That is why just one note has been sent although the selection has
    // already moved on.
    onTimer1(f.program);
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:60"});
    EXPECT_TRUE(f.program.window.Timer1);
    EXPECT_EQ(f.program.window.listSongs.index, 1);
    EXPECT_EQ(f.program.window.tstart, "&H1");

    // The restart timer fires 20 ms later; the last entry of the list plays again.
    f.program.window.listSongs.index = 2;
    f.program.window.tstart = "&H2";
    onTimer1(f.program);
    EXPECT_EQ(f.program.window.tstart, "&H2");
    EXPECT_TRUE(f.program.window.Timer1);
}

TEST(Timer1, RestartTimerWaits20MsAndRunsUntilNothingIsArmed) {
    GameFixture f = threeSongGame();
    // Needed for runRestartTimer to return: with automatic advance on, the last song of the list
    // would arm the timer again after every pass.
    f.program.window.cAuto = false;
    f.program.window.Timer1 = true;
    std::uint32_t armedAt = f.host.now;
    std::uint32_t startedAt = 0;
    f.host.onYield = [&] {
        // Zero stands for not seen yet, so only the first yield with a song playing sets the start
        // time.
        if (f.program.session.playing && startedAt == 0) {
            startedAt = f.host.now;
        }
    };
    runRestartTimer(f.program);
    EXPECT_EQ(startedAt - armedAt, 20u);
    EXPECT_FALSE(f.program.window.Timer1);
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:60"});
}

TEST(Timer1, AutoNextOffOrManualStopEndsTheChain) {
    GameFixture f = threeSongGame();
    f.program.window.cAuto = false;
    onTimer1(f.program);
    EXPECT_FALSE(f.program.window.Timer1);

    f.program.window.cAuto = true;
    stop(f.program); // no song plays: the flag waits for the next song's end
    // The song plays, but its end uses up the flag left by the earlier stop. It therefore counts
    // as stopped by hand, arms no timer and leaves the flag cleared for the song after it.
    onTimer1(f.program);
    EXPECT_FALSE(f.program.window.Timer1);
    EXPECT_FALSE(f.program.session.manualStop);
}

TEST(Play, DuringASongStopsItAfterTheTickAndRestartsFromTheTimer) {
    GameFixture f({songWith(loopingTrack("a")), songWith(shortTrack(62))}, {"Loop", "Short"});
    // For playing, a limit of 0 means no limit, so this looping song can end only because it is
    // asked to.
    f.program.window.tLoops = "0";
    int ticksAfterRequest = -1;
    f.host.onYield = [&] {
        // The second condition keeps the request to one, even if the host yields again during tick
        // 5.
        if (f.program.session.tick == 5 && ticksAfterRequest < 0) {
            f.program.window.tstart = "1";
            // A nested play does not start song 1. It asks the running song to stop, arms the
            // timer and returns, so the tick is still 5 here; the outer call then completes that
            // tick and ends with 6.
            play(f.program);
            ticksAfterRequest = f.program.session.tick;
            EXPECT_TRUE(f.program.session.stopRequested);
            EXPECT_TRUE(f.program.window.Timer1);
        }
    };
    play(f.program);
    EXPECT_EQ(ticksAfterRequest, 5);
    EXPECT_EQ(f.program.session.tick, 6);
    EXPECT_EQ(f.program.display.song.title, "Stopped");
    EXPECT_TRUE(f.program.window.Timer1);
    // A replaced song must not count as stopped by hand, or the song that follows would not
    // advance at its own end.
    EXPECT_FALSE(f.program.session.manualStop);

    // The song the timer starts advances when it ends by itself.
    f.host.onYield = nullptr;
    onTimer1(f.program);
    EXPECT_EQ(f.noteOns(), (std::vector<std::string>{"0:64", "0:62"}));
    // Song 1 is the last in the list, so the timer is armed to play it again.
    EXPECT_TRUE(f.program.window.Timer1);
}

TEST(Stop, EndsTheSongAfterItsTickWithoutAdvancing) {
    GameFixture f({songWith(loopingTrack("a"))}, {"Loop"});
    f.program.window.tLoops = "0";
    f.host.onYield = [&] {
        if (f.program.session.tick == 30) {
            stop(f.program);
        }
    };
    // Started through the timer on purpose: a natural end would arm Timer1 again, so finding it
    // off shows that the stop prevented the advance. The stop request comes in tick 30, that tick
    // is completed, and the counter ends at 31.
    onTimer1(f.program);
    EXPECT_EQ(f.program.session.tick, 31);
    EXPECT_FALSE(f.program.window.Timer1);
    EXPECT_FALSE(f.program.session.manualStop);
    EXPECT_EQ(f.program.display.song.title, "Stopped");
}

// One pass lasts 24 ticks, so the jumps fall in ticks 24 and 48. The second jump reaches the limit
// of 2, but tick 48 is still completed: its note is sent as the third, after those of ticks 0 and
// 24, and the counter ends at 49.
TEST(Play, LoopLimitEndsTheSongInTheTickOfThatJump) {
    GameFixture f({songWith(loopingTrack("a"))}, {"Loop"});
    f.program.window.tLoops = "2";
    play(f.program);
    EXPECT_EQ(f.program.display.song.loop, "2");
    // The tick of the second jump also starts the third pass's note.
    EXPECT_EQ(f.program.session.tick, 49);
    EXPECT_EQ(f.noteOns(), (std::vector<std::string>{"0:64", "0:64", "0:64"}));
}

// The cases sit just outside the ranges: &H10000 is 65536, one above the highest song number, and
// 256 is one above the highest loop limit. A loop limit with a fraction is refused, whereas a
// fraction in the song number is rounded.
TEST(Refusals, SongNumberOutsideTheTablesOrAnUnusableLoopLimitStartsNothing) {
    struct Case {
        const char* tstart;
        const char* tLoops;
        const char* title;
    };
    const Case cases[] = {
        {"&H10000", "2", "Invalid Song Number"}, {"-1", "2", "Invalid Song Number"},
        {"0", "256", "Invalid Loop Limit"},      {"0", "2.5", "Invalid Loop Limit"},
        {"0", "-1", "Invalid Loop Limit"},
    };
    for (const Case& c : cases) {
        GameFixture f = threeSongGame();
        f.program.window.tstart = c.tstart;
        f.program.window.tLoops = c.tLoops;
        // A marker for the display: a refusal has to come before anything of the song is shown, so
        // this title must survive.
        f.program.display.song.title = "Game";
        play(f.program);
        ASSERT_EQ(f.host.messages.size(), 1u) << c.tstart << " " << c.tLoops;
        const MessageBox& box = f.host.messages[0];
        EXPECT_EQ(box.title, c.title);
        // Both refusals name the range that is allowed; which one to expect follows from the title
        // of the case.
        EXPECT_NE(box.text.find(std::string(c.title) == "Invalid Song Number" ? "0 to 65535"
                                                                              : "0 to 255"),
                  std::string::npos)
            << box.text;
        EXPECT_EQ(f.program.display.song.title, "Game");
        EXPECT_EQ(f.statusFile(), "(none)");
        EXPECT_TRUE(f.device->messages.empty());
        EXPECT_TRUE(f.program.window.enabled.command5Load);
    }
}

TEST(Refusals, WhilePlayingTheSongGoesOn) {
    GameFixture f({songWith(loopingTrack("a"))}, {"Loop"});
    f.program.window.tLoops = "3";
    f.host.onYield = [&] {
        // The refusal itself adds a message, so the empty list lets this request through once
        // only.
        if (f.program.session.tick == 2 && f.host.messages.empty()) {
            f.program.window.tstart = "&H10000";
            play(f.program);
            // The number is checked before the running song is touched. A refused request must
            // neither stop it nor arm the timer, and the song goes on to its third jump.
            EXPECT_FALSE(f.program.session.stopRequested);
            EXPECT_FALSE(f.program.window.Timer1);
        }
    };
    play(f.program);
    EXPECT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.program.display.song.loop, "3");
}

TEST(RomFile, MissingAtSongStartIsShownAndEndsAsAManualStop) {
    GameFixture f = threeSongGame();
    // The fixture's path still names the file, so the failure appears only when the song start
    // tries to open it.
    std::filesystem::remove(f.romPath);
    f.program.window.Timer1 = true;
    onTimer1(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].text.find(f.romPath), std::string::npos);
    EXPECT_NE(f.host.messages[0].text.find("No such file"), std::string::npos);
    // The timer was armed before the call. Left armed, it would try the same missing file again
    // and show the message each time.
    EXPECT_FALSE(f.program.window.Timer1);
    EXPECT_EQ(f.program.display.song.title, "Stopped");
    EXPECT_TRUE(f.program.window.enabled.command5Load);
}

// The game's last song, the file's last bytes, cut after its first note's wait: the file ends
// where its stream goes on.
struct GameCutInItsLastSong : GameFixture {
    GameCutInItsLastSong()
        : GameFixture({songWith(shortTrack(60)), songWith(shortTrack(62)),
                       songWith({0xBD, 0, 0xBE, 100, 0xD7, 67, 100, 0x8C, 0x8C, 0xB1})},
                      {"First", "Second", "Third"}) {
        // Removes the second wait and the end command. The first wait is now the last byte of the
        // file, so the song plays normally until that wait is over and the next command is due.
        std::filesystem::resize_file(romPath, std::filesystem::file_size(romPath) - 2);
        // The fixture selects song 0, so the number field and the list row are moved together to
        // the cut song.
        program.window.tstart = "&H2";
        program.window.listSongs.index = 2;
    }
};

TEST(CutImage, PlayStopsWhereTheStreamRunsOffTheEndAndDoesNotAdvance) {
    GameCutInItsLastSong f;
    // The size after the cut is also the offset of the first missing byte, which the message has
    // to name.
    const auto cut = static_cast<std::int32_t>(std::filesystem::file_size(f.romPath));
    // Started by the timer, a song that ends by itself advances; this one fails.
    f.program.window.Timer1 = true;
    onTimer1(f.program);
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:67"}) << "played up to the cut";
    // The note and its wait fill ticks 0 to 23. Tick 24 reads past the end and is still counted,
    // which gives 25.
    EXPECT_EQ(f.program.session.tick, 25) << "stopped after the tick that read past the end";
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "the song reads past the end of the ROM at &H" +
                                           hexText(cut) + "; the image may be truncated");
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(f.program.window.Timer1) << "no automatic advance from a failed song";
    EXPECT_EQ(f.program.window.tstart, "&H2");
    EXPECT_EQ(f.program.display.song.title, "Stopped");
    EXPECT_TRUE(f.program.window.enabled.command5Load);

    // The songs before the cut play as before.
    f.host.messages.clear();
    f.program.window.tstart = "&H1";
    play(f.program);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.noteOns().back(), "0:62");
}

TEST(CutImage, ExportShowsTheFailureAndWritesNoFile) {
    GameCutInItsLastSong f;
    const std::string path = f.program.programFolder + "song.mid";
    // The dialog gets a valid path, so the export really starts and fails only when the song's
    // data runs out.
    f.host.saveFileAnswers.push_back(path);
    exportSong(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].text.find("reads past the end of the ROM"), std::string::npos);
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(f.program.midiOut.exporting);
    EXPECT_TRUE(f.program.window.enabled.command5Load);
}

// The first request, in tick 3, is answered No and the song must play on, or tick 6 would never
// come. The second is answered Yes: tick 6 is completed, the counter ends at 7, and the device is
// closed and the program quits once.
TEST(CloseRequest, DuringASongEndsItAndThenTheProgram) {
    GameFixture f({songWith(loopingTrack("a"))}, {"Loop"});
    f.program.window.tLoops = "0";
    f.host.answers.push_back(MessageAnswer::No);
    f.host.answers.push_back(MessageAnswer::Yes);
    f.host.onYield = [&] {
        if (f.program.session.tick == 3 || f.program.session.tick == 6) {
            requestClose(f.program);
        }
    };
    f.program.window.Timer1 = true;
    onTimer1(f.program);
    EXPECT_EQ(f.program.session.tick, 7);
    EXPECT_EQ(f.host.quitCount, 1);
    EXPECT_FALSE(f.program.window.Timer1);
    EXPECT_FALSE(f.device->isOpen);
    // Nothing restarts after a quit.
    f.program.window.Timer1 = true;
    runRestartTimer(f.program);
    // The looping song plays its next note in tick 24, so a single note-on covers the whole test:
    // one from the song's start and none from the timer armed after the quit.
    EXPECT_EQ(f.noteOns().size(), 1u);
}

TEST(SpeedKeys, ChangeThePacingOfTheNextTick) {
    GameFixture f = threeSongGame();
    f.host.onYield = [&] {
        // The key doubles the tempo from 70 to 140. Testing for 70 makes the press happen once;
        // otherwise another yield in tick 0 could double it again.
        if (f.program.session.tick == 0 && f.program.session.tempo == 70) {
            onKeyPress(f.program, '.');
        }
    };
    const std::uint32_t start = f.host.now;
    play(f.program);
    // The key lands in the first tick's wait, which is counted again at the new speed: 25 ticks
    // of 75 at 280 a frame are due in frame 7 (1875 / 280 = 6.7) instead of 14.
    EXPECT_EQ(f.host.now - start, framesMs(7));
    EXPECT_EQ(f.program.display.song.spd, "140");
}

// Gives an empty string for a file that cannot be read, so a missing export fails the content
// checks that use it.
std::string fileBytes(const std::string& path) {
    std::string error;
    return readWholeFile(path, error).value_or("");
}

TEST(ExportSong, AsksForTheFileAndWritesTheSongWithItsLiteralName) {
    GameFixture f({songWith(shortTrack(60))}, {"Big & Small"});
    f.program.window.gameName = "Game & Co";
    const std::string path = f.program.programFolder + "song.mid";
    f.host.saveFileAnswers.push_back(path);
    std::string titleDuringExport;
    // Keeps the title seen at the latest yield, because the window shows something else once the
    // export is over.
    f.host.onYield = [&] { titleDuringExport = f.program.display.song.title; };

    exportSong(f.program);

    ASSERT_EQ(f.host.fileDialogs.size(), 1u);
    const FileDialog& dialog = f.host.fileDialogs[0];
    EXPECT_EQ(dialog.title, "Export to MIDI File");
    EXPECT_EQ(dialog.initialName, "Big & Small.mid");
    EXPECT_EQ(dialog.initialFolder, f.program.programFolder);
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0],
              (std::pair<std::string, std::string>{"MIDI Files (*.mid)", "*.mid"}));
    EXPECT_EQ(dialog.filters[1], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
    EXPECT_EQ(f.program.window.tmidi, path);
    EXPECT_EQ(titleDuringExport, "Exporting Song 0\nGame & Co - Big & Small");
    EXPECT_EQ(f.statusFile(), "1.60|" + f.romPath + "|TEST|0|Game & Co|Big & Small\r\n");

    const std::string bytes = fileBytes(path);
    // The length is given because the header contains zero bytes, at which a plain literal would
    // end. It reads: MThd, a header length of 6, format 0, one track, and 48 ticks to the quarter
    // note.
    EXPECT_EQ(bytes.substr(0, 14), std::string("MThd\0\0\0\6\0\0\0\1\0\x30", 14));
    const std::string name = "Game & Co - Big & Small";
    // FF 03 is the track name event, followed by the length and the text. The name has 23
    // characters, which fits the single length byte, and including that byte makes the match
    // exact: a longer name would carry another length.
    EXPECT_NE(bytes.find(std::string("\xFF\x03", 2) + static_cast<char>(name.size()) + name),
              std::string::npos);
    // The note of the song goes into the file; the device is never opened for an export.
    EXPECT_NE(bytes.find("\x90\x3C"), std::string::npos);
    EXPECT_EQ(f.device->openCount, 0);
    EXPECT_TRUE(f.noteOns().empty());
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "MIDI File Successfully Written");
    EXPECT_FALSE(f.program.midiOut.exporting);
    EXPECT_FALSE(f.program.window.Timer1);
}

TEST(ExportSong, AnUntitledSongIsNamedAfterTheGameAloneWithoutADanglingDash) {
    // Two songs but one title: song 1 exists in the ROM and has no entry in the list.
    GameFixture f({songWith(shortTrack(60)), songWith(shortTrack(62))}, {"Listed"});
    f.program.window.gameName = "Game & Co";
    f.program.window.tstart = "&H1";
    const std::string path = f.program.programFolder + "song.mid";
    f.host.saveFileAnswers.push_back(path);

    exportSong(f.program);

    const std::string bytes = fileBytes(path);
    const std::string name = "Game & Co";
    // The length byte must be 9, the size of the game's name alone, so a dash left behind it would
    // not match.
    EXPECT_NE(bytes.find(std::string("\xFF\x03", 2) + static_cast<char>(name.size()) + name),
              std::string::npos);
    EXPECT_EQ(f.statusFile(), "1.60|" + f.romPath + "|TEST|1|Game & Co|\r\n");
}

TEST(ExportSong, AFileThatCannotBeCreatedIsShownAndLeavesTheWindowAsItWas) {
    GameFixture f = threeSongGame();
    f.program.display.song.title = "Game";
    // The folder is never created, so opening the file fails although the dialog returned a path.
    const std::string path = f.program.programFolder + "missing/song.mid";
    f.host.saveFileAnswers.push_back(path);
    exportSong(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].text.find(path), std::string::npos);
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Critical);
    // A failed play leaves the title at Stopped, but an export that cannot create its file must
    // leave the earlier title in place.
    EXPECT_EQ(f.program.display.song.title, "Game");
    EXPECT_TRUE(f.program.window.enabled.command5Load);
    EXPECT_TRUE(f.program.window.enabled.tLoops);
    EXPECT_FALSE(f.program.window.enabled.command3Stop);
    EXPECT_FALSE(f.program.midiOut.exporting);
}

TEST(ExportSong, CancelledDialogOrNoLoopLimitWritesNothing) {
    GameFixture f = threeSongGame();
    f.program.window.tmidi = "before";
    // No answer is queued for the file dialog, which the host treats as cancelled.
    exportSong(f.program);
    EXPECT_EQ(f.host.fileDialogs.size(), 1u);
    EXPECT_EQ(f.program.window.tmidi, "before");
    EXPECT_TRUE(f.host.messages.empty());

    const std::string path = f.program.programFolder + "song.mid";
    // Playing accepts 0 as endless, but an export of a looping song would then never finish. 0.5
    // and text without a number get the same message as 0.
    for (const char* limit : {"0", "0.5", "-3", "none"}) {
        f.host.messages.clear();
        f.program.window.tLoops = limit;
        // Queued in each round so that a dialog opened by mistake would receive a usable path, and
        // the check for the file below would notice the export.
        f.host.saveFileAnswers.push_back(path);
        exportSong(f.program);
        ASSERT_EQ(f.host.messages.size(), 1u) << limit;
        EXPECT_EQ(f.host.messages[0].text, "A loop limit MUST be set when exporting to .MID!");
        EXPECT_EQ(f.host.messages[0].title, "No Loop Limit Set");
        EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Information);
        EXPECT_FALSE(std::filesystem::exists(path)) << limit;
    }
    EXPECT_EQ(f.statusFile(), "(none)");
}

TEST(ExportSong, RefusesALoopLimitOrSongNumberOutsideTheirRanges) {
    // A limit of 1.5 is refused as out of range, unlike 0.5 in the test above, which counts as no
    // limit.
    for (const auto& [tstart, tLoops] :
         {std::pair<const char*, const char*>{"0", "256"}, {"0", "1.5"}, {"&H10000", "2"}}) {
        GameFixture f = threeSongGame();
        f.program.window.tstart = tstart;
        f.program.window.tLoops = tLoops;
        const std::string path = f.program.programFolder + "song.mid";
        f.host.saveFileAnswers.push_back(path);
        exportSong(f.program);
        ASSERT_EQ(f.host.messages.size(), 1u);
        // These words are common to the messages for the song number and for the loop limit, so
        // one check serves all three cases.
        EXPECT_NE(f.host.messages[0].text.find("from 0 to"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(ExportSong, WhileASongPlaysStopsItFirstAndExportsAfterItsCleanUp) {
    GameFixture f({songWith(loopingTrack("a")), songWith(shortTrack(62))}, {"Loop", "Short"});
    f.program.window.tLoops = "1";
    const std::string path = f.program.programFolder + "song.mid";
    bool asked = false;
    f.host.onYield = [&] {
        if (!asked && f.program.session.tick == 4) {
            asked = true;
            f.program.window.tstart = "&H1";
            f.host.saveFileAnswers.push_back(path);
            // Only a request while a song plays: when it returns, no export is running and no file
            // exists. The song completes tick 4 and cleans up, leaving Timer1 armed for the
            // export.
            exportSong(f.program);
            EXPECT_FALSE(f.program.midiOut.exporting);
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    };
    onTimer1(f.program);
    EXPECT_EQ(f.program.session.tick, 5);
    EXPECT_FALSE(f.program.session.playing);
    EXPECT_TRUE(f.program.window.Timer1);
    EXPECT_TRUE(f.host.messages.empty());

    // The timer now carries out the waiting export instead of playing. Song 1's note, key 62 or
    // 3E, goes into the file, and the device keeps just the 0:64 of the interrupted song.
    onTimer1(f.program);
    EXPECT_NE(fileBytes(path).find("\x90\x3E"), std::string::npos);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "MIDI File Successfully Written");
    // The interrupted song was stopped by hand: nothing advances after the export either.
    EXPECT_FALSE(f.program.window.Timer1);
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:64"});
}

TEST(ExportSong, PlayDuringAnExportFinishesTheFileAndThenPlays) {
    GameFixture f({songWith(loopingTrack("a")), songWith(shortTrack(62))}, {"Loop", "Short"});
    // At 24 ticks a pass, 200 loops would take 4800 ticks, so an end at tick 101 can only come
    // from the request in tick 100.
    f.program.window.tLoops = "200";
    const std::string path = f.program.programFolder + "song.mid";
    f.host.saveFileAnswers.push_back(path);
    f.host.onYield = [&] {
        if (f.program.midiOut.exporting && f.program.session.tick == 100) {
            f.program.window.tstart = "1";
            play(f.program);
        }
    };
    exportSong(f.program);
    EXPECT_EQ(f.program.session.tick, 101);
    ASSERT_EQ(f.host.messages.size(), 1u);
    // An export cut short by play still closes its file properly and reports success; the file
    // simply ends earlier.
    EXPECT_EQ(f.host.messages[0].text, "MIDI File Successfully Written");
    EXPECT_EQ(fileBytes(path).substr(0, 4), "MThd");
    EXPECT_TRUE(f.program.window.Timer1);

    f.host.onYield = nullptr;
    onTimer1(f.program);
    // The export's notes went to the file, so the device has received nothing but the song that
    // play asked for.
    EXPECT_EQ(f.noteOns(), std::vector<std::string>{"0:62"});
}

} // namespace
} // namespace vemmo

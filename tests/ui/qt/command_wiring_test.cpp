// The window with the program's own commands behind it, driven as a user would: menus by their
// shortcuts, the buttons, the selectors, the enable boxes, the keys and the close confirmation.
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "fixtures/window_demo_song.h"
#include "midi/fluidsynth_device.h"
#include "ui/commands/window_events.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/main_window.h"
#include "ui/qt/rom_argument.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::writeDataFile;

// Joins the real window to the program's own commands, with a host that answers dialogs from
// queues and records the boxes. State lives twice, in the model (program->window,
// program->display) and in the widgets. Input through the window updates both, whereas a test that
// changes the model directly calls render() before it relies on the widgets.
class CommandWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        // The names hold an ampersand, which Qt takes as a shortcut marker in menus and buttons,
        // so the tests can check that titles reach the widgets unchanged. The first song is 0, the
        // one song the demo ROM contains.
        writeCatalog({"VMDE, Demo & Co, sapphire, vmdemo, vmdemo, &H200, 0, &H0", "ENDFILE"});
        writeDataFile(folder, "vmdemo.lst",
                      crlfLines({"Towns", "0000 Market & Square", "015E Harbour", "END", "Jingles",
                                 "0020 Fanfare", "END", "ENDFILE"}));
        writeDataFile(folder, "vmdemo.map", crlfLines({"ENDFILE"}));
        program = testing_support::makeProgram(host, folder);
        // Start-up reads the catalogue, so the data files are written first. A file rewritten
        // later counts only when it is read again, which for a song list is at the next ROM load.
        startUp(*program, (folder / "vemmo").string());
        window = std::make_unique<MainWindow>(*program, commandHandlers(*program));
        window->show();
        window->activateWindow();
        // Shortcuts and focus need an active window. If activation fails, the failed ASSERT keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Replaces the whole catalogue on disk; entries already in memory stay until the program
    // reloads it.
    void writeCatalog(std::initializer_list<std::string_view> lines) {
        writeDataFile(folder, "vemmo.lst", crlfLines(lines));
    }

    // Loads the demo ROM through File > Load ROM.
    void loadDemoRom() {
        // The answer is queued before the key press because the dialog opens and is answered
        // inside keyClick. With an empty queue the dialog counts as cancelled.
        host.openFileAnswers.push_back(
            testing_support::writeWindowDemoRom(folder / "demo.gba").string());
        key(Qt::Key_L, Qt::ControlModifier);
        // The streamed text is evaluated only when the check fails, and then there is at least one
        // message to show.
        ASSERT_TRUE(host.messages.empty()) << host.messages[0].text;
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), key, modifiers);
    }

    // Finds a widget by its exact object name. ASSERT macros need a function returning void, so a
    // missing widget is reported by name with EXPECT and the null pointer is still returned.
    template <class T> T* child(const QString& name) const {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString text(const char* lineEdit) const {
        return child<QLineEdit>(QLatin1String(lineEdit))->text();
    }
    // The brackets are part of the object name: row 3 is "Check1(3)".
    QCheckBox* box(int row) const {
        return child<QCheckBox>(QStringLiteral("Check1(%1)").arg(row));
    }
    bool enabled(const char* button) const {
        return child<QPushButton>(QLatin1String(button))->isEnabled();
    }
    QAction* item(const char* name) const { return child<QAction>(QLatin1String(name)); }
    QStringList entries(const char* selector) const {
        QStringList list;
        auto* combo = child<QComboBox>(QLatin1String(selector));
        for (int i = 0; i < combo->count(); ++i) {
            list << combo->itemText(i);
        }
        return list;
    }

    std::filesystem::path folder;
    testing_support::FakeHost host;
    std::unique_ptr<Program> program;
    // Declared last, so the window is destroyed before the program and the host it works with.
    std::unique_ptr<MainWindow> window;
};

TEST_F(CommandWiringTest, LoadRomAsksForAFileAndShowsTheGame) {
    loadDemoRom();
    ASSERT_EQ(host.fileDialogs.size(), 1U);
    EXPECT_EQ(host.fileDialogs[0].title, "Load ROM");
    EXPECT_EQ(text("Label23"), QStringLiteral("Demo & Co (VMDE)"));
    EXPECT_EQ(text("tFile"), QString::fromStdString((folder / "demo.gba").string()));
    EXPECT_EQ(entries("listGroups"), QStringList({"1: Towns", "2: Jingles"}));
    EXPECT_EQ(entries("listSongs"), QStringList({"0000: Market & Square", "015E: Harbour"}));
    EXPECT_EQ(text("tstart"), QStringLiteral("&H0"));
}

TEST_F(CommandWiringTest, ACancelledDialogOrAnUnknownRomLeavesTheWindowAsItWas) {
    // Nothing is queued here, so this dialog is cancelled; it must leave neither a box nor a
    // changed title.
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(host.fileDialogs.size(), 1U);
    EXPECT_EQ(text("Label23"), QStringLiteral("No ROM Loaded"));

    host.openFileAnswers.push_back(
        testing_support::writeFakeRom(folder / "x.gba", "ZZZE").string());
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(text("Label23"), QStringLiteral("No ROM Loaded"));
    EXPECT_TRUE(entries("listSongs").isEmpty());
}

TEST_F(CommandWiringTest, TheSelectorsLoadTheGroupsSongsAndSetTheSongNumber) {
    loadDemoRom();
    auto* groups = child<QComboBox>(QStringLiteral("listGroups"));
    groups->setFocus();
    // Changing the group reloads the song selector and selects its first song, which in turn sets
    // the number to 20 hexadecimal.
    QTest::keyClick(groups, Qt::Key_Down);
    EXPECT_EQ(entries("listSongs"), QStringList({"0020: Fanfare"}));
    EXPECT_EQ(text("tstart"), QStringLiteral("&H20"));

    // Going back to Towns selects its first song, 0000, again, so one step down in the song
    // selector lands on 015E.
    QTest::keyClick(groups, Qt::Key_Up);
    auto* songs = child<QComboBox>(QStringLiteral("listSongs"));
    songs->setFocus();
    QTest::keyClick(songs, Qt::Key_Down);
    EXPECT_EQ(text("tstart"), QStringLiteral("&H15E"));
}

TEST_F(CommandWiringTest, EnterInTheSongNumberBoxSelectsTheSongInTheGroupThatListsIt) {
    loadDemoRom();
    auto* songNumber = child<QLineEdit>(QStringLiteral("tstart"));
    // Selecting the old text first makes the typed characters replace it instead of being added to
    // it.
    const auto enter = [&](const char* typed) {
        songNumber->setFocus();
        songNumber->selectAll();
        QTest::keyClicks(songNumber, typed);
        QTest::keyClick(songNumber, Qt::Key_Return);
    };
    const auto selected = [&](const char* selector) {
        return child<QComboBox>(QLatin1String(selector))->currentText();
    };

    enter("&h20");
    EXPECT_EQ(selected("listGroups"), QStringLiteral("2: Jingles"));
    EXPECT_EQ(selected("listSongs"), QStringLiteral("0020: Fanfare"));
    EXPECT_EQ(text("tstart"), QStringLiteral("&H20"));

    // Without the &H prefix the number is decimal: 350 is 256 + 80 + 14, or 15E in hexadecimal.
    // The search covers all groups, so the selector moves back from Jingles to Towns.
    enter("350");
    EXPECT_EQ(selected("listGroups"), QStringLiteral("1: Towns"));
    EXPECT_EQ(selected("listSongs"), QStringLiteral("015E: Harbour"));
    EXPECT_EQ(text("tstart"), QStringLiteral("&H15E"));

    // A song no group lists: nothing selected, the number stays, the group stays.
    enter("&H7");
    EXPECT_EQ(selected("listGroups"), QStringLiteral("1: Towns"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("listSongs"))->currentIndex(), -1);
    EXPECT_EQ(text("tstart"), QStringLiteral("&H7"));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CommandWiringTest, PlusAndMinusMoveTheSelectionWithTheNumber) {
    loadDemoRom();
    // The number is set in the model and render() brings it into the box. 1F is in no group, so a
    // step up reaches 20 and switches to Jingles, and the step down leaves no song selected.
    program->window.tstart = "&H1F";
    window->render();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("sI")), Qt::LeftButton);
    EXPECT_EQ(text("tstart"), QStringLiteral("&H20"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("listSongs"))->currentText(),
              QStringLiteral("0020: Fanfare"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("sD")), Qt::LeftButton);
    EXPECT_EQ(text("tstart"), QStringLiteral("&H1F"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("listSongs"))->currentIndex(), -1);
}

TEST_F(CommandWiringTest, PlayOfATypedNumberShowsTheSongOfWhicheverGroupListsIt) {
    // The ROM's one song is listed in the second group only.
    writeDataFile(
        folder, "vmdemo.lst",
        crlfLines({"Towns", "015E Harbour", "END", "Jingles", "0000 Fanfare", "END", "ENDFILE"}));
    loadDemoRom();
    program->window.tLoops = "1";
    auto* songNumber = child<QLineEdit>(QStringLiteral("tstart"));
    songNumber->setFocus();
    songNumber->selectAll();
    // Return is not pressed, so Play itself has to take up the typed number and find its group.
    QTest::keyClicks(songNumber, "&H0");
    std::string title;
    // The click returns only after the song has ended, when the title has changed again, so the
    // title is caught at the first yield during playback.
    host.onYield = [&] {
        if (title.empty()) {
            title = program->display.song.title;
        }
    };
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Command13")), Qt::LeftButton);
    // The host belongs to the fixture and outlives this test's locals, which the callback holds by
    // reference, so the callback is removed before they go.
    host.onYield = nullptr;
    ASSERT_TRUE(host.messages.empty()) << host.messages[0].text;
    EXPECT_EQ(title, "Playing Song 0\nDemo & Co - Fanfare");
    EXPECT_EQ(child<QComboBox>(QStringLiteral("listGroups"))->currentText(),
              QStringLiteral("2: Jingles"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("listSongs"))->currentText(),
              QStringLiteral("0000: Fanfare"));
}

TEST_F(CommandWiringTest, TheSongNumberBoxFitsSixCharacters) {
    auto* songNumber = child<QLineEdit>(QStringLiteral("tstart"));
    // QLineEdit keeps a margin of two pixels on each side of its text.
    const int room = songNumber->contentsRect().width() - 4;
    // M is about the widest capital, so the last text leaves room for wide hexadecimal digits as
    // well.
    for (const char* text : {"&H012D", "&HFFFF", "&HMMMM"}) {
        EXPECT_LE(songNumber->fontMetrics().horizontalAdvance(QLatin1String(text)), room) << text;
    }
}

TEST_F(CommandWiringTest, LoadingAnotherRomClearsTheLastSongsRows) {
    loadDemoRom();
    program->window.tLoops = "1";
    // Plays the song to its end before keyClick returns. The next check makes sure that rows were
    // left filled, without which the clearing below would prove nothing.
    key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_FALSE(program->display.rows[0].text(TrackCell::Loc).empty());
    loadDemoRom();
    window->render();
    for (int row = 0; row < trackRowCount; ++row) {
        EXPECT_TRUE(program->display.rows[row].text(TrackCell::Loc).empty()) << row;
        EXPECT_TRUE(program->display.rows[row].text(TrackCell::Note).empty()) << row;
    }
    // The track column is the exception: it stays filled, while location, note and beat are
    // emptied.
    EXPECT_FALSE(program->display.rows[0].text(TrackCell::Trk).empty());
    EXPECT_TRUE(program->display.song.beat.empty());
    EXPECT_TRUE(child<QLabel>(QStringLiteral("Label5(0)"))->text().isEmpty());
}

TEST_F(CommandWiringTest, StopIsDisabledAgainAfterAnExport) {
    loadDemoRom();
    program->window.tLoops = "1";
    const std::string path = (folder / "song.mid").string();
    host.saveFileAnswers.push_back(path);
    bool stopDuringExport = false;
    host.onYield = [&] {
        window->render();
        // Collected over all yields, as one moment with Stop enabled is enough; a plain assignment
        // would keep just the last one.
        stopDuringExport = stopDuringExport || enabled("Command3");
    };
    // The window is drawn anew behind a box, as the window's host does.
    std::optional<bool> stopBehindTheBox;
    // Stop has to be off by the time the success box shows, not just after it closes, so the
    // button and the menu item are both sampled while the box is up.
    host.onMessage = [&](const MessageBox&) {
        window->render();
        stopBehindTheBox = enabled("Command3") || item("mStop")->isEnabled();
    };
    key(Qt::Key_E, Qt::ControlModifier);
    // Both callbacks refer to locals of this test and are removed before those go out of scope.
    host.onYield = nullptr;
    host.onMessage = nullptr;
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(stopDuringExport);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, "MIDI File Successfully Written");
    EXPECT_EQ(stopBehindTheBox, std::optional<bool>(false));
    EXPECT_FALSE(enabled("Command3"));
    EXPECT_FALSE(item("mStop")->isEnabled());
}

TEST_F(CommandWiringTest, PlayWithoutARomSaysSo) {
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Command13")), Qt::LeftButton);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, "Please Load A ROM!");
    EXPECT_EQ(host.messages[0].title, "No ROM Loaded");
}

TEST_F(CommandWiringTest, StopIsEnabledOnlyWhileASongPlays) {
    loadDemoRom();
    struct Seen {
        QString title;
        bool stopButton = false;
        bool stopItem = false;
        QString note;
    };
    std::vector<Seen> seen;
    // The widgets are drawn and sampled at each yield, because by the time keyClick returns the
    // song is over and Stop is disabled again.
    host.onYield = [&] {
        window->render();
        seen.push_back({child<QLabel>(QStringLiteral("Label13"))->text(), enabled("Command3"),
                        item("mStop")->isEnabled(),
                        child<QLabel>(QStringLiteral("Label5(0)"))->text()});
    };
    EXPECT_FALSE(item("mStop")->isEnabled());
    key(Qt::Key_A, Qt::ControlModifier); // Play; with the test's host the song runs to its end
    host.onYield = nullptr;

    // Guards the index used below and shows that the song really ran. Sample 10 is early in the
    // song, yet late enough for the first row to show a note.
    ASSERT_GT(seen.size(), 100U);
    EXPECT_EQ(seen[10].title, QStringLiteral("Playing Song 0\nDemo & Co - Market & Square"));
    EXPECT_TRUE(seen[10].stopButton);
    EXPECT_TRUE(seen[10].stopItem);
    EXPECT_FALSE(seen[10].note.isEmpty());
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label13"))->text(), QStringLiteral("Stopped"));
    EXPECT_FALSE(enabled("Command3"));
    EXPECT_FALSE(item("mStop")->isEnabled());
}

// A right click on a box leaves that row alone enabled and clears the all-tracks box. The
// all-tracks box then works both ways: one click enables every row, the next disables the rows
// again, in the model as well as in the boxes.
TEST_F(CommandWiringTest, ARightClickPlaysOneTrackAloneAndTheAllTracksBoxUndoesIt) {
    QTest::mouseClick(box(3), Qt::RightButton);
    for (int row = 0; row < trackRowCount; ++row) {
        EXPECT_EQ(box(row)->isChecked(), row == 3) << row;
    }
    auto* allTracks = child<QCheckBox>(QStringLiteral("Check2"));
    EXPECT_FALSE(allTracks->isChecked());

    QTest::mouseClick(allTracks, Qt::LeftButton);
    EXPECT_TRUE(allTracks->isChecked());
    for (int row = 0; row < trackRowCount; ++row) {
        EXPECT_TRUE(program->display.rows[row].enabled) << row; // the hidden row 9 too
        EXPECT_TRUE(box(row)->isChecked()) << row;
    }
    QTest::mouseClick(allTracks, Qt::LeftButton);
    EXPECT_FALSE(program->display.rows[9].enabled);
    EXPECT_FALSE(box(0)->isChecked());
}

TEST_F(CommandWiringTest, OptionKeysToggleTheirCheckMarksAndShuffleDisablesTwoButtons) {
    // Auto advance starts switched on, so the first press turns it off and the second restores it.
    key(Qt::Key_F3);
    EXPECT_FALSE(item("mAutoAdvance")->isChecked());
    EXPECT_FALSE(program->window.cAuto);
    key(Qt::Key_F3);
    EXPECT_TRUE(item("mAutoAdvance")->isChecked());

    key(Qt::Key_F4);
    EXPECT_FALSE(item("mSongAutoAdv")->isChecked());
    // auto1 has the opposite sense of the check mark: it is true while the item is unchecked.
    EXPECT_TRUE(program->window.auto1);

    key(Qt::Key_F5);
    EXPECT_TRUE(item("mShuffle")->isChecked());
    EXPECT_FALSE(enabled("sD"));
    // Shuffle disables the buttons alone; the shortcut below shows that the matching menu command
    // stays available.
    EXPECT_FALSE(enabled("Command11"));
    // The menu items still work: Song -1 from &H1 gives &H0.
    program->window.tstart = "&H1";
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(text("tstart"), QStringLiteral("&H0"));
}

TEST_F(CommandWiringTest, TheLoopLimitDialogWritesTheLimit) {
    // A limit that is too high is not cut down to the largest allowed value: 300 gives a message
    // and the default of 2.
    host.textAnswers.push_back("300");
    key(Qt::Key_F2);
    ASSERT_EQ(host.inputBoxes.size(), 1U);
    EXPECT_EQ(host.inputBoxes[0].title, "Set Loop Limit");
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, "Too many loops, setting limit to default of 2.");
    EXPECT_EQ(program->window.tLoops, "2");
}

TEST_F(CommandWiringTest, ASpeedKeyInTheSongNumberBoxChangesTheTempoAndIsTyped) {
    // From a known tempo the steps can be followed: "1" changes nothing, "." doubles 70 to 140,
    // and "=" adds one for 141. The box has the focus, so each key must reach both the window's
    // tempo handling and the text field.
    program->session.tempo = 70;
    auto* songNumber = child<QLineEdit>(QStringLiteral("tstart"));
    songNumber->setFocus();
    songNumber->clear();
    QTest::keyClicks(songNumber, "1.");
    EXPECT_EQ(program->session.tempo, 140);
    EXPECT_EQ(songNumber->text(), QStringLiteral("1."));
    QTest::keyClick(songNumber, '=');
    EXPECT_EQ(program->session.tempo, 141);
}

TEST_F(CommandWiringTest, TheCloseConfirmationKeepsTheWindowOnNo) {
    // close() returns false when the window refuses the close event, which is what the answer No
    // brings about. No is also the box's default answer.
    host.answers.push_back(MessageAnswer::No);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].title, "Confirm Close");
    EXPECT_EQ(host.messages[0].defaultAnswer, std::optional<MessageAnswer>(MessageAnswer::No));
    EXPECT_FALSE(program->session.quitRequested);

    host.answers.push_back(MessageAnswer::Yes);
    // The menu item goes through the same confirmation as closing the window, and quitRequested is
    // set only after Yes.
    item("mExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(program->session.quitRequested);
}

TEST_F(CommandWiringTest, TheRomTitleBoxReloadsTheCatalogueForSupportedRoms) {
    key(Qt::Key_F9);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].title, "Supported ROMs");
    EXPECT_EQ(host.messages[0].text.find("Emerald"), std::string::npos);

    writeCatalog({"VMDE, Demo & Co, sapphire, vmdemo, vmdemo, &H200, 0, &H0",
                  "BPEE, Emerald, sapphire, vmdemo, vmdemo, &H6B5C, 1, &H200", "ENDFILE"});
    // The new catalogue is on disk, but the program still holds the old one until this click. The
    // message count of 2 after the next F9 shows that the click opens no box of its own, and the
    // title stays as it was.
    QTest::mouseClick(child<QLineEdit>(QStringLiteral("Label23")), Qt::LeftButton);
    key(Qt::Key_F9);
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_NE(host.messages[1].text.find("Emerald"), std::string::npos);
    EXPECT_EQ(text("Label23"), QStringLiteral("No ROM Loaded"));
}

TEST_F(CommandWiringTest, AboutShowsTheProgramsNameAndVersion) {
    key(Qt::Key_F11);
    ASSERT_EQ(host.messages.size(), 1U);
    // rfind with position 0 looks at the start of the text alone, so this checks the beginning and
    // leaves the rest of the box free to change.
    EXPECT_EQ(host.messages[0].text.rfind("Vemmo 1.6", 0), 0U);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
}

TEST_F(CommandWiringTest, ARomNamedOnTheCommandLineOpensInTheWindow) {
    std::filesystem::create_directories(folder / "roms");
    const auto rom = testing_support::writeWindowDemoRom(folder / "roms" / "demo.gba");
    const std::filesystem::path before = std::filesystem::current_path();
    // The ROM is named by a relative path, which is resolved against the working directory. That
    // directory belongs to the whole process, so it is restored right after the call, before a
    // failed check could end the test early.
    std::filesystem::current_path(folder);
    const bool named = openRomArgument(*program, {"vemmo", "roms/demo.gba"});
    std::filesystem::current_path(before);
    // openRomArgument changes the program and not the window, so the widgets need drawing before
    // they are read.
    window->render();

    EXPECT_TRUE(named);
    ASSERT_TRUE(host.messages.empty()) << host.messages[0].text << host.messages[0].detail;
    EXPECT_EQ(text("Label23"), QStringLiteral("Demo & Co (VMDE)"));
    // The field shows the full path, although the argument was relative.
    EXPECT_EQ(text("tFile"), QString::fromStdString(rom.string()));
    EXPECT_EQ(entries("listSongs"), QStringList({"0000: Market & Square", "015E: Harbour"}));

    // Load ROM then starts where that ROM lies.
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(host.fileDialogs.size(), 1U);
    EXPECT_EQ(host.fileDialogs[0].initialFolder, (folder / "roms").string() + "/");
}

TEST_F(CommandWiringTest, ARomOnTheCommandLineThatCannotBeOpenedIsReported) {
    const std::string missing = (folder / "missing.gba").string();
    // The result says whether a ROM was named, not whether it loaded: a missing file gives true
    // and a box, while a command line without a ROM gives false and no box.
    EXPECT_TRUE(openRomArgument(*program, {"vemmo", "--", QString::fromStdString(missing)}));
    window->render();
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].title, "Invalid ROM");
    EXPECT_NE(host.messages[0].detail.find(missing), std::string::npos);
    EXPECT_EQ(text("Label23"), QStringLiteral("No ROM Loaded"));

    EXPECT_FALSE(openRomArgument(*program, {"vemmo"}));
    EXPECT_EQ(host.messages.size(), 1U);
}

// Needs neither window nor program, as it tests the argument parsing alone. The first argument is
// the program's name and is skipped, as are options and empty arguments. After "--" a name may
// begin with a dash, and a second ROM is ignored. The path comes out as UTF-8, so U+00E9 becomes
// the bytes C3 A9.
TEST(RomArgument, IsTheFirstArgumentThatIsNoOption) {
    struct Case {
        QStringList arguments;
        std::optional<std::string> rom;
    };
    const Case cases[] = {
        {{"vemmo"}, std::nullopt},
        {{"vemmo", "game.gba"}, "game.gba"},
        {{"vemmo", "/roms/a b.gbc", "second.gba"}, "/roms/a b.gbc"},
        {{"vemmo", "--verbose", "game.gb"}, "game.gb"},
        {{"vemmo", "-x"}, std::nullopt},
        {{"vemmo", "--", "-odd name.gba"}, "-odd name.gba"},
        {{"vemmo", "", "game.gba"}, "game.gba"},
        {{"vemmo", "Caf\u00e9.gba"}, "Caf\xC3\xA9.gba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(romArgument(c.arguments), c.rom) << c.arguments.join(' ').toStdString();
    }
}

// The check mark shows what plays. The machine's own ports are listed too, so only the
// synthesizer's entry is looked at.
TEST_F(CommandWiringTest, TheMidiOutputMenuChecksTheOutputThatPlays) {
    auto* outputs = child<QMenu>(QStringLiteral("mMidiOutput"));
    ASSERT_NE(outputs, nullptr);
    const auto synthesizerChecked = [outputs] {
        // The entries and check marks are brought up to date when the menu is about to show.
        // Raising that signal directly does this without opening a popup.
        QMetaObject::invokeMethod(outputs, "aboutToShow");
        const QList<QAction*> entries = outputs->actions();
        EXPECT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.value(0)->text(), QStringLiteral("Built-in synthesizer"));
        return !entries.isEmpty() && entries[0]->isChecked();
    };

    program->setMidiDevice(std::make_unique<FluidSynthDevice>("none.sf2", "none"));
    EXPECT_TRUE(synthesizerChecked());
    // Without a SoundFont the default rule plays through a port, or not at all: the
    // synthesizer is not what plays, whatever the menu chose last.
    program->midiPortChoice = std::nullopt;
    program->setMidiDevice(std::make_unique<NullMidiDevice>());
    EXPECT_FALSE(synthesizerChecked());
    for (QAction* entry : outputs->actions()) {
        EXPECT_FALSE(entry->isChecked()) << entry->text().toStdString();
    }
}

} // namespace
} // namespace vemmo

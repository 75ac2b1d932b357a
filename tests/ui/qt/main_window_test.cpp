// The window as a user meets it: its layout, what it shows of the window state, and what its
// controls, keys, menus and close box hand to the commands.
#include "ui/model/program.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/display_panel.h"
#include "ui/qt/main_window.h"
#include "ui/qt/window_layout.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vemmo {
namespace {

// Builds the object name of one cell or box, with the row counted from zero: rowName("Label5", 8)
// gives "Label5(8)". The lookups by child() depend on this exact spelling.
QString rowName(const char* name, int row) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(row);
}

// Each test fills in program and handlers first and then calls open(), so the window starts from
// that state. Later changes to program show once render() has run, either called by the test or by
// the window itself after a command.
class MainWindowTest : public ::testing::Test {
protected:
    // Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves only
    // open(), and the test that called it goes on. It may be called again after window.reset() to
    // build a second window.
    void open() {
        window = std::make_unique<MainWindow>(program, handlers);
        window->show();
        window->activateWindow();
        // Keyboard focus and window shortcuts work only in an active window, so the key tests
        // would be unreliable without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // A handler that notes its name when it runs.
    std::function<void()> record(const std::string& name) {
        // The name is captured by value because the handler runs long after the argument is gone.
        // Nothing is noted when the handler is made, only when it is called.
        return [this, name] { calls.push_back(name); };
    }

    // Every command slot notes its own name, so a control wired to the wrong one shows.
    void recordEveryCommand() {
        using H = WindowHandlers;
        // Pointers to members let one loop fill slots of the same type, void(). Handlers that take
        // arguments, such as keyPressed and trackBoxPressed, do not fit this table and are set by
        // the tests that need them.
        const std::pair<std::function<void()> H::*, const char*> commandSlots[] = {
            {&H::loadRom, "loadRom"},
            {&H::exportSong, "exportSong"},
            {&H::play, "play"},
            {&H::stop, "stop"},
            {&H::songMinus, "songMinus"},
            {&H::songPlus, "songPlus"},
            {&H::prevSong, "prevSong"},
            {&H::nextSong, "nextSong"},
            {&H::speedHalve, "speedHalve"},
            {&H::speedMinus, "speedMinus"},
            {&H::speedPlus, "speedPlus"},
            {&H::speedDouble, "speedDouble"},
            {&H::toggleIgnoreMap, "toggleIgnoreMap"},
            {&H::toggleNoteNumbers, "toggleNoteNumbers"},
            {&H::toggleAutoAdvance, "toggleAutoAdvance"},
            {&H::toggleSongListAdvance, "toggleSongListAdvance"},
            {&H::toggleShuffle, "toggleShuffle"},
            {&H::toggleChannelPositions, "toggleChannelPositions"},
            {&H::loopLimitDialog, "loopLimitDialog"},
            {&H::supportedRoms, "supportedRoms"},
            {&H::about, "about"},
            {&H::titleBoxClicked, "titleBoxClicked"},
            {&H::allTracksClicked, "allTracksClicked"},
            {&H::groupSelected, "groupSelected"},
            {&H::songSelected, "songSelected"},
            {&H::restartTimer, "restartTimer"},
        };
        for (const auto& [slot, name] : commandSlots) {
            handlers.*slot = record(name);
        }
    }

    // Finds a descendant at any depth by object name and type, so a control of another class
    // counts as missing too. A miss is recorded as a failure, but the null pointer is still
    // returned: a caller that wants to go on after a miss must check it before use.
    template <class T> T* child(const QString& name) const {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLabel* label(const QString& name) const { return child<QLabel>(name); }
    QAction* item(const char* name) const { return child<QAction>(QLatin1String(name)); }

    // Where a control lies in the client area, in pixels.
    QRect clientRect(const QWidget* widget) const {
        // mapTo adds up the offsets of all the parents in between, so controls nested inside the
        // panel are measured from the same origin as those placed directly on the central widget.
        // The menu bar does not count.
        return {widget->mapTo(window->centralWidget(), QPoint(0, 0)), widget->size()};
    }

    // Program and handlers are what the window is built from. They are declared before it because
    // members are destroyed in reverse order, so both are still alive while the window goes.
    Program program;
    WindowHandlers handlers;
    // Before the window: its handlers still note calls while it is destroyed.
    std::vector<std::string> calls;
    // Kept last among the members so that it is destroyed first.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, HasTheFixedCaptionSizeAndIcon) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vemmo v1.6"));
    // This is the client area alone; the menu bar and the frame come on top of it.
    EXPECT_EQ(window->centralWidget()->size(), QSize(467, 484));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(MainWindowTest, PlacesEveryControlWhereTheLayoutSays) {
    open();
    struct Case {
        const char* name;
        QRect rect;
    };
    // Twips divided by 15.
    const Case cases[] = {
        {"Label23", {0, 0, 465, 19}},       {"tFile", {0, 16, 465, 19}},
        {"listGroups", {48, 40, 369, 21}},  {"Command11", {16, 64, 33, 17}},
        {"listSongs", {48, 64, 369, 21}},   {"Command12", {416, 64, 33, 17}},
        {"Command13", {144, 96, 33, 17}},   {"Command3", {176, 96, 33, 17}},
        {"sD", {224, 96, 9, 17}},           {"tstart", {232, 96, 61, 19}},
        {"sI", {292, 96, 9, 17}},           {"Label10", {0, 120, 473, 393}},
        {"Label13", {0, 120, 465, 33}},     {"Label3", {48, 152, 49, 17}},
        {"Label25", {344, 152, 57, 17}},    {"Label15", {48, 184, 105, 17}},
        {"Label19", {120, 464, 297, 17}},   {"Command8", {160, 168, 9, 13}},
        {"Command9", {184, 168, 9, 13}},    {"Check2", {8, 200, 17, 17}},
        {"Check1(0)", {8, 216, 17, 17}},    {"Label26(0)", {24, 216, 25, 17}},
        {"Label5(8)", {200, 344, 57, 17}},  {"Label5(10)", {200, 360, 57, 17}},
        {"Label9(15)", {368, 440, 17, 17}}, {"Label2(13)", {48, 408, 65, 17}},
        {"Label2(14)", {48, 424, 49, 17}},  {"LabelC(1)", {432, 232, 25, 17}},
    };
    for (const Case& c : cases) {
        const auto* widget = child<QWidget>(QLatin1String(c.name));
        // Stops the test here, since clientRect() would dereference the null pointer.
        ASSERT_NE(widget, nullptr);
        // Compares the widget's own geometry, not the part that is seen. Label10 is 473 wide and
        // ends at 120 + 393 = 513, beyond the client area of 467 by 484, and must still report its
        // full size.
        EXPECT_EQ(clientRect(widget), c.rect) << c.name;
    }
}

TEST_F(MainWindowTest, StartsWithTrackNumbersAllBoxesCheckedAndRowNineHidden) {
    open();
    for (int row = 0; row < trackRowCount; ++row) {
        SCOPED_TRACE(row);
        // Rows 0 to 8 show 1 to 9. Row 9 holds "10" but is hidden, and row 10 shows "10" as its
        // own index, so the visible numbers run on without a gap or a repeat.
        const QString expectedNumber = QString::number(row <= 9 ? row + 1 : row);
        EXPECT_EQ(label(rowName("Label26", row))->text(), expectedNumber);
        EXPECT_EQ(label(rowName("Label5", row))->text(), QString());
        const bool visible = row != 9;
        // isVisibleTo() asks whether the widget would show if the window did, so it reports a cell
        // that was hidden itself and does not depend on the state of the window.
        EXPECT_EQ(label(rowName("Label5", row))->isVisibleTo(window.get()), visible);
        EXPECT_EQ(label(rowName("Label26", row))->isVisibleTo(window.get()), visible);
        auto* box = child<QCheckBox>(rowName("Check1", row));
        EXPECT_EQ(box->isVisibleTo(window.get()), visible);
        EXPECT_TRUE(box->isChecked());
    }
    EXPECT_TRUE(child<QCheckBox>(QStringLiteral("Check2"))->isChecked());
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("Label23"))->text(), QStringLiteral("No ROM Loaded"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("tFile"))->text(),
              QStringLiteral("To open a ROM use File -> Load ROM . . . (Ctrl+L)"));
    // Nothing plays yet, so both ways to stop, this button and the menu item below, start greyed
    // while play is on offer.
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("Command3"))->isEnabled());
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("Command13"))->isEnabled());
    EXPECT_FALSE(item("mStop")->isEnabled());
}

TEST_F(MainWindowTest, CaptionsAreBoldAndCellsTakeTheirColumnColours) {
    open();
    for (const char* caption :
         {"caption:Def", "caption:Special Event", "header:Note", "header:Chan"}) {
        EXPECT_TRUE(label(QLatin1String(caption))->font().bold()) << caption;
    }
    EXPECT_EQ(label(QStringLiteral("header:Velocity"))->text(), QStringLiteral("Velocity"));
    EXPECT_EQ(label(QStringLiteral("header:Chan"))->palette().color(QPalette::WindowText),
              QColor(224, 224, 224));
    EXPECT_EQ(label(QStringLiteral("Label13"))->palette().color(QPalette::WindowText),
              QColor(255, 128, 0));
    EXPECT_EQ(label(QStringLiteral("Label19"))->palette().color(QPalette::WindowText),
              QColor(192, 255, 192));
    EXPECT_EQ(label(QStringLiteral("Label3"))->palette().color(QPalette::WindowText),
              QColor(192, 192, 192));
    EXPECT_EQ(label(rowName("Label2", 4))->palette().color(QPalette::WindowText),
              QColor(0, 192, 0));
    // The mask drops the vertical part of the alignment, which would otherwise make the comparison
    // fail.
    EXPECT_EQ(label(rowName("LabelC", 4))->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The panel is checked by its Window role, the background, whereas the labels above are
    // checked by WindowText, the colour of their letters.
    EXPECT_EQ(child<QWidget>(QStringLiteral("Label10"))->palette().color(QPalette::Window),
              QColor(0, 0, 0));
}

TEST_F(MainWindowTest, CaptionsFitTheirPlacesInTheFontAtHand) {
    open();
    std::vector<std::pair<QString, int>> captions; // name, left in twips
    // The object names are made from the caption texts in the layout tables, so the test follows a
    // changed caption by itself, as long as the window names its labels in the same way.
    for (const layout::TrackColumn& column : layout::trackColumns) {
        captions.emplace_back(QStringLiteral("header:") + QLatin1String(column.header),
                              column.headerLeft);
    }
    for (const layout::SongFieldLayout& field : layout::songFields) {
        captions.emplace_back(QStringLiteral("caption:") + QLatin1String(field.caption),
                              field.captionLeft);
    }
    captions.emplace_back(QStringLiteral("caption:Special Event"),
                          layout::specialEventCaption.left);
    const int clientRight = window->centralWidget()->width();
    for (const auto& [name, left] : captions) {
        const QLabel* caption = label(name);
        ASSERT_NE(caption, nullptr);
        const QRect where = clientRect(caption);
        // The panel runs past the window's edge; what counts is the part that is seen, less a
        // gap of two pixels before whatever follows.
        const int seen = std::min(where.right() + 1, clientRight) - where.left();
        // QRect::right() is the last pixel inside, hence the + 1 above. A caption at 344 with a
        // width of 57 ends at 401, short of the client's 467, so 57 pixels are seen and the text
        // may take 55. The width depends on the font actually found, which is why the message
        // names its family.
        EXPECT_LE(QFontMetrics(caption->font()).horizontalAdvance(caption->text()), seen - 2)
            << name.toStdString() << " in " << caption->font().family().toStdString();
        // The table holds twips, while the label is measured in pixels.
        EXPECT_EQ(where.left(), layout::pixels(left)) << name.toStdString();
        EXPECT_TRUE(caption->font().bold()) << name.toStdString();
    }
}

TEST_F(MainWindowTest, ShowsTheWindowStateLiterallyAfterARender) {
    open();
    WindowState& state = program.window;
    // The title carries a Windows line end and two ampersands. The label has to show a plain
    // newline and keep both ampersands, as expected below.
    program.display.song.title = "Playing Song 1A\r\nR&B Game - Rock & Roll";
    program.display.song.spd = "75";
    program.display.song.specialEvent = "A.12.FF";
    program.display.rows[3].setText(TrackCell::Note, "C5/E5");
    program.display.rows[3].setText(TrackCell::Chan, "DIR");
    program.display.rows[9].setText(TrackCell::Loc, "1F2A4C"); // the hidden row takes updates too
    state.Label23 = "Tom & Jerry (TJ&E)";
    state.tFile = "/roms/tom&jerry.gba";
    // The text of the song number box is a hexadecimal literal with the prefix &H, so here too the
    // ampersand must come through unchanged.
    state.tstart = "&H1A";
    window->render();

    EXPECT_EQ(label(QStringLiteral("Label13"))->text(),
              QStringLiteral("Playing Song 1A\nR&B Game - Rock & Roll"));
    EXPECT_EQ(label(QStringLiteral("Label11"))->text(), QStringLiteral("75"));
    EXPECT_EQ(label(QStringLiteral("Label19"))->text(), QStringLiteral("A.12.FF"));
    EXPECT_EQ(label(rowName("Label5", 3))->text(), QStringLiteral("C5/E5"));
    EXPECT_EQ(label(rowName("LabelC", 3))->text(), QStringLiteral("DIR"));
    EXPECT_EQ(label(rowName("Label2", 9))->text(), QStringLiteral("1F2A4C"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("Label23"))->text(),
              QStringLiteral("Tom & Jerry (TJ&E)"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("tFile"))->text(),
              QStringLiteral("/roms/tom&jerry.gba"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("tstart"))->text(), QStringLiteral("&H1A"));
    // By default a QLabel guesses from the text whether it is rich text. A title out of a ROM or a
    // file could then be taken for markup, so the format has to be fixed.
    for (const char* name : {"Label13", "Label3", "Label19"}) {
        EXPECT_EQ(label(QLatin1String(name))->textFormat(), Qt::PlainText) << name;
    }
}

TEST_F(MainWindowTest, DrawsALoneAmpersandInsteadOfTakingItForAnAccessKey) {
    open();
    QLabel* cell = label(rowName("Label5", 2));
    // The picture of the empty cell is taken before the text is set. Comparing text() would prove
    // nothing, since it returns the ampersand whether or not it is drawn; a swallowed one would
    // leave the two pictures equal.
    const QImage empty = cell->grab().toImage();
    program.display.rows[2].setText(TrackCell::Note, "&");
    window->render();
    EXPECT_NE(cell->grab().toImage(), empty);
}

TEST_F(MainWindowTest, LitCellsFillTheirBackgroundWithTheColumnsLitColour) {
    open();
    struct Case {
        TrackCell cell;
        const char* name;
        QColor lit;
    };
    // Velocity and Pitc share one lit colour, so for these two it is the name of the cell, not the
    // colour, that shows the right column was lit.
    const Case cases[] = {
        {TrackCell::Note, "Label5", QColor(0, 128, 128)},
        {TrackCell::Velocity, "Label20", QColor(128, 0, 128)},
        {TrackCell::Extra, "Label21", QColor(128, 128, 0)},
        {TrackCell::Mod, "Label9", QColor(0, 128, 0)},
        {TrackCell::Pitc, "Label16", QColor(128, 0, 128)},
        {TrackCell::Pan, "Label17", QColor(128, 64, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel* cell = label(rowName(c.name, 12));
        program.display.rows[12].setLit(c.cell, true);
        window->render();
        EXPECT_TRUE(cell->autoFillBackground());
        EXPECT_EQ(cell->palette().color(QPalette::Window), c.lit);
        // Checks what is really painted, not just the palette. Row 12 has no text in this test, so
        // the pixel near the corner shows the background.
        EXPECT_EQ(cell->grab().toImage().pixelColor(1, 1), c.lit);
        // The row above must stay dark, which catches a flag applied to the wrong row or to a
        // whole column.
        EXPECT_FALSE(label(rowName(c.name, 11))->autoFillBackground());

        // Clearing the flag must take the fill away again, not leave the last colour standing.
        program.display.rows[12].setLit(c.cell, false);
        window->render();
        EXPECT_FALSE(cell->autoFillBackground());
    }
    // A column that is never lit ignores the flag.
    program.display.rows[1].setLit(TrackCell::Loc, true);
    window->render();
    EXPECT_FALSE(label(rowName("Label2", 1))->autoFillBackground());
}

TEST_F(MainWindowTest, RendersOnlyTheCellsThatChanged) {
    open();
    DisplayPanel& panel = window->displayPanel();
    // Opening the window has already drawn everything, so a render of unchanged state finds
    // nothing to do. The return value is the number of updates made.
    EXPECT_EQ(panel.render(program.display, program.window.Check2), 0);
    program.display.rows[4].setText(TrackCell::Vol, "100");
    program.display.rows[4].setLit(TrackCell::Pan, true);
    program.display.song.beat = "3";
    // One changed text (Vol), one changed light (Pan) and one changed song field (beat) make
    // three.
    EXPECT_EQ(panel.render(program.display, program.window.Check2), 3);
    // The panel must remember what it has just drawn; otherwise the same three would be counted
    // again.
    EXPECT_EQ(panel.render(program.display, program.window.Check2), 0);
    // Writing the same text again is no change.
    program.display.rows[4].setText(TrackCell::Vol, "100");
    EXPECT_EQ(panel.render(program.display, program.window.Check2), 0);
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAccessKeysAndShortcuts) {
    open();
    struct Case {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool checkable;
    };
    // The ampersand in a caption marks the access key, and text() returns it as written. An empty
    // QKeySequence stands for an item without a shortcut.
    const Case cases[] = {
        {"mLoadROM", "&Load ROM . . .", QKeySequence(Qt::CTRL | Qt::Key_L), false},
        {"mExportSong", "&Export Song to .MID", QKeySequence(Qt::CTRL | Qt::Key_E), false},
        {"mExit", "E&xit", QKeySequence(), false},
        {"mPlay", "&Play", QKeySequence(Qt::CTRL | Qt::Key_A), false},
        {"mStop", "&Stop", QKeySequence(Qt::CTRL | Qt::Key_S), false},
        {"mSP", "Song -1", QKeySequence(Qt::CTRL | Qt::Key_Q), false},
        {"mSN", "Song +1", QKeySequence(Qt::CTRL | Qt::Key_W), false},
        {"mSLP", "Prev Song", QKeySequence(Qt::CTRL | Qt::Key_Z), false},
        {"mSLN", "Next Song", QKeySequence(Qt::CTRL | Qt::Key_X), false},
        {"mIgnoreMap", "&Ignore General MIDI Instrument Map", QKeySequence(Qt::CTRL | Qt::Key_I),
         true},
        {"mSoundConsole", "&Console", QKeySequence(), true},
        {"mSoundSoundFont", "Sound&Font", QKeySequence(), true},
        {"mSoundGeneralMidi", "&General MIDI", QKeySequence(), true},
        {"mStereo", "&Stereo", QKeySequence(), true},
        {"mMIDINumbers", "Show &Notes in MIDI Note Numbers", QKeySequence(Qt::CTRL | Qt::Key_N),
         true},
        {"mLoopLimit", "&Set Loop Limit . . .", QKeySequence(Qt::Key_F2), false},
        {"mAutoAdvance", "&Auto Advance to Next Track", QKeySequence(Qt::Key_F3), true},
        {"mSongAutoAdv", "Use &Song Lists for Auto Advance", QKeySequence(Qt::Key_F4), true},
        {"mShuffle", "Shuffle &Tracks", QKeySequence(Qt::Key_F5), true},
        {"mChannelPositions", "Show &Channel Positions", QKeySequence(), true},
        {"mSupported", "Supported &ROMs . . .", QKeySequence(Qt::Key_F9), false},
        {"mAddToCatalogue", "Add to Catalogue", QKeySequence(), false},
        {"mAbout", "&About . . .", QKeySequence(Qt::Key_F11), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* action = item(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QLatin1String(c.caption));
        EXPECT_EQ(action->shortcut(), c.shortcut);
        EXPECT_EQ(action->isCheckable(), c.checkable);
    }
    QStringList menus;
    // The order of the menu titles is checked along with their texts, since the whole lists are
    // compared.
    for (QAction* menu : window->menuBar()->actions()) {
        menus << menu->text();
    }
    EXPECT_EQ(menus, QStringList({"&File", "&Control", "&Options", "&Help"}));
    const QList<QAction*> fileItems = child<QMenu>(QStringLiteral("mFile"))->actions();
    ASSERT_EQ(fileItems.size(), 4);
    EXPECT_TRUE(fileItems[2]->isSeparator());
    const QList<QAction*> optionItems = child<QMenu>(QStringLiteral("mOptions"))->actions();
    // The nine items of the Options menu, then a separator and Add to Catalogue, then a
    // separator and the MIDI output choice.
    ASSERT_EQ(optionItems.size(), 13);
    // An action that opens a submenu returns it from menu(), while a plain item returns null.
    ASSERT_NE(optionItems[1]->menu(), nullptr);
    EXPECT_EQ(optionItems[1]->text(), QStringLiteral("S&ound"));
    EXPECT_TRUE(optionItems[3]->isSeparator());
    EXPECT_TRUE(optionItems[9]->isSeparator());
    EXPECT_EQ(optionItems[10]->objectName(), QStringLiteral("mAddToCatalogue"));
    EXPECT_TRUE(optionItems[11]->isSeparator());
    ASSERT_NE(optionItems[12]->menu(), nullptr);
    EXPECT_EQ(optionItems[12]->text(), QStringLiteral("MIDI &Output"));
}

TEST_F(MainWindowTest, TheSoundMenuGreysWhatTheEngineLacksAndChecksTheSoundInUse) {
    // The commands' own handlers, on a catalogue of one GB and one GBA game.
    const WindowHandlers wired = commandHandlers(program);
    // Only the four sound handlers are taken over; the other slots stay as they were, so nothing
    // else can act on the program during this test.
    handlers.soundAvailable = wired.soundAvailable;
    handlers.soundInUse = wired.soundInUse;
    handlers.chooseSound = wired.chooseSound;
    handlers.toggleStereo = wired.toggleStereo;
    program.catalog.catalogCount = 2;
    // The entries used here start at 1, matching currentCatalogIndex. The result of engineByName()
    // is dereferenced unchecked, so both engine names must exist.
    program.catalog.entries[1].engine = std::string(engineByName("gb")->keyword);
    program.catalog.entries[2].engine = std::string(engineByName("gba")->keyword);
    // Set before open() so that the first render already sees the GB game.
    program.currentCatalogIndex = 1;
    open();
    QAction* console = item("mSoundConsole");
    QAction* soundFont = item("mSoundSoundFont");
    QAction* generalMidi = item("mSoundGeneralMidi");
    QAction* stereo = item("mStereo");
    ASSERT_TRUE(console && soundFont && generalMidi && stereo);
    EXPECT_TRUE(console->isEnabled());
    EXPECT_FALSE(soundFont->isEnabled());
    EXPECT_TRUE(generalMidi->isEnabled());
    EXPECT_TRUE(console->isChecked()) << "the default for GB songs";
    EXPECT_TRUE(stereo->isEnabled());
    // trigger() acts like a click on the item: the handler changes the program's state, and the
    // check mark must then agree with it.
    stereo->trigger();
    EXPECT_TRUE(program.window.stereo);
    EXPECT_TRUE(stereo->isChecked());

    generalMidi->trigger();
    EXPECT_EQ(program.window.sound, SoundChoice::GeneralMidi);
    EXPECT_TRUE(generalMidi->isChecked());
    EXPECT_FALSE(console->isChecked());
    // Puts the choice back to the console's sound. Without this step General MIDI would still be
    // the chosen sound on the GBA game below, and its check mark would not prove the fallback.
    console->trigger();

    // A GBA cartridge: no console sound yet, so General MIDI plays; the SoundFont can be had.
    program.currentCatalogIndex = 2;
    // Changing the index alone does not touch the menu; the render brings the greyed items and the
    // check marks up to date.
    window->render();
    EXPECT_FALSE(console->isEnabled());
    EXPECT_FALSE(stereo->isEnabled());
    EXPECT_TRUE(soundFont->isEnabled());
    EXPECT_TRUE(generalMidi->isChecked());
    soundFont->trigger();
    EXPECT_EQ(program.window.sound, SoundChoice::SoundFont);
    EXPECT_TRUE(soundFont->isChecked());

    // Back on the GB cartridge the SoundFont stays chosen for the next GBA one, and the console's
    // sound is what plays and is checked.
    program.currentCatalogIndex = 1;
    window->render();
    // The stored choice and the sound in use are two things. The choice remains SoundFont, while
    // the check mark follows what can play on this cartridge.
    EXPECT_EQ(program.window.sound, SoundChoice::SoundFont);
    EXPECT_FALSE(soundFont->isEnabled());
    EXPECT_TRUE(console->isChecked());
    EXPECT_FALSE(soundFont->isChecked());
}

TEST_F(MainWindowTest, TheMidiOutputMenuOffersTheOutputsAndPassesThePickedOne) {
    // Starts with a value so that the empty result at the end proves the handler was called. An
    // optional that began empty would pass even if nothing had run.
    std::optional<std::string> picked = "untouched";
    handlers.midiOutputs = [] {
        return std::vector<MidiOutputChoice>{{"Built-in synthesizer", std::nullopt, false},
                                             {"Synth & Co", std::string("Synth & Co"), true}};
    };
    handlers.chooseMidiOutput = [&picked](const std::optional<std::string>& port) {
        picked = port;
    };
    open();
    auto* outputs = child<QMenu>(QStringLiteral("mMidiOutput"));
    ASSERT_NE(outputs, nullptr);
    // The menu asks for its outputs when it is about to open. Emitting that signal by name fills
    // the menu without putting a popup on the screen.
    QMetaObject::invokeMethod(outputs, "aboutToShow");
    const QList<QAction*> entries = outputs->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Synth & Co"));
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());
    // The first entry has no port name, so picking it must pass on an empty optional and not its
    // caption.
    entries[0]->trigger();
    EXPECT_EQ(picked, std::nullopt);
}

TEST_F(MainWindowTest, CheckMarksAndStopFollowTheWindowState) {
    open();
    // The marks before any change: both auto advance items are on and the other three are off. The
    // changes below turn every one of them round.
    EXPECT_FALSE(item("mIgnoreMap")->isChecked());
    EXPECT_FALSE(item("mMIDINumbers")->isChecked());
    EXPECT_TRUE(item("mAutoAdvance")->isChecked());
    EXPECT_TRUE(item("mSongAutoAdv")->isChecked());
    EXPECT_FALSE(item("mShuffle")->isChecked());

    WindowState& state = program.window;
    state.cIMAP = true;
    // The note number option lives in the display state and not in the window state like its
    // neighbours.
    program.display.cM = true;
    state.cAuto = false;
    // The two flags are set to opposite values, and the song list item must then be unchecked.
    state.auto1 = true;
    state.auto2 = false;
    state.cRand = true;
    // The menu item and the button for stop have separate flags, so both must be set to enable
    // both controls.
    state.enabled.mStop = true;
    state.enabled.command3Stop = true;
    state.enabled.sD = false;
    state.enabled.command11Prev = false;
    window->render();
    EXPECT_TRUE(item("mIgnoreMap")->isChecked());
    EXPECT_TRUE(item("mMIDINumbers")->isChecked());
    EXPECT_FALSE(item("mAutoAdvance")->isChecked());
    EXPECT_FALSE(item("mSongAutoAdv")->isChecked());
    EXPECT_TRUE(item("mShuffle")->isChecked());
    EXPECT_TRUE(item("mStop")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("Command3"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("sD"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("Command11"))->isEnabled());
}

TEST_F(MainWindowTest, EveryShortcutReachesItsCommandEvenFromTheSongNumberBox) {
    recordEveryCommand();
    // The shortcut of a disabled action does nothing, so Ctrl+S would fail here without this flag.
    program.window.enabled.mStop = true;
    open();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    };
    const Case cases[] = {
        {Qt::Key_L, Qt::ControlModifier, "loadRom"},
        {Qt::Key_E, Qt::ControlModifier, "exportSong"},
        {Qt::Key_A, Qt::ControlModifier, "play"},
        {Qt::Key_S, Qt::ControlModifier, "stop"},
        {Qt::Key_Q, Qt::ControlModifier, "songMinus"},
        {Qt::Key_W, Qt::ControlModifier, "songPlus"},
        {Qt::Key_Z, Qt::ControlModifier, "prevSong"},
        {Qt::Key_X, Qt::ControlModifier, "nextSong"},
        {Qt::Key_I, Qt::ControlModifier, "toggleIgnoreMap"},
        {Qt::Key_N, Qt::ControlModifier, "toggleNoteNumbers"},
        {Qt::Key_F2, Qt::NoModifier, "loopLimitDialog"},
        {Qt::Key_F3, Qt::NoModifier, "toggleAutoAdvance"},
        {Qt::Key_F4, Qt::NoModifier, "toggleSongListAdvance"},
        {Qt::Key_F5, Qt::NoModifier, "toggleShuffle"},
        {Qt::Key_F9, Qt::NoModifier, "supportedRoms"},
        {Qt::Key_F11, Qt::NoModifier, "about"},
    };
    auto* songNumber = child<QLineEdit>(QStringLiteral("tstart"));
    auto* play = child<QPushButton>(QStringLiteral("Command13"));
    // A line edit has its own use for some of these keys: Ctrl+A selects all, Ctrl+Z undoes and
    // Ctrl+X cuts. The commands must win over them. The button is the plain case for comparison.
    for (QWidget* focus : std::initializer_list<QWidget*>{songNumber, play}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            focus->setFocus();
            calls.clear();
            QTest::keyClick(focus, c.key, c.modifiers);
            // Comparing the whole list catches a command that runs twice or sets off another one,
            // as well as one that does not run.
            EXPECT_EQ(calls, std::vector<std::string>{c.command});
        }
    }
}

TEST_F(MainWindowTest, StopShortcutDoesNothingWhileNoSongPlays) {
    // The handler is set so that an empty list means the key was held back, not that there was
    // nothing to call. The stop item is left greyed, as it is at the start.
    handlers.stop = record("stop");
    open();
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MainWindowTest, AToggleShowsTheOptionAsTheCommandLeftIt) {
    // Without its command the item's check mark snaps back to the option.
    open();
    QTest::keyClick(window.get(), Qt::Key_F3);
    // Qt flips a checkable action before it reports the trigger. With no command to change cAuto
    // the option is still on, so the mark has to be put back.
    EXPECT_TRUE(item("mAutoAdvance")->isChecked());
    // The first window goes before the handler is set, so that the second one is built with it.
    window.reset();

    // Changes only the state and leaves the menu alone, so the mark seen below must have come from
    // a refresh after the command.
    handlers.toggleAutoAdvance = [this] { program.window.cAuto = !program.window.cAuto; };
    open();
    QTest::keyClick(window.get(), Qt::Key_F3);
    EXPECT_FALSE(program.window.cAuto);
    EXPECT_FALSE(item("mAutoAdvance")->isChecked());
    QTest::keyClick(window.get(), Qt::Key_F3);
    EXPECT_TRUE(item("mAutoAdvance")->isChecked());
}

TEST_F(MainWindowTest, ButtonsForwardTheirCommands) {
    recordEveryCommand();
    // A disabled button swallows the click, and Command3 starts out disabled.
    program.window.enabled.command3Stop = true;
    open();
    const std::pair<const char*, const char*> cases[] = {
        {"Command13", "play"},       {"Command3", "stop"},       {"sD", "songMinus"},
        {"sI", "songPlus"},          {"Command11", "prevSong"},  {"Command12", "nextSong"},
        {"Command8", "speedHalve"},  {"Command6", "speedMinus"}, {"Command7", "speedPlus"},
        {"Command9", "speedDouble"},
    };
    for (const auto& [button, command] : cases) {
        calls.clear();
        QTest::mouseClick(child<QPushButton>(QLatin1String(button)), Qt::LeftButton);
        EXPECT_EQ(calls, std::vector<std::string>{command}) << button;
    }
}

TEST_F(MainWindowTest, TypedCharactersArePreviewedOnceAndStillReachTheFocusedControl) {
    std::string previewed;
    // The handler only looks at the key and returns nothing, so it has no way to keep the
    // character from the control.
    handlers.keyPressed = [&previewed](char key) { previewed += key; };
    open();
    auto* songNumber = child<QLineEdit>(QStringLiteral("tstart"));
    songNumber->setFocus();
    QTest::keyClicks(songNumber, "<,-_+=>.1A");
    EXPECT_EQ(previewed, "<,-_+=>.1A");
    EXPECT_EQ(songNumber->text(), QStringLiteral("<,-_+=>.1A"));
    // Typing also writes the text into the window state without a render, so a command that reads
    // tstart sees what the user has typed.
    EXPECT_EQ(program.window.tstart, "<,-_+=>.1A");

    // A button ignores the key, which then travels to its parents; it is previewed once.
    previewed.clear();
    auto* play = child<QPushButton>(QStringLiteral("Command13"));
    play->setFocus();
    QTest::keyClick(play, '=');
    EXPECT_EQ(previewed, "=");
}

TEST_F(MainWindowTest, TheSongSelectorRunsTheSelectionHandler) {
    // Takes over the real commands, so the selection below changes the song number through the
    // same code as in the program.
    handlers = commandHandlers(program);
    program.window.listSongs.entries = {"0019: Harbour", "001A: Market & Square", "015E: Tower"};
    program.window.listSongs.index = 0;
    program.window.tstart = "&H19";
    open();
    auto* songs = child<QComboBox>(QStringLiteral("listSongs"));
    ASSERT_EQ(songs->count(), 3);
    EXPECT_EQ(songs->itemText(1), QStringLiteral("001A: Market & Square"));
    EXPECT_EQ(songs->currentIndex(), 0);

    songs->setFocus();
    // Down on the closed list moves the selection by one, from entry 0 to entry 1, and counts as a
    // choice by the user.
    QTest::keyClick(songs, Qt::Key_Down);
    EXPECT_EQ(program.window.listSongs.index, 1);
    // The number comes from the front of the entry, without its leading zeros: "001A: Market &
    // Square" gives "&H1A".
    EXPECT_EQ(program.window.tstart, "&H1A");
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("tstart"))->text(), QStringLiteral("&H1A"));

    // A selection made by the program shows without running anything.
    program.window.listSongs.index = 2;
    window->render();
    EXPECT_EQ(songs->currentIndex(), 2);
    // Entry 2 is song 015E. Had the render run the selection handler, the number would no longer
    // be that of entry 1.
    EXPECT_EQ(program.window.tstart, "&H1A");
}

TEST_F(MainWindowTest, TheGroupSelectorHandsTheChosenIndexOn) {
    // Neither a valid index nor the -1 that Qt uses for no selection, so a handler that never ran
    // cannot be mistaken for either.
    int seenIndex = -2;
    // Reads the index while the handler runs, which proves that the window stores the new choice
    // before it calls the command.
    handlers.groupSelected = [this, &seenIndex] { seenIndex = program.window.listGroups.index; };
    program.window.listGroups.entries = {"1: Field", "2: Towns"};
    program.window.listGroups.index = 0;
    open();
    auto* groups = child<QComboBox>(QStringLiteral("listGroups"));
    groups->setFocus();
    QTest::keyClick(groups, Qt::Key_Down);
    EXPECT_EQ(seenIndex, 1);
}

TEST_F(MainWindowTest, TrackBoxesReportTheButtonAndKeepTheirToggle) {
    std::vector<std::pair<int, bool>> presses;
    handlers.trackBoxPressed = [&presses](int row, bool right) {
        presses.emplace_back(row, right);
    };
    handlers.allTracksClicked = record("allTracks");
    open();
    auto* box = child<QCheckBox>(rowName("Check1", 3));

    QTest::mouseClick(box, Qt::RightButton);
    // The row is passed on counted from zero, as in the object name: Check1(3) reports 3.
    EXPECT_EQ(presses, (std::vector<std::pair<int, bool>>{{3, true}}));
    EXPECT_TRUE(box->isChecked()); // the right button does not toggle

    presses.clear();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(presses, (std::vector<std::pair<int, bool>>{{3, false}}));
    EXPECT_FALSE(box->isChecked());
    // The left button does both: it reports the press, and it toggles the box, which carries over
    // into the row's state.
    EXPECT_FALSE(program.display.rows[3].enabled);

    QTest::mouseClick(child<QCheckBox>(QStringLiteral("Check2")), Qt::LeftButton);
    EXPECT_FALSE(program.window.Check2);
    // Presses on single tracks go to their own list, so the only entry here comes from the box for
    // all tracks.
    EXPECT_EQ(calls, std::vector<std::string>{"allTracks"});
}

TEST_F(MainWindowTest, ACommandsChangesToTheBoxesShowAtOnce) {
    // What the solo command does: the box of one row stays, all others clear.
    handlers.trackBoxPressed = [this](int row, bool right) {
        if (right) {
            for (int r = 0; r < trackRowCount; ++r) {
                program.display.rows[r].enabled = r == row;
            }
            program.window.Check2 = false;
        }
    };
    open();
    // The test does not call render() after the click. The window has to refresh itself once the
    // handler returns, or the other boxes would still show their old marks.
    QTest::mouseClick(child<QCheckBox>(rowName("Check1", 5)), Qt::RightButton);
    for (int row = 0; row < trackRowCount; ++row) {
        EXPECT_EQ(child<QCheckBox>(rowName("Check1", row))->isChecked(), row == 5) << row;
    }
    EXPECT_FALSE(child<QCheckBox>(QStringLiteral("Check2"))->isChecked());
}

TEST_F(MainWindowTest, AClickOnTheRomTitleBoxIsForwarded) {
    handlers.titleBoxClicked = record("titleBox");
    open();
    QTest::mouseClick(child<QLineEdit>(QStringLiteral("Label23")), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"titleBox"});
    calls.clear();
    // The second box looks alike but has no command; a click on it must not be taken for one on
    // the title box.
    QTest::mouseClick(child<QLineEdit>(QStringLiteral("tFile")), Qt::LeftButton);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MainWindowTest, ACloseRequestThatIsRefusedKeepsTheWindowOpen) {
    bool allow = false;
    // Captures allow by reference, so that the answer can be changed later without building a new
    // window.
    handlers.closeRequested = [this, &allow] {
        calls.push_back("closeRequested");
        return allow;
    };
    handlers.unload = record("unload");
    open();
    // close() returns false when the close event is refused.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    item("mExit")->trigger();
    EXPECT_TRUE(window->isVisible());
    // The direct close and the Exit item each asked once. No unload is noted, since a refused
    // close must not tear anything down.
    EXPECT_EQ(calls, (std::vector<std::string>{"closeRequested", "closeRequested"}));

    allow = true;
    calls.clear();
    item("mExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    // The order matters: the question comes first, and unload runs once, after consent.
    EXPECT_EQ(calls, (std::vector<std::string>{"closeRequested", "unload"}));
}

TEST_F(MainWindowTest, WithoutACloseHandlerTheWindowCloses) {
    open();
    // closeRequested is empty here. Calling an empty std::function throws, so a missing handler
    // has to count as consent.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, TheArmedRestartTimerFiresItsHandlerUntilDisarmed) {
    int fired = 0;
    handlers.restartTimer = [this, &fired] {
        ++fired;
        // The handler disarms the timer itself, and the window must respect that when the handler
        // returns.
        program.window.Timer1 = false; // as the start of a song does
    };
    open();
    program.window.Timer1 = true;
    // Setting Timer1 only records the wish; the render is what starts the timer.
    window->render();
    // Runs the event loop until the handler has fired, and gives up after five seconds, so that a
    // slow machine does not fail the test.
    EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired > 0; }, 5000));
    EXPECT_EQ(fired, 1);
    // Keeps the event loop going a little longer, so that a timer left running gets the chance to
    // fire again and be noticed.
    QTest::qWait(60);
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace vemmo

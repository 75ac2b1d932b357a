/*
 * Builds the main window, passes what the user does to the handlers and redraws the widgets from
 * the program's state. A control first stores its new value in that state where the handler needs
 * it, then forward runs the handler and render brings the widgets in line. Render compares the
 * state with copies of what was last shown, so unchanged texts and lists are left alone. The
 * widgets and menus must all exist before the first render. An event filter on the application
 * sees keys and mouse buttons before the controls do, and closing asks for consent before it
 * unloads.
 */
#include "ui/qt/main_window.h"

#include "ui/model/program.h"
#include "ui/qt/display_panel.h"
#include "ui/qt/text_codec.h"
#include "ui/qt/window_layout.h"
#include "ui/qt/window_look.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace vemmo {

namespace {

using Handler = std::function<void()> WindowHandlers::*;

// One line of a menu. The handler is a pointer to a member of WindowHandlers, so the tree can be
// written down without a window; buildMenus applies it to handlers_ when the item is triggered.
struct MenuItem {
    const char* name;
    const char* caption; // nullptr for a separator
    QKeySequence shortcut;
    Handler handler; // nullptr for Exit, which closes the window
    bool checkable = false;
};

struct Menu {
    const char* name;
    const char* caption;
    std::vector<MenuItem> items;
};

// The names become object names, and buildMenus, buildSoundMenu and buildOutputMenu look items and
// menus up by them, so a name changed here must change there too.
std::vector<Menu> menuTree() {
    using H = WindowHandlers;
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    return {
        {"mFile",
         "&File",
         {{"mLoadROM", "&Load ROM . . .", ctrl(Qt::Key_L), &H::loadRom},
          {"mExportSong", "&Export Song to .MID", ctrl(Qt::Key_E), &H::exportSong},
          {"mS", nullptr, {}, nullptr},
          {"mExit", "E&xit", {}, nullptr}}},
        {"mControl",
         "&Control",
         {{"mPlay", "&Play", ctrl(Qt::Key_A), &H::play},
          {"mStop", "&Stop", ctrl(Qt::Key_S), &H::stop},
          {"mSP", "Song -1", ctrl(Qt::Key_Q), &H::songMinus},
          {"mSN", "Song +1", ctrl(Qt::Key_W), &H::songPlus},
          {"mSLP", "Prev Song", ctrl(Qt::Key_Z), &H::prevSong},
          {"mSLN", "Next Song", ctrl(Qt::Key_X), &H::nextSong}}},
        {"mOptions",
         "&Options",
         {{"mIgnoreMap", "&Ignore General MIDI Instrument Map", ctrl(Qt::Key_I),
           &H::toggleIgnoreMap, true},
          {"mMIDINumbers", "Show &Notes in MIDI Note Numbers", ctrl(Qt::Key_N),
           &H::toggleNoteNumbers, true},
          {"mS2", nullptr, {}, nullptr},
          {"mLoopLimit", "&Set Loop Limit . . .", QKeySequence(Qt::Key_F2), &H::loopLimitDialog},
          {"mAutoAdvance", "&Auto Advance to Next Track", QKeySequence(Qt::Key_F3),
           &H::toggleAutoAdvance, true},
          {"mSongAutoAdv", "Use &Song Lists for Auto Advance", QKeySequence(Qt::Key_F4),
           &H::toggleSongListAdvance, true},
          {"mShuffle", "Shuffle &Tracks", QKeySequence(Qt::Key_F5), &H::toggleShuffle, true},
          {"mChannelPositions", "Show &Channel Positions", {}, &H::toggleChannelPositions, true},
          {"mS3", nullptr, {}, nullptr},
          {"mAddToCatalogue", "Add to Catalogue", {}, &H::addToCatalogue}}},
        {"mHelp",
         "&Help",
         {{"mSupported", "Supported &ROMs . . .", QKeySequence(Qt::Key_F9), &H::supportedRoms},
          {"mAbout", "&About . . .", QKeySequence(Qt::Key_F11), &H::about}}},
    };
}

// Compares with the text last shown rather than the widget's own, so a render that changes nothing
// leaves the cursor where it is.
void syncText(QLineEdit& edit, std::string& shown, const std::string& text, bool isPath) {
    if (shown == text) {
        return;
    }
    shown = text;
    edit.setText(isPath ? pathText(text) : qtText(text));
    // setText leaves the cursor at the end; moving it back shows the start of a text wider than
    // the field.
    edit.setCursorPosition(0);
}

void syncSelector(QComboBox& combo, std::vector<std::string>& shown, const Selector& selector) {
    // Refilling the list would otherwise send index signals for changes the user did not make.
    const QSignalBlocker blocker(combo);
    if (shown != selector.entries) {
        shown = selector.entries;
        combo.clear();
        for (const std::string& entry : selector.entries) {
            combo.addItem(qtText(entry));
        }
    }
    // An index past the end counts as no selection: 5 with three entries becomes -1. The
    // comparison comes after the refill because adding to an empty combo box selects its first
    // item.
    const int index = selector.index < combo.count() ? selector.index : -1;
    if (combo.currentIndex() != index) {
        combo.setCurrentIndex(index);
    }
}

} // namespace

// The order of the steps matters: the panel must exist before connectPanel, the menus before the
// menu bar's height is asked for, and all of them before render. The window keeps a reference to
// `program`, which must outlive it.
MainWindow::MainWindow(Program& program, WindowHandlers handlers, QWidget* parent)
    : QMainWindow(parent), program_(program), handlers_(std::move(handlers)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vemmo v1.6"));
    // A fixed single border: no maximise button, no resizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(programIcon());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(windowFont());
    client->setFixedSize(layout::pixels(layout::clientWidth), layout::pixels(layout::clientHeight));
    setCentralWidget(client);

    buildUpperArea(client);
    panel_ = new DisplayPanel(client);
    panel_->lower(); // the upper area's controls stay on top where they touch the panel
    connectPanel();
    buildMenus();
    setFixedSize(client->width(), client->height() + menuBar()->sizeHint().height());

    // Only the interval is set here; render starts and stops the timer to follow Timer1 in the
    // window state.
    restartTimer_.setInterval(20);
    connect(&restartTimer_, &QTimer::timeout, this, [this] { forward(handlers_.restartTimer); });

    // The window sees key presses before the control that has the focus.
    qApp->installEventFilter(this);
    render();
}

MainWindow::~MainWindow() {
    // The filter goes first, so events that the unloading may cause no longer reach a window that
    // is being destroyed.
    qApp->removeEventFilter(this);
    // The final release unloads once more, whether or not the window was ever closed.
    if (handlers_.unload) {
        handlers_.unload();
    }
}

void MainWindow::buildUpperArea(QWidget* client) {
    const auto place = [](QWidget* widget, const char* name, layout::TwipsRect where) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(layout::toPixels(where));
    };
    const auto textBox = [&](const char* name, layout::TwipsRect where, bool readOnly) {
        auto* edit = new QLineEdit(client);
        place(edit, name, where);
        edit->setReadOnly(readOnly);
        edit->setAlignment(readOnly ? Qt::AlignCenter : Qt::AlignLeft);
        return edit;
    };
    const auto button = [&](const char* caption, const char* name, layout::TwipsRect where,
                            Handler handler) {
        auto* b = new QPushButton(QLatin1String(caption), client);
        place(b, name, where);
        // The member pointer is captured by value and applied to handlers_ at each click; forward
        // copes with a handler that was not set.
        connect(b, &QPushButton::clicked, this, [this, handler] { forward(handlers_.*handler); });
        return b;
    };
    const auto selector = [&](const char* name, layout::TwipsRect where,
                              Selector WindowState::*field, Handler handler) {
        auto* combo = new QComboBox(client);
        place(combo, name, where);
        combo->setEditable(false);
        // activated reports only the user's choices, also when the same entry is picked again. The
        // index is stored before the handler runs because the handler reads it from the window
        // state.
        connect(combo, &QComboBox::activated, this, [this, field, handler](int index) {
            (program_.window.*field).index = index;
            forward(handlers_.*handler);
        });
        return combo;
    };

    romTitle_ = textBox("Label23", layout::romTitleBox, true);
    // The read-only title box takes the button colour as its background instead of that of an
    // editable field.
    QPalette scrollBarColoured = romTitle_->palette();
    scrollBarColoured.setColor(QPalette::Base, scrollBarColoured.color(QPalette::Button));
    romTitle_->setPalette(scrollBarColoured);
    romPath_ = textBox("tFile", layout::romPathField, true);

    groups_ = selector("listGroups", layout::groupSelector, &WindowState::listGroups,
                       &WindowHandlers::groupSelected);
    songs_ = selector("listSongs", layout::songSelector, &WindowState::listSongs,
                      &WindowHandlers::songSelected);
    prevSong_ = button("<", "Command11", layout::prevSongButton, &WindowHandlers::prevSong);
    nextSong_ = button(">", "Command12", layout::nextSongButton, &WindowHandlers::nextSong);
    play_ = button("Play", "Command13", layout::playButton, &WindowHandlers::play);
    stop_ = button("Stop", "Command3", layout::stopButton, &WindowHandlers::stop);
    songNumber_ = textBox("tstart", layout::songNumberBox, false);
    // textEdited is sent for typing but not for setText, so a render does not write back into
    // tstart.
    connect(songNumber_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The shown copy is updated together with tstart. Otherwise the next render would see a
        // difference, set the text again and throw the cursor to the start while the user is
        // typing.
        shownSongNumber_ = modelText(text);
        program_.window.tstart = shownSongNumber_;
    });
    connect(songNumber_, &QLineEdit::returnPressed, this,
            [this] { forward(handlers_.songNumberEntered); });
    songMinus_ = button("-", "sD", layout::songMinusButton, &WindowHandlers::songMinus);
    songPlus_ = button("+", "sI", layout::songPlusButton, &WindowHandlers::songPlus);
}

void MainWindow::connectPanel() {
    // In the same order as the panel's speedButtons, since the two are paired by position.
    const Handler speed[] = {&WindowHandlers::speedHalve, &WindowHandlers::speedMinus,
                             &WindowHandlers::speedPlus, &WindowHandlers::speedDouble};
    for (std::size_t i = 0; i < panel_->speedButtons().size(); ++i) {
        const Handler handler = speed[i];
        connect(panel_->speedButtons()[i], &QPushButton::clicked, this,
                [this, handler] { forward(handlers_.*handler); });
    }
    for (int row = 0; row < trackRowCount; ++row) {
        QCheckBox* box = panel_->enableBox(row);
        connect(box, &QCheckBox::clicked, this, [this, row](bool checked) {
            // Switching a track has no handler: the box writes straight into the display state
            // that the panel draws from.
            program_.display.rows[row].enabled = checked;
            render();
        });
    }
    connect(panel_->allTracksBox(), &QCheckBox::clicked, this, [this](bool checked) {
        program_.window.Check2 = checked;
        forward(handlers_.allTracksClicked);
    });
}

void MainWindow::buildMenus() {
    for (const Menu& menu : menuTree()) {
        QMenu* m = menuBar()->addMenu(QString::fromLatin1(menu.caption));
        m->setObjectName(QLatin1String(menu.name));
        for (const MenuItem& item : menu.items) {
            if (item.caption == nullptr) {
                m->addSeparator()->setObjectName(QLatin1String(item.name));
                continue;
            }
            QAction* action = m->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QLatin1String(item.name));
            action->setShortcut(item.shortcut);
            action->setCheckable(item.checkable);
            const Handler handler = item.handler;
            // Exit goes through close, so it asks for consent in closeEvent just as the title
            // bar's button does.
            if (handler == nullptr) {
                connect(action, &QAction::triggered, this, &QWidget::close);
            } else {
                connect(action, &QAction::triggered, this,
                        [this, handler] { forward(handlers_.*handler); });
            }
            if (!item.shortcut.isEmpty()) {
                // isMenuShortcut searches this list to decide which keys a text box may not take.
                shortcutItems_.push_back(action);
            }
        }
    }
    // Both submenus are placed by finding menus and items the loop above has created, so they come
    // after it.
    buildSoundMenu();
    buildOutputMenu();
    const auto item = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };
    stopItem_ = item("mStop");
    ignoreMapItem_ = item("mIgnoreMap");
    noteNumbersItem_ = item("mMIDINumbers");
    autoAdvanceItem_ = item("mAutoAdvance");
    songListAdvanceItem_ = item("mSongAutoAdv");
    shuffleItem_ = item("mShuffle");
    channelPositionsItem_ = item("mChannelPositions");
    addToCatalogueItem_ = item("mAddToCatalogue");
}

// Below "Ignore General MIDI Instrument Map", where the choice of instruments belongs.
void MainWindow::buildSoundMenu() {
    auto* options = menuBar()->findChild<QMenu*>(QStringLiteral("mOptions"));
    QAction* noteNumbers = findChild<QAction*>(QStringLiteral("mMIDINumbers"));
    // In this case stereoItem_ is not set, which is why render tests it before use.
    if (options == nullptr || noteNumbers == nullptr) {
        return;
    }
    auto* sound = new QMenu(QStringLiteral("S&ound"), options);
    sound->setObjectName(QStringLiteral("mSound"));
    // insertMenu puts the submenu in front of the note numbers item.
    options->insertMenu(noteNumbers, sound);
    struct Entry {
        const char* name;
        const char* caption;
        SoundChoice sound;
    };
    const Entry entries[] = {
        {"mSoundConsole", "&Console", SoundChoice::Console},
        {"mSoundSoundFont", "Sound&Font", SoundChoice::SoundFont},
        {"mSoundGeneralMidi", "&General MIDI", SoundChoice::GeneralMidi},
    };
    // An action group is exclusive by default, so the three sounds behave as radio items. Stereo
    // stays outside it and toggles on its own.
    auto* group = new QActionGroup(sound);
    for (const Entry& entry : entries) {
        QAction* action = sound->addAction(QLatin1String(entry.caption));
        action->setObjectName(QLatin1String(entry.name));
        action->setCheckable(true);
        group->addAction(action);
        // Copied for the lambda, because `entries` is gone by the time the item is triggered.
        const SoundChoice choice = entry.sound;
        connect(action, &QAction::triggered, this, [this, choice] {
            if (handlers_.chooseSound) {
                handlers_.chooseSound(choice);
            }
            // The click has already marked its own item; render moves the mark to the sound that
            // soundInUse reports, which may be another one.
            render();
        });
        soundItems_.push_back({choice, action});
    }
    sound->addSeparator();
    stereoItem_ = sound->addAction(QStringLiteral("&Stereo"));
    stereoItem_->setObjectName(QStringLiteral("mStereo"));
    stereoItem_->setCheckable(true);
    connect(stereoItem_, &QAction::triggered, this, [this] { forward(handlers_.toggleStereo); });
}

// The outputs are listed afresh each time the submenu opens: ports come and go.
void MainWindow::buildOutputMenu() {
    auto* options = menuBar()->findChild<QMenu*>(QStringLiteral("mOptions"));
    if (options == nullptr) {
        return;
    }
    options->addSeparator();
    QMenu* outputs = options->addMenu(QStringLiteral("MIDI &Output"));
    outputs->setObjectName(QStringLiteral("mMidiOutput"));
    connect(outputs, &QMenu::aboutToShow, this, [this, outputs] {
        // The items of the previous opening are removed first, or the ports would be listed again
        // below them.
        outputs->clear();
        if (!handlers_.midiOutputs) {
            return;
        }
        auto* group = new QActionGroup(outputs);
        for (const MidiOutputChoice& choice : handlers_.midiOutputs()) {
            QAction* action = outputs->addAction(qtText(choice.caption));
            action->setCheckable(true);
            action->setChecked(choice.current);
            group->addAction(action);
            // Copied, since the list of choices lives only until the loop ends and the item is
            // triggered later.
            const auto port = choice.port;
            connect(action, &QAction::triggered, this, [this, port] {
                if (handlers_.chooseMidiOutput) {
                    handlers_.chooseMidiOutput(port);
                }
                render();
            });
        }
    });
}

// The common path of nearly all controls. Handlers change only the state, so the redraw follows
// even when no handler is set. Play runs its whole session inside the handler, so this redraw
// comes after the session has ended.
void MainWindow::forward(const std::function<void()>& handler) {
    if (handler) {
        handler();
    }
    render();
}

// Brings the widgets in line with the state and runs no command by doing so. It uses the widget
// and menu pointers directly, so it must not be called before the constructor has built them.
void MainWindow::render() {
    const WindowState& window = program_.window;
    syncText(*romTitle_, shownRomTitle_, window.Label23, false);
    syncText(*romPath_, shownRomPath_, window.tFile, true);
    syncText(*songNumber_, shownSongNumber_, window.tstart, false);
    syncSelector(*groups_, shownGroups_, window.listGroups);
    syncSelector(*songs_, shownSongs_, window.listSongs);

    play_->setEnabled(window.enabled.command13Play);
    stop_->setEnabled(window.enabled.command3Stop);
    songMinus_->setEnabled(window.enabled.sD);
    prevSong_->setEnabled(window.enabled.command11Prev);
    stopItem_->setEnabled(window.enabled.mStop);
    // Asked anew at each render; without a handler the item stays disabled.
    addToCatalogueItem_->setEnabled(handlers_.canAddToCatalogue && handlers_.canAddToCatalogue());

    // setChecked sends toggled, while the commands hang on triggered, so marking an item runs
    // nothing. It also corrects the mark a click has set by itself when the handler left the state
    // as it was.
    ignoreMapItem_->setChecked(window.cIMAP);
    // Without the handler this holds no value, which equals none of the choices, so no sound is
    // marked.
    const std::optional<SoundChoice> inUse =
        handlers_.soundInUse ? std::optional(handlers_.soundInUse()) : std::nullopt;
    for (const SoundItem& sound : soundItems_) {
        // Without the handler each sound counts as available.
        sound.action->setEnabled(!handlers_.soundAvailable ||
                                 handlers_.soundAvailable(sound.sound));
        sound.action->setChecked(inUse == sound.sound);
    }
    if (stereoItem_ != nullptr) {
        stereoItem_->setChecked(window.stereo);
        // Stereo concerns the console's sound, so it can be used only where that sound is
        // available.
        stereoItem_->setEnabled(!handlers_.soundAvailable ||
                                handlers_.soundAvailable(SoundChoice::Console));
    }
    noteNumbersItem_->setChecked(program_.display.cM);
    autoAdvanceItem_->setChecked(window.cAuto);
    songListAdvanceItem_->setChecked(window.auto2);
    shuffleItem_->setChecked(window.cRand);
    channelPositionsItem_->setChecked(window.showChannelPositions);

    // The timer is touched only when the state differs. Starting a running timer begins its 20 ms
    // again, so renders in quick succession could keep it from ever firing.
    if (window.Timer1 != restartTimer_.isActive()) {
        if (window.Timer1) {
            restartTimer_.start();
        } else {
            restartTimer_.stop();
        }
    }
    panel_->render(program_.display, window.Check2);
}

// A refusal leaves the window open and everything loaded. Without a closeRequested handler the
// window simply closes.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (handlers_.closeRequested && !handlers_.closeRequested()) {
        event->ignore();
        render();
        return;
    }
    if (handlers_.unload) {
        handlers_.unload();
    }
    event->accept();
    render();
}

// Disabled items do not count: while Stop is disabled, Ctrl+S gives false here and the key stays
// with the control that has the focus.
bool MainWindow::isMenuShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : shortcutItems_) {
        if (action->isEnabled() && action->shortcut() == pressed) {
            return true;
        }
    }
    return false;
}

void MainWindow::previewKey(const QKeyEvent& key) {
    const QString text = key.text();
    // Only a key that yields exactly one ASCII character is passed on, so the cast to char below
    // loses nothing: "a" (0x61) goes through, while "é" (0xE9) and arrow keys, which have no text,
    // do not.
    if (text.size() != 1 || text.front().unicode() > 0x7F || !handlers_.keyPressed) {
        return;
    }
    handlers_.keyPressed(static_cast<char>(text.front().unicode()));
    render();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and so sees the events of all its objects; those of other
    // windows, such as dialogs, and of objects that are not widgets pass by.
    if (widget == nullptr || widget->window() != this) {
        return QMainWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key event travels up to the parents when a control ignores it; preview it once, at
        // the control that has the focus, and let it go on to that control.
        QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
        if (widget == target) {
            previewKey(*static_cast<QKeyEvent*>(event));
        }
        break;
    }
    case QEvent::ShortcutOverride:
        // The menu's shortcuts win over a text box's own editing keys (Ctrl+A, Ctrl+Z, Ctrl+X).
        if (isMenuShortcut(*static_cast<QKeyEvent*>(event))) {
            // Stopping the event here keeps the text box from claiming the key as its own, so Qt
            // goes on to trigger the menu item.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        // The press is reported but not consumed: the box still gets it, and a left click then
        // toggles the track through the clicked signal. The handler is what makes the right button
        // count, since a check box does not react to it.
        for (int row = 0; row < trackRowCount; ++row) {
            if (watched == panel_->enableBox(row)) {
                const bool right = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
                if (handlers_.trackBoxPressed) {
                    handlers_.trackBoxPressed(row, right);
                }
                render();
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // A line edit has no clicked signal, so releasing the left button inside the box counts as
        // a click; dragging out before the release cancels it.
        if (watched == romTitle_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            romTitle_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            forward(handlers_.titleBoxClicked);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vemmo

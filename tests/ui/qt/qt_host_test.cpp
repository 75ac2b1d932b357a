// The desktop Host: its yield sleeps in the event loop and redraws the window; its boxes and
// dialogs carry the texts, titles, icons, buttons and filters they are given.
#include "fixtures/temp_paths.h"
#include "ui/model/program.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vemmo {
namespace {

// Runs `act` on the modal dialog as soon as it is up; the dialog's own loop is running then.
void whenModal(std::function<void(QWidget*)> act) {
    // Call this before the call that opens the dialog, because that call blocks until the dialog
    // closes. The timer lives on the heap since it must outlast this function, and it frees itself
    // once it has found a modal widget.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping comes before `act`, which may run the event loop again; another timeout
            // there would start `act` a second time. `deleteLater` puts off the deletion because
            // this lambda runs inside the timer's own signal.
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

// Leaves the detail and the default answer as the struct sets them; tests that need others assign
// them afterwards.
MessageBox messageBox(std::string text, std::string title = "Vemmo",
                      MessageIcon icon = MessageIcon::None,
                      MessageButtons buttons = MessageButtons::Ok) {
    MessageBox box;
    box.text = std::move(text);
    box.title = std::move(title);
    box.icon = icon;
    box.buttons = buttons;
    return box;
}

TEST(QtHostYieldTest, WaitsForTheDeadlineWithoutSpinning) {
    QtHost host;
    const std::uint32_t deadline = host.clockMs() + 40;
    int yields = 0;
    // The signed difference stays right when the 32-bit millisecond clock wraps: with a deadline
    // of 10 and a clock at 4294967290 it is 16, so still ahead, where a plain comparison would
    // call the deadline passed.
    while (static_cast<std::int32_t>(deadline - host.clockMs()) > 0) {
        host.yield(deadline);
        ++yields;
        // One sleeping yield should cover most of the 40 ms. The bound leaves room for a few early
        // wake-ups, while a yield that returns at once reaches 20 long before the deadline.
        ASSERT_LT(yields, 20) << "yield returns before its deadline without any event";
    }
    EXPECT_GE(static_cast<std::int32_t>(host.clockMs() - deadline), 0);
}

TEST(QtHostYieldTest, ReturnsEarlyWhenAnEventArrives) {
    QtHost host;
    bool handled = false;
    QTimer::singleShot(10, [&handled] { handled = true; });
    const std::uint32_t deadline = host.clockMs() + 60'000;
    // A yield may return for some other event before the 10 ms timer fires, so the loop goes on
    // until the flag is set or the minute is over.
    while (!handled && static_cast<std::int32_t>(deadline - host.clockMs()) > 0) {
        host.yield(deadline);
    }
    EXPECT_TRUE(handled);
    // `handled` alone would also be true if yield slept on to the deadline. More than 50 of the 60
    // seconds must be left, which proves the early return and still allows a slow machine almost
    // 10 seconds.
    EXPECT_GT(static_cast<std::int32_t>(deadline - host.clockMs()), 50'000);
}

TEST(QtHostYieldTest, RunsPendingEventsWithoutADeadline) {
    QtHost host;
    bool handled = false;
    // A zero timer is due on the next pass of the event loop, so the single yield below has to run
    // it; there is no loop to give it a second chance.
    QTimer::singleShot(0, [&handled] { handled = true; });
    host.yield(std::nullopt);
    EXPECT_TRUE(handled);
}

// A host with a window to redraw, at every yield to begin with.
class QtHostWithWindow : public ::testing::Test {
protected:
    // The body runs after all members are built, so the host receives the address of a finished
    // window.
    QtHostWithWindow() { host.attachWindow(&window); }

    QLabel* label(const char* name) const { return window.findChild<QLabel*>(QLatin1String(name)); }

    // The order of these members matters: the window refers to the program and the host is given
    // the window, so they are built in this order and destroyed in reverse, the host first.
    std::unique_ptr<Program> program = std::make_unique<Program>();
    MainWindow window{*program, WindowHandlers{}};
    QtHost host;
};

TEST_F(QtHostWithWindow, RedrawsTheWindowAtMostOncePerInterval) {
    host.setRedrawIntervals(0, 0);
    QLabel* spd = label("Label11");
    ASSERT_NE(spd, nullptr);

    program->display.song.spd = "70";
    // The deadline is already reached, so this yield has nothing to wait for, and with intervals
    // of 0 a redraw is due.
    host.yield(host.clockMs());
    EXPECT_EQ(spd->text(), QStringLiteral("70"));

    // One hour in milliseconds. The yield above has just redrawn, so the next redraw is far off
    // and the label must keep 70 although the program already says 71.
    host.setRedrawIntervals(3'600'000, 3'600'000);
    program->display.song.spd = "71";
    host.yield(host.clockMs());
    EXPECT_EQ(spd->text(), QStringLiteral("70"));
    // A box holds the song, so the display behind it is brought up to date first.
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
    // Blocks until the helper accepts the box. The hour has not passed, so the 71 expected below
    // can only come from a redraw that showMessage makes regardless of the interval.
    host.showMessage(messageBox("MIDI File Successfully Written"));
    EXPECT_EQ(spd->text(), QStringLiteral("71"));
}

TEST_F(QtHostWithWindow, FlatOutYieldsStillAnswerEventsAndRedraw) {
    // An export yields once per tick and never waits.
    host.setRedrawIntervals(0, 0);
    QLabel* frame = label("Label24");
    ASSERT_NE(frame, nullptr);
    bool stopPressed = false;
    QTimer::singleShot(5, [&stopPressed] { stopPressed = true; });
    program->display.song.frame = "48";
    const std::uint32_t giveUp = host.clockMs() + 10'000;
    // Both the timer event and the redraw must come through. The ten-second limit ends the loop if
    // one of them never does, and the expectations after it show which.
    while ((!stopPressed || frame->text() != QStringLiteral("48")) &&
           static_cast<std::int32_t>(giveUp - host.clockMs()) > 0) {
        host.yield(std::nullopt);
    }
    EXPECT_TRUE(stopPressed);
    EXPECT_EQ(frame->text(), QStringLiteral("48"));
}

TEST(QtHostMessageTest, TheCloseConfirmationDefaultsToNo) {
    QtHost host;
    MessageBox box = messageBox("Are you sure you want to close Vemmo?", "Confirm Close",
                                MessageIcon::None, MessageButtons::YesNo);
    box.defaultAnswer = MessageAnswer::No;
    QString title;
    QString text;
    bool noIsDefault = false;
    // Capturing locals by reference is sound here because showMessage returns only after the
    // dialog has closed, while they are still alive.
    whenModal([&](QWidget* modal) {
        auto* message = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(message, nullptr);
        title = message->windowTitle();
        text = message->text();
        noIsDefault = message->defaultButton() == message->button(QMessageBox::No);
        // Return presses the default button, so the answer No checks the default through real
        // input as well as through the pointer comparison.
        QTest::keyClick(message, Qt::Key_Return);
    });
    EXPECT_EQ(host.showMessage(box), MessageAnswer::No);
    EXPECT_EQ(title, QStringLiteral("Confirm Close"));
    EXPECT_EQ(text, QStringLiteral("Are you sure you want to close Vemmo?"));
    EXPECT_TRUE(noIsDefault);
}

TEST(QtHostMessageTest, AnswersYesAndNoAsClicked) {
    QtHost host;
    // Spelling out the first `std::pair` fixes the element type, which lets the second entry be
    // plain braces.
    for (const auto& [button, answer] :
         {std::pair{QMessageBox::Yes, MessageAnswer::Yes}, {QMessageBox::No, MessageAnswer::No}}) {
        // The init-capture copies the value; before C++20 a lambda cannot capture a structured
        // binding by its plain name.
        whenModal([button = button](QWidget* modal) {
            QTest::mouseClick(qobject_cast<QMessageBox*>(modal)->button(button), Qt::LeftButton);
        });
        EXPECT_EQ(host.showMessage(messageBox("Overwrite?", "Vemmo", MessageIcon::Warning,
                                              MessageButtons::YesNo)),
                  answer);
    }
}

TEST(QtHostMessageTest, ShowsTextTitleAndIconAsGiven) {
    QtHost host;
    struct Case {
        MessageBox box;
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    // The last case mixes a Windows line break, an ampersand and tags: `\r\n` must arrive as `\n`,
    // and the rest must stay literal.
    const Case cases[] = {
        {messageBox("Too many loops, setting limit to default of 2.", "Vemmo",
                    MessageIcon::Critical),
         "Vemmo", "Too many loops, setting limit to default of 2.", QMessageBox::Critical},
        {messageBox("Please Load A ROM!", "No ROM Loaded", MessageIcon::Information),
         "No ROM Loaded", "Please Load A ROM!", QMessageBox::Information},
        {messageBox("Vemmo 1.6\r\nR&B <b>converter</b>", "Vemmo", MessageIcon::Warning), "Vemmo",
         "Vemmo 1.6\nR&B <b>converter</b>", QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString title;
        QString text;
        // The starting values of icon, format and button count differ from what every case
        // expects, so a lambda that never ran cannot pass.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        int buttons = 0;
        whenModal([&](QWidget* modal) {
            auto* message = qobject_cast<QMessageBox*>(modal);
            title = message->windowTitle();
            text = message->text();
            icon = message->icon();
            format = message->textFormat();
            buttons = static_cast<int>(message->buttons().size());
            QTest::keyClick(message, Qt::Key_Return);
        });
        EXPECT_EQ(host.showMessage(c.box), MessageAnswer::Ok);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(icon, c.icon);
        // With `Qt::AutoText` the `<b>` in the last case could be taken for rich text and vanish
        // from the display.
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(buttons, 1);
    }
    // Built directly because the `messageBox` helper always assigns a title and would hide the
    // struct's own default.
    MessageBox untitled;
    EXPECT_EQ(untitled.title, "Vemmo");
}

TEST(QtHostMessageTest, ShowsTheDetailBelowTheTextAsItIs) {
    QtHost host;
    MessageBox box = messageBox("Unexpected End of File", "Vemmo", MessageIcon::Critical);
    box.detail = "/data/<b>r&b</b>.lst ends after line 5.";
    QString detail;
    Qt::TextFormat format = Qt::AutoText;
    whenModal([&](QWidget* modal) {
        auto* message = qobject_cast<QMessageBox*>(modal);
        detail = message->informativeText();
        // QMessageBox has no getter for the format of its informative text, and `textFormat()`
        // covers only the main text. The label is therefore found by Qt's internal object name,
        // which a Qt upgrade may change.
        auto* label = message->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        format = label->textFormat();
        QTest::keyClick(message, Qt::Key_Return);
    });
    host.showMessage(box);
    EXPECT_EQ(detail, QStringLiteral("/data/<b>r&b</b>.lst ends after line 5."));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(QtHostInputTest, AsksWithPromptTitleAndProposedAnswer) {
    QtHost host;
    const InputBox box{"Enter Loop Limit (1 to 256) (Type in \"0\" for infinite)", "Set Loop Limit",
                       "2"};
    QString prompt;
    QString title;
    QString proposed;
    whenModal([&](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        prompt = input->labelText();
        title = input->windowTitle();
        proposed = input->textValue();
        // The leading space and the trailing word show that the answer comes back untrimmed and
        // unparsed; making a number of it is left to the caller.
        input->setTextValue(QStringLiteral(" 3 loops"));
        input->accept();
    });
    EXPECT_EQ(host.askText(box), std::optional<std::string>(" 3 loops"));
    EXPECT_EQ(prompt, QStringLiteral("Enter Loop Limit (1 to 256) (Type in \"0\" for infinite)"));
    EXPECT_EQ(title, QStringLiteral("Set Loop Limit"));
    EXPECT_EQ(proposed, QStringLiteral("2"));

    // Cancelling gives `nullopt`, which keeps it distinct from an accepted but empty answer.
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(host.askText(box), std::nullopt);
}

TEST(QtHostFileDialogTest, OpenDialogHasTitleFiltersAndFolderAndReturnsTheChoice) {
    const auto folder = testing_support::testTempDir();
    const std::string rom = (folder / "demo.gba").string();
    // The file has to be there before the dialog checks the selection. The temporary stream is
    // flushed and closed at the end of this statement.
    std::ofstream(rom) << "rom";
    QtHost host;
    const FileDialog dialog{"Open ROM",
                            {{"GBA ROMs (*.gba)", "*.gba"}, {"All Files (*.*)", "*.*"}},
                            folder.string(),
                            ""};
    QString title;
    QStringList filters;
    QString directory;
    whenModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        title = files->windowTitle();
        filters = files->nameFilters();
        directory = files->directory().absolutePath();
        files->selectFile(QString::fromStdString(rom));
        // `accept()` is protected in QFileDialog but public in QDialog; being virtual, the call
        // through the base still reaches the file dialog's version.
        static_cast<QDialog*>(files)->accept(); // runs the file dialog's own checks
    });
    EXPECT_EQ(host.chooseOpenFile(dialog), std::optional<std::string>(rom));
    EXPECT_EQ(title, QStringLiteral("Open ROM"));
    EXPECT_EQ(filters, QStringList({"GBA ROMs (*.gba)", "All Files (*)"}));
    // Both sides pass through QDir, so differences in separators or notation do not matter.
    EXPECT_EQ(directory, QDir(QString::fromStdString(folder.string())).absolutePath());

    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(host.chooseOpenFile(dialog), std::nullopt);
}

TEST(QtHostFileDialogTest, SaveDialogAcceptsANewFileName) {
    const auto folder = testing_support::testTempDir();
    // Only the path is made here, not the file, so the dialog has to accept a name that does not
    // exist yet.
    const std::string target = (folder / "song.mid").string();
    QtHost host;
    const FileDialog dialog{"Export to MIDI File",
                            {{"MIDI Files (*.mid)", "*.mid"}, {"All Files (*.*)", "*.*"}},
                            folder.string(),
                            ""};
    QString title;
    whenModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        title = files->windowTitle();
        files->selectFile(QString::fromStdString(target));
        static_cast<QDialog*>(files)->accept(); // runs the file dialog's own checks
    });
    EXPECT_EQ(host.chooseSaveFile(dialog), std::optional<std::string>(target));
    EXPECT_EQ(title, QStringLiteral("Export to MIDI File"));
}

TEST(QtHostFileDialogTest, FilterTextPutsThePatternsInParentheses) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> filters;
        QString expected;
    };
    // Patterns are split at semicolons, trimmed and joined by spaces, so " *.gba ; *.bin " becomes
    // "*.gba *.bin". They replace parentheses already in the label, as with "(anything)", or are
    // appended when it has none. `*.*` turns into `*`, entries are joined by `;;`, and an empty
    // list gives an empty string.
    const Case cases[] = {
        {{{"MIDI Files (*.mid)", "*.mid"}, {"All Files (*.*)", "*.*"}},
         "MIDI Files (*.mid);;All Files (*)"},
        {{{"Game Boy ROMs", "*.gb;*.gbc"}}, "Game Boy ROMs (*.gb *.gbc)"},
        {{{"ROMs (anything)", " *.gba ; *.bin "}}, "ROMs (*.gba *.bin)"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        FileDialog dialog;
        dialog.filters = c.filters;
        EXPECT_EQ(fileDialogFilter(dialog), c.expected);
    }
}

TEST(QtHostRandomTest, StaysBelowOne) {
    QtHost host;
    host.seedRandomFromTime();
    // Each bound starts at the opposite end of the range, so the first value drawn replaces both.
    double low = 1.0;
    double high = 0.0;
    for (int i = 0; i < 10'000; ++i) {
        const double value = host.random();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Spread over the whole range, not stuck.
    EXPECT_LT(low, 0.01);
    // The seed changes between runs, but for evenly spread values the chance that 10,000 draws all
    // miss the top hundredth is 0.99 to the power 10,000, about 2e-44. The same holds for the
    // bottom hundredth.
    EXPECT_GT(high, 0.99);
}

} // namespace
} // namespace vemmo

#include "ui/qt/qt_host.h"

#include "ui/qt/main_window.h"
#include "ui/qt/text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <chrono>

namespace vemmo {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QString dialogStart(const FileDialog& dialog) {
    const QString folder = pathText(dialog.initialFolder);
    const QString name = pathText(dialog.initialName);
    if (folder.isEmpty()) {
        return name;
    }
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

std::optional<std::string> chosenPath(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return pathBytes(path);
}

std::uint64_t timeSeed() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

} // namespace

QString fileDialogFilter(const FileDialog& dialog) {
    // Qt reads a filter's patterns from the parentheses at the end of its description, so the
    // description gets the real patterns there. "*.*" means every file, also one without a dot.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList filters;
    for (const auto& [description, patterns] : dialog.filters) {
        QString text = qtText(description);
        text.remove(trailingPatterns);
        QStringList list = qtText(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : list) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        filters.append(QStringLiteral("%1 (%2)").arg(text, list.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

QtHost::QtHost() : generator_(timeSeed()) {
    wakeTimer_.setSingleShot(true);
    wakeTimer_.setTimerType(Qt::PreciseTimer);
}

std::uint32_t QtHost::clockMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void QtHost::yield(std::optional<std::uint32_t> deadlineMs) {
    if (!deadlineMs) {
        yieldFlatOut();
        return;
    }
    const std::int32_t remaining = static_cast<std::int32_t>(*deadlineMs - clockMs());
    if (remaining > 0) {
        // Sleep in the event loop: the timer wakes it at the deadline unless an event comes
        // first. Pending events are handled at once without waiting.
        wakeTimer_.start(remaining);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        wakeTimer_.stop();
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (clockMs() - lastRedrawMs_ >= pacedRedrawMs_) {
        redrawWindow();
    }
}

void QtHost::yieldFlatOut() {
    // Flat out, a tick takes about a microsecond, less than reading the clock at every yield and
    // far less than a look at the event queue. So the clock is read at every 16th yield, and the
    // queue looked at once per millisecond of it: the user is answered just as fast.
    if (++flatOutYields_ % flatOutClockPeriod != 0) {
        return;
    }
    const std::uint32_t now = clockMs();
    if (lastEventsMs_ == now) {
        return;
    }
    lastEventsMs_ = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (now - lastRedrawMs_ >= unpacedRedrawMs_) {
        redrawWindow();
    }
}

void QtHost::redrawWindow() {
    if (window_ != nullptr) {
        lastRedrawMs_ = clockMs();
        window_->render();
    }
}

MessageAnswer QtHost::showMessage(const MessageBox& box) {
    // A box holds the song; the display behind it shows where it stopped.
    redrawWindow();
    QMessageBox message(qtIcon(box.icon), qtText(box.title), qtText(box.text),
                        QMessageBox::NoButton, window_);
    message.setTextFormat(Qt::PlainText);
    if (!box.detail.empty()) {
        message.setInformativeText(qtText(box.detail));
        // The detail names files, whose names are shown as they are, too.
        if (auto* detail =
                message.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            detail->setTextFormat(Qt::PlainText);
        }
    }
    if (box.buttons == MessageButtons::YesNo) {
        QPushButton* yes = message.addButton(QMessageBox::Yes);
        QPushButton* no = message.addButton(QMessageBox::No);
        message.setDefaultButton(box.defaultAnswer == MessageAnswer::No ? no : yes);
        message.setEscapeButton(no);
        message.exec();
        return message.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    message.setDefaultButton(message.addButton(QMessageBox::Ok));
    message.exec();
    return MessageAnswer::Ok;
}

std::optional<std::string> QtHost::chooseOpenFile(const FileDialog& dialog) {
    redrawWindow();
    return chosenPath(QFileDialog::getOpenFileName(window_, qtText(dialog.title),
                                                   dialogStart(dialog), fileDialogFilter(dialog)));
}

std::optional<std::string> QtHost::chooseSaveFile(const FileDialog& dialog) {
    redrawWindow();
    return chosenPath(QFileDialog::getSaveFileName(window_, qtText(dialog.title),
                                                   dialogStart(dialog), fileDialogFilter(dialog)));
}

std::optional<std::string> QtHost::askText(const InputBox& box) {
    redrawWindow();
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(window_, qtText(box.title), qtText(box.prompt), QLineEdit::Normal,
                              qtText(box.initialText), &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return modelText(answer);
}

double QtHost::random() {
    // The top 53 bits as a fraction: every value is below 1, which a distribution's rounding
    // does not promise.
    return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
}

void QtHost::seedRandomFromTime() {
    generator_.seed(timeSeed());
}

void QtHost::quitProgram() {
    // The event loop of main() ends as soon as the command that called this has returned.
    QCoreApplication::exit(0);
}

} // namespace vemmo

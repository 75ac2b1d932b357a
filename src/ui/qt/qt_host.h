// The platform edge of the desktop program: Qt's event loop, its dialogs and a steady clock.
#pragma once

#include "session/host.h"

#include <QTimer>
#include <cstdint>
#include <random>

namespace vemmo {

class MainWindow;

class QtHost : public Host {
public:
    QtHost();

    // The window that the dialogs belong to and that is redrawn after the events of a yield.
    void attachWindow(MainWindow* window) { window_ = window; }
    // A session yields once per tick, far more often than a screen refreshes: the window is
    // redrawn at most once per yield, and no more often than every `pacedMs` while a song plays
    // in real time (yields with a deadline) or every `unpacedMs` while it runs flat out (an
    // export), where a redraw would otherwise cost more than the ticks between two of them.
    void setRedrawIntervals(std::uint32_t pacedMs, std::uint32_t unpacedMs) {
        pacedRedrawMs_ = pacedMs;
        unpacedRedrawMs_ = unpacedMs;
    }

    std::uint32_t clockMs() override;
    void yield(std::optional<std::uint32_t> deadlineMs) override;
    MessageAnswer showMessage(const MessageBox& box) override;
    std::optional<std::string> chooseOpenFile(const FileDialog& dialog) override;
    std::optional<std::string> chooseSaveFile(const FileDialog& dialog) override;
    std::optional<std::string> askText(const InputBox& box) override;
    double random() override;
    void seedRandomFromTime() override;
    void quitProgram() override;

private:
    static constexpr unsigned flatOutClockPeriod = 16;

    void yieldFlatOut();
    void redrawWindow();

    MainWindow* window_ = nullptr;
    QTimer wakeTimer_;
    std::uint32_t pacedRedrawMs_ = 15;
    std::uint32_t unpacedRedrawMs_ = 250;
    std::uint32_t lastRedrawMs_ = 0;
    // Yields without a deadline, counted so that the first one looks at the clock.
    unsigned flatOutYields_ = flatOutClockPeriod - 1;
    // The clock reading of the last look at the event queue by a yield without a deadline.
    std::optional<std::uint32_t> lastEventsMs_;
    std::mt19937_64 generator_;
};

// Qt's filter text for the dialog's filters: "MIDI Files (*.mid);;All Files (*)".
QString fileDialogFilter(const FileDialog& dialog);

} // namespace vemmo

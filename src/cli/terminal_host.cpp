// A signal handler may only set a flag, so the flag is the one piece of state outside a record;
// the host turns it into a stop request at its next yield, which comes within one tick.
#include "cli/terminal_host.h"

#include "ui/commands/playback_commands.h"
#include "ui/commands/window_events.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace vemmo::cli {

namespace {

// The number of the last stop signal, 0 when none came.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
}

// Without SA_RESTART, so that a signal wakes the poll of a waiting tick at once.
void setStopSignalHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

constexpr std::uint32_t viewIntervalMs = 100;

} // namespace

void onPlayKey(Program& program, char key) {
    if (key == 'q' || key == 'Q') {
        stop(program);
        return;
    }
    onKeyPress(program, key);
}

TerminalHost::TerminalHost(std::ostream& messages, std::ostream& screen, Program& program,
                           bool keys, bool view)
    : ConsoleHost(messages), program_(program), screen_(screen), keys_(keys), view_(view) {
    stopSignal = 0;
    setStopSignalHandler(&onStopSignal);
    if (keys_) {
        termios terminal{};
        if (tcgetattr(STDIN_FILENO, &terminal) == 0) {
            savedTerminal_ = terminal;
            // Keys one by one and unechoed; Ctrl+C still raises its signal.
            terminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            terminal.c_cc[VMIN] = 0;
            terminal.c_cc[VTIME] = 0;
            tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
        } else {
            keys_ = false;
        }
    }
}

TerminalHost::~TerminalHost() {
    if (savedTerminal_) {
        tcsetattr(STDIN_FILENO, TCSANOW, &*savedTerminal_);
    }
    setStopSignalHandler(SIG_DFL);
}

void TerminalHost::handleInterrupt() {
    if (stopSignal == 0) {
        return;
    }
    interruptSignal_ = stopSignal;
    stopSignal = 0;
    stop(program_);
}

void TerminalHost::readKeys() {
    char buffer[16];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: keep playing without keys rather than poll a dead input.
        keys_ = false;
        return;
    }
    for (ssize_t i = 0; i < count; ++i) {
        onPlayKey(program_, buffer[i]);
    }
}

void TerminalHost::yield(std::optional<std::uint32_t> deadlineMs) {
    handleInterrupt();
    int timeout = 0;
    if (deadlineMs && !program_.session.stopRequested) {
        const auto remaining = static_cast<std::int32_t>(*deadlineMs - clockMs());
        timeout = remaining > 0 ? remaining : 0;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, keys_ ? 1 : 0, timeout);
    if (ready > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        readKeys();
    }
    handleInterrupt();
    if (view_ && (!lastDrawMs_ || clockMs() - *lastDrawMs_ >= viewIntervalMs)) {
        drawView();
    }
}

MessageAnswer TerminalHost::showMessage(const MessageBox& box) {
    const MessageAnswer answer = ConsoleHost::showMessage(box);
    // The message stands below the view; the next drawing starts under it.
    liveView_.linesDrawn = 0;
    return answer;
}

void TerminalHost::showSongLayout(const SongLayout& layout) {
    ConsoleHost::showSongLayout(layout);
    liveView_.linesDrawn = 0;
}

void TerminalHost::drawView() {
    if (view_) {
        screen_ << redrawLiveView(liveView_, liveViewLines(program_)) << std::flush;
    } else {
        for (const std::string& line : liveViewLines(program_)) {
            screen_ << line << "\n";
        }
        screen_ << std::flush;
    }
    lastDrawMs_ = clockMs();
}

} // namespace vemmo::cli

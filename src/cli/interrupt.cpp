// The flag is the one piece of state outside a record, since a signal handler may touch nothing
// else.
#include "cli/interrupt.h"

#include <csignal>

namespace vemmo::cli {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

void onSignal(int signal) {
    receivedSignal = signal;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

InterruptCatcher::InterruptCatcher() {
    receivedSignal = 0;
    setHandler(&onSignal);
}

InterruptCatcher::~InterruptCatcher() {
    setHandler(SIG_DFL);
}

int InterruptCatcher::signalReceived() {
    return receivedSignal;
}

int interruptedStatus(int signal) {
    return 128 + signal;
}

InterruptibleHost::InterruptibleHost(std::ostream& messages, Program& program)
    : ConsoleHost(messages), program_(program) {}

void InterruptibleHost::yield(std::optional<std::uint32_t> deadlineMs) {
    if (receivedSignal != 0) {
        program_.session.manualStop = true;
        program_.session.stopRequested = true;
        return;
    }
    ConsoleHost::yield(deadlineMs);
}

} // namespace vemmo::cli

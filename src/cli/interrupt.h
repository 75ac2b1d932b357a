// Ctrl+C and SIGTERM during an export or a render: the signal only sets a flag (all a handler
// may do), and the command's own loop turns it into a clean stop that leaves no file behind.
#pragma once

#include "cli/console_host.h"
#include "ui/model/program.h"

namespace vemmo::cli {

// Catches SIGINT and SIGTERM while it lives; the default handling comes back after it.
class InterruptCatcher {
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // The signal that came, or 0.
    static int signalReceived();
};

// The exit status after `signal`: 128 plus its number, as a shell reports a program it stopped.
int interruptedStatus(int signal);

// The console host of an export: at each yield a caught signal stops the session as Stop does.
class InterruptibleHost : public ConsoleHost {
public:
    InterruptibleHost(std::ostream& messages, Program& program);
    void yield(std::optional<std::uint32_t> deadlineMs) override;

private:
    Program& program_;
};

} // namespace vemmo::cli

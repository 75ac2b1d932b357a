// The host of `vemmo-cli play`: the console host, plus the keys of the window read from a
// terminal in raw mode, Ctrl+C as a clean stop, and the live view redrawn while the song plays.
#pragma once

#include "cli/console_host.h"
#include "cli/live_view.h"
#include "ui/model/program.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <termios.h>

namespace vemmo::cli {

// A key of the play view: "<" ">" "-" "+" (and their unshifted keys) change the speed as in the
// window, "q" stops the song.
void onPlayKey(Program& program, char key);

// Ctrl+C and SIGTERM, while a TerminalHost lives, stop the song like "q" instead of killing the
// program, so that the session silences the output and closes the port on its way out.
class TerminalHost : public ConsoleHost {
public:
    // `keys`: read keys from standard input (a terminal, switched to raw mode until the host
    // ends); `view`: redraw the live view on `screen`.
    TerminalHost(std::ostream& messages, std::ostream& screen, Program& program, bool keys,
                 bool view);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Sleeps until the deadline, a key or a signal; handles what came and redraws the view.
    void yield(std::optional<std::uint32_t> deadlineMs) override;
    MessageAnswer showMessage(const MessageBox& box) override;
    void showSongLayout(const SongLayout& layout) override;

    // Draws the live view now; without a terminal, writes its lines once as plain text.
    void drawView();
    // A stop signal arrived while this host lived.
    bool interrupted() const { return interruptSignal_ != 0; }
    // The number of the stop signal that came, or 0.
    int interruptSignal() const { return interruptSignal_; }

private:
    void handleInterrupt();
    void readKeys();

    Program& program_;
    std::ostream& screen_;
    bool keys_;
    bool view_;
    int interruptSignal_ = 0;
    std::optional<termios> savedTerminal_;
    LiveView liveView_;
    std::optional<std::uint32_t> lastDrawMs_;
};

} // namespace vemmo::cli

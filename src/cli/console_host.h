// The Host of a command-line run: a steady millisecond clock, yields that sleep until their
// deadline (no window has events), message boxes written to standard error, and a Mersenne
// twister for the random generator.
#pragma once

#include "session/host.h"

#include <iosfwd>
#include <optional>
#include <random>

namespace vemmo::cli {

class ConsoleHost : public Host {
public:
    explicit ConsoleHost(std::ostream& messages);

    std::uint32_t clockMs() override;
    void yield(std::optional<std::uint32_t> deadlineMs) override;
    // Writes "title: text" (and the detail on a line of its own); nobody can answer, so a
    // Yes/No question takes Yes.
    MessageAnswer showMessage(const MessageBox& box) override;
    // There is nobody to ask: every dialog and input box is cancelled.
    std::optional<std::string> chooseOpenFile(const FileDialog& dialog) override;
    std::optional<std::string> chooseSaveFile(const FileDialog& dialog) override;
    std::optional<std::string> askText(const InputBox& box) override;
    double random() override;
    void seedRandomFromTime() override;
    // Writes the layout's lines to `details`; not a box, so it neither counts nor fails the
    // command.
    void showSongLayout(const SongLayout& layout) override;

    // How many message boxes were shown; a command that showed one did not go as asked.
    int messagesShown = 0;
    // The command names the file it wrote in a line of its own ("Wrote song.mid"), so the
    // session's "MIDI File Successfully Written", which names none, is neither written nor
    // counted.
    bool namesWrittenFile = false;
    // --quiet: only the boxes that report a problem (those with an icon: the refusals carry a
    // warning or an information icon) are written; the news, a box without an icon such as the
    // export's success, is counted but not written. A command that fails always says why.
    bool quiet = false;
    // -v: where the details a user debugging a ROM wants go (standard error); none, nowhere.
    std::ostream* details = nullptr;

private:
    std::ostream& messages;
    // Made at the first use: its seeding is most of what a host costs to make, and most commands
    // draw no number. Until seeded from the time, it draws the generator's default sequence.
    std::optional<std::mt19937> generator;
};

// The message box as one block of lines: "title: text", CR LF folded to LF, then the detail.
std::string consoleMessageText(const MessageBox& box);

} // namespace vemmo::cli

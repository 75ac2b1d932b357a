// Host services for a run without a window.
#include "cli/console_host.h"

#include "ui/commands/export_dialog.h"
#include "util/text.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace vemmo::cli {
namespace {

// Drops a carriage return only where a line feed follows directly; a lone one, or one at the very
// end, stays. "a\r\r\nb" becomes "a\r\nb", since the first is followed by another carriage return.
std::string withoutCarriageReturns(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result.push_back(text[i]);
    }
    return result;
}

} // namespace

ConsoleHost::ConsoleHost(std::ostream& messages) : messages(messages) {}

std::uint32_t ConsoleHost::clockMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count starts again from 0 after about 49.7 days.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void ConsoleHost::yield(std::optional<std::uint32_t> deadlineMs) {
    if (!deadlineMs) {
        return;
    }
    // Wrapping difference, as the clock wraps at 2^32.
    const auto remaining = static_cast<std::int32_t>(*deadlineMs - clockMs());
    // Zero or less means the deadline is reached or past. With the clock at 4294967290 and a
    // deadline of 5 the difference is 11, so the wait is 11 ms. A deadline 2^31 ms or more ahead
    // would read as past.
    if (remaining > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
    }
}

MessageAnswer ConsoleHost::showMessage(const MessageBox& box) {
    // Only the exact success text without a detail is dropped; with a detail it is still counted
    // and goes on to the quiet test.
    if (namesWrittenFile && box.text == exportSuccessText && box.detail.empty()) {
        return MessageAnswer::Ok;
    }
    // Counted before the quiet test, so --quiet changes what is written but not the count.
    ++messagesShown;
    if (!quiet || box.icon != MessageIcon::None) {
        messages << consoleMessageText(box) << std::flush;
    }
    return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void ConsoleHost::showSongLayout(const SongLayout& layout) {
    if (details == nullptr) {
        return;
    }
    for (const std::string& line : songLayoutLines(layout)) {
        *details << line << "\n";
    }
    *details << std::flush;
}

std::optional<std::string> ConsoleHost::chooseOpenFile(const FileDialog&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleHost::chooseSaveFile(const FileDialog&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleHost::askText(const InputBox&) {
    return std::nullopt;
}

double ConsoleHost::random() {
    // 32 random bits over 2^32: always below 1, which a distribution does not promise.
    if (!generator) {
        generator.emplace();
    }
    // A double holds every 32-bit value exactly, so the largest draw, 4294967295, is not rounded
    // up to 1.
    return static_cast<double>((*generator)()) / 4294967296.0;
}

void ConsoleHost::seedRandomFromTime() {
    // Replaces a generator already in use, so the sequence starts afresh whatever was drawn
    // before.
    generator.emplace(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
}

std::string consoleMessageText(const MessageBox& box) {
    // Each part on its own: a title from a data file may sit beside a path.
    std::string text =
        terminalText(box.title) + ": " + terminalText(withoutCarriageReturns(box.text)) + "\n";
    // An empty detail adds no line, not a blank one.
    if (!box.detail.empty()) {
        text += terminalText(withoutCarriageReturns(box.detail)) + "\n";
    }
    return text;
}

} // namespace vemmo::cli

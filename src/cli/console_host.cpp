// A session on the command line has no event queue: yielding only sleeps until the tick is due.
#include "cli/console_host.h"

#include <ostream>
#include <thread>

namespace vemmo::cli {

ConsoleHost::ConsoleHost(std::ostream& messages) : messages_(messages) {
    seedRandomFromTime();
}

std::uint32_t ConsoleHost::clockMs() {
    const auto elapsed = std::chrono::steady_clock::now() - origin_;
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void ConsoleHost::yield(std::optional<std::uint32_t> deadlineMs) {
    if (!deadlineMs) {
        return;
    }
    // The clock wraps like a system tick counter, so the distance is taken modulo 2^32.
    const auto wait = static_cast<std::int32_t>(*deadlineMs - clockMs());
    if (wait > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

MessageAnswer ConsoleHost::showMessage(const MessageBox& box) {
    messages_ << box.title << ": " << box.text << std::endl;
    return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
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
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator_);
}

void ConsoleHost::seedRandomFromTime() {
    generator_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
}

} // namespace vemmo::cli

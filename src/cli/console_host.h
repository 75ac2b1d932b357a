// The host of the command line: a steady millisecond clock, a yield that sleeps until its
// deadline, message boxes printed to standard error, and a seeded random generator.
#pragma once

#include "ui/model/host.h"

#include <chrono>
#include <iosfwd>
#include <random>

namespace vemmo::cli {

class ConsoleHost final : public Host {
public:
    explicit ConsoleHost(std::ostream& messages);

    std::uint32_t clockMs() override;
    void yield(std::optional<std::uint32_t> deadlineMs) override;
    // Prints "<title>: <text>" and gives the first answer a user could give: OK, or Yes.
    MessageAnswer showMessage(const MessageBox& box) override;
    // There are no dialogs without a window: every one is cancelled.
    std::optional<std::string> chooseOpenFile(const FileDialog& dialog) override;
    std::optional<std::string> chooseSaveFile(const FileDialog& dialog) override;
    std::optional<std::string> askText(const InputBox& box) override;
    double random() override;
    void seedRandomFromTime() override;

private:
    std::ostream& messages_;
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::mt19937 generator_;
};

} // namespace vemmo::cli

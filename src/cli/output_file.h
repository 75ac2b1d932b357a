// Where the file of a writing command (export, render, soundfont, catalog add) goes: the one rule
// that keeps a command from writing over its own inputs, and "-" for standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo::cli {

// The output name that sends the file to standard output.
inline constexpr const char* standardOutputName = "-";

bool isStandardOutput(const std::string& output);

// "Wrote <path>", or "Wrote to standard output": how a command's closing line names its file.
std::string wroteText(const std::string& output);

// Why writing `output` would destroy one of `inputs` (the ROM first): the same file once links
// are followed, by device and inode. An output that does not exist yet destroys nothing. For "-"
// the file standard output was opened on is compared, so that `>> ROM` is refused too. The text
// is the same for every command; a command shows it and fails before it writes anything.
std::optional<std::string> overwrittenInputProblem(const std::string& output,
                                                   const std::vector<std::string>& inputs);

// Writes `bytes`, a complete file, to standard output. False with the reason in `error` when not
// every byte went out.
bool writeToStandardOutput(std::string_view bytes, std::string& error);

// Copies the file at `path`, complete, to standard output. False with the reason in `error` when
// not every byte went out (a reader that closed the pipe, a full disk); the command then fails.
bool copyToStandardOutput(const std::string& path, std::string& error);

} // namespace vemmo::cli

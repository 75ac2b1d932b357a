// Reading and writing the small single-byte text files of Vemmo: data files line by line, and
// the one-line status files written whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

// Splits a text into lines at CR LF, LF or CR. A line break at the very end does not start
// another line, so "a\r\nb\r\n" gives {"a", "b"} and "" gives no line at all.
std::vector<std::string> splitLines(std::string_view content);

// The whole file as bytes; on failure nothing and the path with the system's reason in `error`.
std::optional<std::string> readWholeFile(const std::string& path, std::string& error);

// The file's lines (see splitLines); on failure nothing and the reason in `error`.
std::optional<std::vector<std::string>> readTextLines(const std::string& path, std::string& error);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so the file is
// either replaced whole or left as it was. On failure returns false with the reason in `error`.
bool writeWholeFile(const std::string& path, std::string_view content, std::string& error);

} // namespace vemmo

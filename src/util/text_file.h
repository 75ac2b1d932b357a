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

// For a status file that is written anew for every song: as writeWholeFile, but the old file is
// removed before the new one is renamed into its place. A reader may miss the file for a moment,
// never find a part of one; and ext4 does not write the new file's data back at once, as it does
// when a file is renamed over another (a third of a millisecond, most of a short export's own
// time). If the rename fails after the removal, there is no status file until the next song.
bool writeStatusFile(const std::string& path, std::string_view content, std::string& error);

} // namespace vemmo

// Reading and writing the small single-byte text files of Vemmo: data files line by line, and
// the one-line status files written whole or not at all.
#pragma once

#include <cstdint>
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

// What tells a file's content apart without reading it: the file (device and inode), its size
// and the times of its last change of content and of status. A file is taken to hold what it held
// as long as its stamp is the same.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`; nothing when it cannot be taken (no such file, or a system
// without these times).
std::optional<FileStamp> fileStampOf(const std::string& path);

// Whether the stamped file last changed at least two seconds ago by the system's clock. File
// times move in steps of the kernel's coarse clock (milliseconds), so a file written twice within
// one step, at one size, keeps its stamp: only a settled file's stamp tells its content apart.
bool settled(const FileStamp& stamp);

// The file that writing `path` changes: the end of a chain of symbolic links (each relative to
// its own folder), or `path` itself. A file renamed into place lands there, so that a link the
// user made stays a link and its target gets the content, as a file opened for writing does.
std::string linkTargetPath(const std::string& path);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so the file is
// either replaced whole or left as it was; a symbolic link is written through (linkTargetPath).
// On failure returns false with the reason in `error`.
bool writeWholeFile(const std::string& path, std::string_view content, std::string& error);

// For a status file that is written anew for every song: as writeWholeFile, but the old file is
// removed before the new one is renamed into its place. A reader may miss the file for a moment,
// never find a part of one; and ext4 does not write the new file's data back at once, as it does
// when a file is renamed over another (a third of a millisecond, most of a short export's own
// time). If the rename fails after the removal, there is no status file until the next song.
bool writeStatusFile(const std::string& path, std::string_view content, std::string& error);

} // namespace vemmo

// Line splitting and whole-file reads and writes.
#include "util/text_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemmo {

namespace {

// A temporary name of this process and thread: programs and batch workers that write the same
// status file at once must not write into, or rename away, each other's temporary file.
std::string temporaryPathOf(const std::string& path) {
#if defined(_WIN32)
    const long long process = _getpid();
#else
    const long long process = getpid();
#endif
    // The suffix goes after the full path, so the temporary lies in the folder of the file it
    // replaces and the rename never has to cross file systems.
    const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return path + "." + std::to_string(process) + "-" + std::to_string(thread) + ".tmp";
}

} // namespace

std::vector<std::string> splitLines(std::string_view content) {
    std::vector<std::string> lines;
    // Room for every line at once: growing the table moves every line read before.
    std::size_t breaks = 1;
    // CR LF counts twice here, so this is an upper bound and not the number of lines: "a\r\nb\r\n"
    // reserves 5 places for 2 lines.
    for (const char c : content) {
        breaks += (c == '\r' || c == '\n') ? 1 : 0;
    }
    lines.reserve(breaks);
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < content.size()) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(content.substr(start, i - start));
            // Steps over the LF of a CR LF pair, which would otherwise end an empty line of its
            // own. In "a\r\nb" the CR stands at 1, i moves to 2, and the next line starts at 3.
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                ++i;
            }
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < content.size()) {
        lines.emplace_back(content.substr(start));
    }
    return lines;
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
    // Cleared so that a failed open cannot report the reason of some earlier call; if the open
    // leaves it at 0, the fixed text is used.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened");
        return std::nullopt;
    }
    // In blocks: a character at a time through the stream's iterator costs tens of
    // instructions a byte.
    std::string content;
    char block[16384];
    // The last block is usually short, which makes read fail although bytes arrived; gcount keeps
    // them. 20000 bytes come as 16384, then 3616 from a failed read, then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        content.append(block, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also sets the fail bit, so only bad() tells a real read error from a normal
    // end. What was read until then is dropped.
    if (in.bad()) {
        error = path + ": " + (errno != 0 ? std::strerror(errno) : "read error");
        return std::nullopt;
    }
    return content;
}

std::optional<std::vector<std::string>> readTextLines(const std::string& path, std::string& error) {
    auto content = readWholeFile(path, error);
    if (!content) {
        return std::nullopt;
    }
    return splitLines(*content);
}

std::optional<FileStamp> fileStampOf(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return std::nullopt;
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t billion = 1000000000;
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    // Seconds and nanoseconds share one 64-bit number: 1,700,000,000 s becomes 1.7e18, well below
    // the limit of about 9.2e18.
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * billion +
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    stamp.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * billion +
                    static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return stamp;
#endif
}

bool settled(const FileStamp& stamp) {
    using namespace std::chrono;
    constexpr std::int64_t twoSeconds = 2000000000;
    const std::int64_t now =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // A time ahead of the clock (a skewed file server) is no settled one either.
    return now - stamp.modified >= twoSeconds && now - stamp.changed >= twoSeconds;
}

namespace {

// Writes, closes, optionally removes the old file, then renames. A failed step skips the later
// ones, and its errno is kept for the message, which names the path as the caller gave it.
bool writeThroughTemporary(const std::string& named, std::string_view content, bool removeOldFirst,
                           std::string& error) {
    // Resolved before the temporary is named: renaming over the link itself would replace the link
    // and leave its target unchanged.
    const std::string path = linkTargetPath(named);
    const std::string temporary = temporaryPathOf(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = named + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    int writeErrno = errno;
    // fclose stands first in the condition so the file is closed even after a failed write. It
    // also flushes the buffer, so a full disk may show only here.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        writeErrno = errno;
    }
    // Removal waits until the new content is closed without error, so a failed write leaves the
    // old file alone. ENOENT is the normal case of a first write.
    if (ok && removeOldFirst && std::remove(path.c_str()) != 0 && errno != ENOENT) {
        ok = false;
        writeErrno = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        writeErrno = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        error = named + ": " + std::strerror(writeErrno);
    }
    return ok;
}

} // namespace

std::string linkTargetPath(const std::string& path) {
    std::filesystem::path target = path;
    // As many links as the system itself follows before it calls the chain a loop.
    for (int link = 0; link < 40; ++link) {
        std::error_code error;
        // False for a path that does not exist as well, so a file still to be created, or the
        // missing target of a link, ends the walk and is returned.
        if (!std::filesystem::is_symlink(target, error)) {
            break;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

bool writeWholeFile(const std::string& path, std::string_view content, std::string& error) {
    return writeThroughTemporary(path, content, false, error);
}

bool writeStatusFile(const std::string& path, std::string_view content, std::string& error) {
    return writeThroughTemporary(path, content, true, error);
}

} // namespace vemmo

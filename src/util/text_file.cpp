// Line splitting and whole-file reads and writes.
#include "util/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vemmo {

std::vector<std::string> splitLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < content.size()) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(content.substr(start, i - start));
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
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened");
        return std::nullopt;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

bool writeWholeFile(const std::string& path, std::string_view content, std::string& error) {
    // The temporary name is the writing process's own: another Vemmo (or a test beside this one)
    // writing the same status file at the same time would otherwise empty or rename the file
    // this one is writing, and one of the two writes would fail.
    const std::string temporary = path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    int writeErrno = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        writeErrno = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        writeErrno = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        error = path + ": " + std::strerror(writeErrno);
    }
    return ok;
}

} // namespace vemmo

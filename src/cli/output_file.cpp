// A file goes to standard output only once it is complete, so that the sizes in its header are
// those of what follows; it is copied in blocks, whatever its size.
#include "cli/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vemmo::cli {

namespace {

// Inode numbers repeat from one device to another, so both fields must match. Two hard links to
// one file compare equal.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// While it lives, a reader that goes away makes a write fail with EPIPE instead of ending the
// process: the command then says so, and its temporary files are removed on the way out.
class BrokenPipeAsError {
public:
    BrokenPipeAsError() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &before_);
    }
    // The handling of a signal belongs to the whole process, so the saved one is put back. A copy
    // would put it back a second time, hence the deleted copies.
    ~BrokenPipeAsError() { ::sigaction(SIGPIPE, &before_, nullptr); }
    BrokenPipeAsError(const BrokenPipeAsError&) = delete;
    BrokenPipeAsError& operator=(const BrokenPipeAsError&) = delete;

private:
    struct sigaction before_ {};
};

} // namespace

bool isStandardOutput(const std::string& output) {
    return output == standardOutputName;
}

std::string wroteText(const std::string& output) {
    return isStandardOutput(output) ? "Wrote to standard output" : "Wrote " + output;
}

std::optional<std::string> overwrittenInputProblem(const std::string& output,
                                                   const std::vector<std::string>& inputs) {
    const bool toStandardOutput = isStandardOutput(output);
    // Standard output has no path to look up, so its open descriptor is examined. A failed lookup
    // leaves nothing to compare and counts as no problem.
    struct stat target {};
    if (output.empty() || (toStandardOutput ? ::fstat(STDOUT_FILENO, &target)
                                            : ::stat(output.c_str(), &target)) != 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        struct stat input {};
        // An input that is unnamed or cannot be examined is skipped but keeps its place, so index
        // 0 still means the ROM in the message.
        if (inputs[i].empty() || ::stat(inputs[i].c_str(), &input) != 0 ||
            !sameFile(input, target)) {
            continue;
        }
        const std::string what = (i == 0 ? "the ROM " : "the input file ") + inputs[i];
        if (toStandardOutput) {
            return "Standard output is " + what +
                   "; it is not overwritten. Send the output elsewhere.";
        }
        return "The output " + output + " is " + what +
               "; it is not overwritten. Choose another output file.";
    }
    return std::nullopt;
}

bool writeToStandardOutput(std::string_view bytes, std::string& error) {
    // write() bypasses the buffer of std::cout, so text still held there would otherwise come out
    // after these bytes.
    std::cout.flush();
    const BrokenPipeAsError pipe;
    // One write may take only part of the bytes: if 65536 of 100000 go out, the next starts at
    // offset 65536 with 34464 left. Empty input succeeds without a write.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
        // A signal came before any byte was taken, so `sent` stands and the same range is tried
        // again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero also ends the loop, which would otherwise spin without progress; errno is read only
        // for a negative result.
        if (written <= 0) {
            error = std::string("standard output: ") +
                    (written < 0 ? std::strerror(errno) : "nothing could be written");
            return false;
        }
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool copyToStandardOutput(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Blocks are 65536 bytes: a file of 150000 goes out as 65536, 65536 and 18928, and the next
    // read returns 0.
    std::vector<char> block(1 << 16);
    bool ok = true;
    while (ok) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        // fread returns 0 both at the end and on an error, and ferror tells them apart. An empty
        // file ends here as a success.
        if (got == 0) {
            if (std::ferror(file) != 0) {
                error = path + ": " + std::strerror(errno);
                ok = false;
            }
            break;
        }
        ok = writeToStandardOutput(std::string_view(block.data(), got), error);
    }
    std::fclose(file);
    return ok;
}

} // namespace vemmo::cli

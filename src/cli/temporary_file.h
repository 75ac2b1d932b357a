// A temporary file of the system's temporary folder, removed when it goes out of scope: the MIDI
// file a render reads, or the file an export to standard output writes first.
#pragma once

#include <string>

namespace vemmo::cli {

class TemporaryFile {
public:
    // `pattern`: a file name with "XXXXXX" and a suffix, such as "vemmo-render-XXXXXX.mid".
    explicit TemporaryFile(const std::string& pattern);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Empty when no file could be made.
    const std::string& path() const { return path_; }
    // Why no file could be made.
    std::string problem() const;

private:
    std::string path_;
    std::string folder_;
};

} // namespace vemmo::cli

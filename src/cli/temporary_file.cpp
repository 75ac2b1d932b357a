// Made with mkstemps, so that two runs at once never share a file.
#include "cli/temporary_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vemmo::cli {

TemporaryFile::TemporaryFile(const std::string& pattern) {
    std::error_code error;
    folder_ = std::filesystem::temp_directory_path(error).string();
    if (error) {
        folder_ = "/tmp";
    }
    std::string name = (std::filesystem::path(folder_) / pattern).string();
    const auto dot = pattern.rfind('.');
    // mkstemps has to be told how many characters follow the X's: in "vemmo-render-XXXXXX.mid" the
    // dot is at index 19 of 23 characters, which gives 4. A pattern without a dot gives 0, so its
    // X's must come last.
    const int suffix = dot == std::string::npos ? 0 : static_cast<int>(pattern.size() - dot);
    const int descriptor = ::mkstemps(name.data(), suffix);
    if (descriptor >= 0) {
        ::close(descriptor);
        // mkstemps has written the chosen name into `name`. On failure path_ stays empty, so the
        // destructor removes nothing.
        path_ = name;
    }
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) {
        std::remove(path_.c_str());
    }
}

std::string TemporaryFile::problem() const {
    return "No temporary file could be made in " + folder_ + ".";
}

} // namespace vemmo::cli

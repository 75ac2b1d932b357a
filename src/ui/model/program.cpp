// Where the program keeps what it writes for other programs.
#include "ui/model/program.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vemmo {

namespace {

std::string userStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/vemmo/";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/state/vemmo/";
}

} // namespace

std::string statusFolder(const Program& program) {
    const std::string base = baseFolder(program);
    if (base.empty() || ::access(base.c_str(), W_OK) == 0) {
        return base;
    }
    const std::string folder = userStateFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // When even that fails, the write reports the folder and the reason as for any other.
    return folder;
}

} // namespace vemmo

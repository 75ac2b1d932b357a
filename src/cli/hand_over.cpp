// The statically linked vemmo-cli passes the command lines it does not run itself to the
// dynamically linked program beside it, as they stand.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace vemmo::cli {

int handOverTo(const char* fileName, char** argv) {
    const std::string path = executableFolder() + fileName;
    ::execv(path.c_str(), argv);
    const int error = errno;
    std::cerr << "vemmo-cli: this command line needs " << path << ", which could not be started ("
              << std::strerror(error)
              << "); export, info, list, detect and catalog work without it.\n";
    return exitFailure;
}

} // namespace vemmo::cli

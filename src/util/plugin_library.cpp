// dlopen counts its opens of one file, so asking again is cheap and needs no state of our own; a
// plugin is never closed, since the objects it made live in its code.
#include "util/plugin_library.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace vemmo {

std::string pluginLibraryPath(const char* fileName) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return fileName;
    }
    return (program.parent_path() / fileName).string();
}

void* loadPluginSymbol(const char* fileName, const char* symbol, const std::string& what,
                       std::string& problem) {
    const std::string path = pluginLibraryPath(fileName);
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        problem =
            what + " could not be loaded (" + std::string(reason != nullptr ? reason : path) + ")";
        return nullptr;
    }
    void* address = ::dlsym(library, symbol);
    if (address == nullptr) {
        problem = what + " " + path + " does not hold " + symbol;
    }
    return address;
}

} // namespace vemmo

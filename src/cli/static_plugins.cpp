// In the statically linked vemmo-cli the plugins are never opened: the commands that use them run
// in vemmo-cli-sound. A static program that loaded them would take a second C library in with
// their own libraries, so this stands in for the loader and refuses, should any path still ask.
#include "util/plugin_library.h"

namespace vemmo {

std::string pluginLibraryPath(const char* fileName) {
    return fileName;
}

void* loadPluginSymbol(const char* /*fileName*/, const char* /*symbol*/, const std::string& what,
                       std::string& problem) {
    problem = what + " is loaded only by vemmo-cli-sound, not by the statically linked vemmo-cli";
    return nullptr;
}

} // namespace vemmo

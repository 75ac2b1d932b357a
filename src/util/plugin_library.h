// Opening one of the program's own plugin libraries (the sound devices, the SoundFont writer) at
// run time from the program's folder, so that commands which do not need them never load the
// libraries they link.
#pragma once

#include <string>

namespace vemmo {

// The plugin `fileName` beside the running program.
std::string pluginLibraryPath(const char* fileName);

// The address `symbol` gives in the plugin `fileName`, loaded on the first call and kept for the
// life of the process. Null when it cannot be loaded, with the reason in `problem` as a clause
// that fits into a sentence about `what` ("the sound device library").
void* loadPluginSymbol(const char* fileName, const char* symbol, const std::string& what,
                       std::string& problem);

} // namespace vemmo

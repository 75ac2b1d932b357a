// The core's side of the device library: finding and opening it, and the functions of the core
// that hand their work to it.
#include "midi/device_library.h"

#include "util/plugin_library.h"
#include "util/version.h"

#include <cstring>

namespace vemmo {

std::string deviceLibraryPath() {
    return pluginLibraryPath(deviceLibraryFileName);
}

// Finds the library's entry function, calls it for the table and hands the table out only if it
// matches this build. On null, `problem` is a clause without a full stop, which callers put into
// their own sentence.
const DeviceTable* loadDeviceTable(std::string& problem) {
    void* symbol = loadPluginSymbol(deviceLibraryFileName, deviceTableSymbol,
                                    "the sound device library", problem);
    if (symbol == nullptr) {
        return nullptr;
    }
    // The symbol is the address of a function, not of the table. Taking the type from the
    // declaration keeps the cast in step with it.
    const DeviceTable* table = reinterpret_cast<decltype(&vemmo_device_table)>(symbol)();
    // The version is compared before the commit is read, since another version may lay out the
    // fields differently.
    if (table == nullptr || table->version != deviceTableVersion ||
        std::strcmp(table->buildCommit, buildCommit) != 0) {
        problem = "the sound device library " + deviceLibraryPath() +
                  " belongs to another build of Vemmo";
        return nullptr;
    }
    return table;
}

WavRenderResult renderMidiToWav(const std::string& midiPath, const std::string& wavPath,
                                const std::string& soundFontPath, const RenderProgress& progress,
                                double maxTailSeconds, std::optional<WavFade> fade,
                                const std::optional<WavLevelMatch>& level) {
    std::string problem;
    const DeviceTable* devices = loadDeviceTable(problem);
    // This failure travels in the result's `error`, as there is no `problem` parameter here.
    if (devices == nullptr) {
        WavRenderResult result;
        result.error = "Cannot render " + wavPath + ": " + problem + ".";
        return result;
    }
    return devices->renderMidiToWav(midiPath, wavPath, soundFontPath, progress, maxTailSeconds,
                                    fade, level);
}

} // namespace vemmo

// The core's side of the device library: finding and opening it, and the functions of the core
// that hand their work to it.
#include "midi/device_library.h"

#include "util/version.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>

namespace vemmo {

std::string deviceLibraryPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return deviceLibraryFileName;
    }
    return (program.parent_path() / deviceLibraryFileName).string();
}

// dlopen counts its opens of one file, so asking again is cheap and needs no state of our own;
// the library is never closed.
const DeviceTable* loadDeviceTable(std::string& problem) {
    const std::string path = deviceLibraryPath();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        problem = "the sound device library could not be loaded (" +
                  std::string(reason != nullptr ? reason : path) + ")";
        return nullptr;
    }
    void* symbol = ::dlsym(library, deviceTableSymbol);
    if (symbol == nullptr) {
        problem = "the sound device library " + path + " holds no device table";
        return nullptr;
    }
    const DeviceTable* table = reinterpret_cast<decltype(&vemmo_device_table)>(symbol)();
    if (table == nullptr || table->version != deviceTableVersion ||
        std::strcmp(table->buildCommit, buildCommit) != 0) {
        problem = "the sound device library " + path + " belongs to another build of Vemmo";
        return nullptr;
    }
    return table;
}

WavRenderResult renderMidiToWav(const std::string& midiPath, const std::string& wavPath,
                                const std::string& soundFontPath, const RenderProgress& progress,
                                double maxTailSeconds) {
    std::string problem;
    const DeviceTable* devices = loadDeviceTable(problem);
    if (devices == nullptr) {
        WavRenderResult result;
        result.error = "Cannot render " + wavPath + ": " + problem + ".";
        return result;
    }
    return devices->renderMidiToWav(midiPath, wavPath, soundFontPath, progress, maxTailSeconds);
}

} // namespace vemmo

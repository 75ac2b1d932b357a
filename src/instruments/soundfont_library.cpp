// The core's side of the SoundFont library: finding it and checking that it is ours.
#include "instruments/soundfont_library.h"

#include "util/plugin_library.h"
#include "util/version.h"

#include <cstring>

namespace vemmo {

const SoundFontTable* loadSoundFontTable(std::string& problem) {
    void* symbol = loadPluginSymbol(soundFontLibraryFileName, soundFontTableSymbol,
                                    "the SoundFont library", problem);
    if (symbol == nullptr) {
        return nullptr;
    }
    const SoundFontTable* table = reinterpret_cast<decltype(&vemmo_soundfont_table)>(symbol)();
    if (table == nullptr || table->version != soundFontTableVersion ||
        std::strcmp(table->buildCommit, buildCommit) != 0) {
        problem = "the SoundFont library " + pluginLibraryPath(soundFontLibraryFileName) +
                  " belongs to another build of Vemmo";
        return nullptr;
    }
    return table;
}

} // namespace vemmo

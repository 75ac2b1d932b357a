// The supported-ROM catalogue: game codes tied to names, engines, data files and song tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vemmo {

struct RomCatalogEntry {
    // Exactly 4 single-byte characters; a fourth byte of 0xFF is a wildcard for the region.
    std::string code = "    ";
    std::string name;
    std::string engine;
    std::string songList;
    std::string instrumentMap;
    std::int32_t songTable = 0;
    std::int32_t firstSong = 0;
    std::int32_t lastSong = 0;
};

struct RomCatalog {
    // Slots 1 to 255 hold records in file order; slot 0 never holds one.
    std::array<RomCatalogEntry, 256> entries{};
    int catalogCount = 0;
};

} // namespace vemmo

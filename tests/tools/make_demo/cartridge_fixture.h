// Building small cartridges from texts in the tests of both formats.
#pragma once

#include "make_demo/cartridge.h"

#include <map>
#include <string>
#include <vector>

namespace vemmo::demo {

using Bytes = std::vector<std::uint8_t>;
using CartridgeBuilder = BuiltImage (*)(const std::vector<SourceLine>&, const SongLoader&);

// Builds a cartridge whose song files are the given texts.
inline BuiltImage buildFromTexts(CartridgeBuilder builder, const std::string& cartridge,
                                 const std::map<std::string, std::string>& songs) {
    return builder(splitSource(cartridge, "cartridge.txt"),
                   [&](const std::string& name, const SourcePlace&) {
                       return splitSource(songs.at(name), name);
                   });
}

// The message of the error that building throws, or "(no error)".
inline std::string buildErrorOf(CartridgeBuilder builder, const std::string& cartridge,
                                const std::map<std::string, std::string>& songs) {
    try {
        buildFromTexts(builder, cartridge, songs);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

inline Bytes slice(const Bytes& image, std::size_t at, std::size_t size) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + size));
}

} // namespace vemmo::demo

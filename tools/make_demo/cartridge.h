// Building a demo cartridge image from its source: a cartridge file that names the header, the
// voices and the song files, and one source file per song.
#pragma once

#include "make_demo/source_text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vemmo::demo {

struct BuiltSong {
    std::string title;
    // Offset of the song's header in the image.
    std::size_t headerOffset = 0;
    int trackCount = 0;
};

struct BuiltImage {
    std::vector<std::uint8_t> bytes;
    // "gba" or "gb".
    std::string format;
    // The 4 characters the catalogue knows the cartridge by.
    std::string code;
    std::size_t songTable = 0;
    std::vector<BuiltSong> songs;
    // The kinds of command the songs use, all songs together (see the writers for the names).
    std::set<std::string> features;
};

// Gives the lines of the song file `name` that the cartridge line at `place` names.
using SongLoader =
    std::function<std::vector<SourceLine>(const std::string& name, const SourcePlace& place)>;

// The lines both formats share: "format", "title", "code", "songtable", "drum NAME VALUE" and
// "song FILE"; the format's own lines are left in `otherLines`.
struct CartridgeSource {
    std::string title;
    std::string code;
    std::size_t songTable = 0;
    SourcePlace place;
    std::vector<SourceLine> songLines;
    // Drum names and what they stand for: a key on the GBA, a drum number on the GB.
    std::map<std::string, int> drums;
    std::vector<SourceLine> otherLines;
};

CartridgeSource readCartridgeSource(const std::vector<SourceLine>& lines, std::size_t titleLength,
                                    const std::function<int(const SourceLine&)>& drumValue);

BuiltImage buildGbaCartridge(const std::vector<SourceLine>& cartridge, const SongLoader& loadSong);
BuiltImage buildGbCartridge(const std::vector<SourceLine>& cartridge, const SongLoader& loadSong);

// Reads the cartridge file at `path` (its songs are named relative to its folder) and builds the
// image of the format its "format" line names.
BuiltImage buildCartridge(const std::string& path);

} // namespace vemmo::demo

// Song-table detection for an image the catalogue does not know: the platform from the headers,
// then the scan of each engine of that platform, as the engine table lists them; where the
// headers cannot tell, every engine's scan, and the image's own data decides.
#pragma once

#include "engines/engine_table.h"
#include "rom/platform_detection.h"
#include "rom/rom_image.h"
#include "rom/song_table_candidate.h"

#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

struct DetectedSongTable {
    Platform platform = Platform::Unknown;
    // The engine whose scan found the table; never null in a detection's list.
    const EngineKind* engine = nullptr;
    SongTableCandidate table;
};

struct SongTableDetection {
    PlatformDetection platform;
    // The candidates that reach songTableThreshold, best first; empty when none does.
    std::vector<DetectedSongTable> tables;
};

SongTableDetection detectSongTable(const RomImage& rom, std::string_view path);

// What was looked for, for the sentence after "no song table found".
std::string songTableSearchText(const SongTableDetection& detection);

// The sentence that says a table's image looks cut short, or "" for a whole one.
std::string cutShortText(const SongTableCandidate& table);

} // namespace vemmo

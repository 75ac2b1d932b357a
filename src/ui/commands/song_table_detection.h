// Song-table detection for an image the catalogue does not know: the platform from the headers,
// then the scan of that platform's engine; where the headers cannot tell, both engines' scans,
// and the image's own data decides.
#pragma once

#include "rom/platform_detection.h"
#include "rom/rom_image.h"
#include "rom/song_table_candidate.h"

#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

struct DetectedSongTable {
    Platform platform = Platform::Unknown;
    SongTableCandidate table;
};

struct SongTableDetection {
    PlatformDetection platform;
    // The candidates that reach songTableThreshold, best first; empty when none does.
    std::vector<DetectedSongTable> tables;
};

// The catalogue's engine keyword of a platform: "sapphire", "pkmngbc", or "" for none.
std::string engineOfPlatform(Platform platform);

SongTableDetection detectSongTable(const RomImage& rom, std::string_view path);

// What was looked for, for the sentence after "no song table found".
std::string songTableSearchText(const SongTableDetection& detection);

} // namespace vemmo

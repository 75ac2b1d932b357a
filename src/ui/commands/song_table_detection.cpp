// Song-table detection across the two engines.
#include "ui/commands/song_table_detection.h"

#include "gb/gb_song_table_scan.h"
#include "gba/gba_song_table_scan.h"

#include <algorithm>

namespace vemmo {

namespace {

// Appends to the list it is given, so the results of both scans can gather in one vector, each
// tagged with its platform. A confidence equal to the threshold is still accepted.
void addAccepted(std::vector<DetectedSongTable>& tables, Platform platform,
                 const std::vector<SongTableCandidate>& candidates) {
    for (const SongTableCandidate& candidate : candidates) {
        if (candidate.confidence >= songTableThreshold) {
            tables.push_back({platform, candidate});
        }
    }
}

} // namespace

std::string engineOfPlatform(Platform platform) {
    switch (platform) {
    case Platform::Gba:
        return "sapphire";
    case Platform::Gb:
        return "pkmngbc";
    case Platform::Unknown:
        break;
    }
    return "";
}

SongTableDetection detectSongTable(const RomImage& rom, std::string_view path) {
    SongTableDetection detection;
    detection.platform = detectPlatform(rom, path);
    const PlatformDetection& platform = detection.platform;
    // True when exactly one header is valid. Two valid headers decide as little as none, so in
    // both of those cases the two scans below run.
    const bool byHeader = platform.gbaHeaderValid != platform.gbHeaderValid;
    if (!byHeader || platform.platform == Platform::Gba) {
        addAccepted(detection.tables, Platform::Gba, scanGbaSongTables(rom));
    }
    if (!byHeader || platform.platform == Platform::Gb) {
        addAccepted(detection.tables, Platform::Gb, scanGbSongTables(rom));
    }
    // Where the headers could not decide, the extension's platform wins a tie.
    const Platform preferred = platform.platform;
    // Sorts by falling confidence, then puts the preferred platform first. With Gb preferred, Gba
    // 90, Gba 95, Gb 90 becomes Gba 95, Gb 90, Gba 90. Being stable, the sort keeps the scan's
    // order among equals of one platform; with Unknown preferred, GBA tables stay ahead in a tie
    // because they were added first.
    std::stable_sort(detection.tables.begin(), detection.tables.end(),
                     [preferred](const DetectedSongTable& a, const DetectedSongTable& b) {
                         if (a.table.confidence != b.table.confidence) {
                             return a.table.confidence > b.table.confidence;
                         }
                         // False when both or neither are of the preferred platform: the sort
                         // needs equal elements to compare false both ways.
                         return a.platform == preferred && b.platform != preferred;
                     });
    return detection;
}

std::string songTableSearchText(const SongTableDetection& detection) {
    const PlatformDetection& platform = detection.platform;
    // The same test as in detectSongTable; the two must stay alike, or the text would name a scan
    // that was not run.
    const bool byHeader = platform.gbaHeaderValid != platform.gbHeaderValid;
    const std::string gba = "a GBA song table (engine sapphire: 8-byte entries pointing to song "
                            "headers)";
    const std::string gb = "a GB song table (engine pkmngbc: 3-byte banked pointers to song "
                           "headers)";
    if (byHeader) {
        return "The cartridge header is that of a " +
               std::string(platform.platform == Platform::Gba ? "GBA" : "Game Boy") +
               " image; looked for " + (platform.platform == Platform::Gba ? gba : gb) + ".";
    }
    // Here both flags are equal, so the GBA one alone tells "both" from "neither".
    return std::string(platform.gbaHeaderValid ? "Both cartridge headers are valid"
                                               : "Neither cartridge header is valid") +
           "; looked for " + gba + " and for " + gb + ".";
}

} // namespace vemmo

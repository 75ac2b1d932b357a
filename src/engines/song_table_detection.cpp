// Song-table detection across the engines of the engine table.
#include "engines/song_table_detection.h"

#include "catalog/song_list.h"

#include <algorithm>

namespace vemmo {

namespace {

// Exactly one of the two header checks passing settles the platform. When both pass or both fail,
// scanned() admits every engine, and the detected platform only breaks ties between equally
// confident tables.
bool headersDecide(const PlatformDetection& platform) {
    return platform.gbaHeaderValid != platform.gbHeaderValid;
}

// The engines whose scans run: those of the headers' platform, or all of them.
bool scanned(const EngineKind& kind, const PlatformDetection& platform) {
    return !headersDecide(platform) || kind.platform == platform.platform;
}

std::string consoleWords(Platform platform) {
    return platform == Platform::Gba ? "GBA" : "Game Boy";
}

std::string lookedFor(const EngineKind& kind) {
    return "a " + std::string(kind.label) + " song table (engine " + std::string(kind.keyword) +
           ": " + std::string(kind.songTableShape) + ")";
}

} // namespace

SongTableDetection detectSongTable(const RomImage& rom, std::string_view path) {
    SongTableDetection detection;
    detection.platform = detectPlatform(rom, path);
    for (const EngineKind& kind : engineKinds()) {
        // An engine may have no scan function, so the null test must come before the call below.
        if (!scanned(kind, detection.platform) || kind.findSongTables == nullptr) {
            continue;
        }
        for (const SongTableCandidate& candidate : kind.findSongTables(rom)) {
            if (candidate.confidence >= songTableThreshold) {
                // Stores the address of the engine table's entry, not a copy, so a detection must
                // not outlive that table.
                detection.tables.push_back({kind.platform, &kind, candidate});
            }
        }
    }
    // Where the headers could not decide, the extension's platform wins a tie.
    const Platform preferred = detection.platform.platform;
    // Equal candidates keep the order in which the engines and their scans produced them. Where
    // the headers decided, all tables share one platform and only confidence counts.
    std::stable_sort(detection.tables.begin(), detection.tables.end(),
                     [preferred](const DetectedSongTable& a, const DetectedSongTable& b) {
                         if (a.table.confidence != b.table.confidence) {
                             return a.table.confidence > b.table.confidence;
                         }
                         // Checking b as well keeps the ordering strict, which std::stable_sort
                         // requires: two tables of the preferred platform compare as equal instead
                         // of each coming before the other.
                         return a.platform == preferred && b.platform != preferred;
                     });
    return detection;
}

std::string songTableSearchText(const SongTableDetection& detection) {
    const PlatformDetection& platform = detection.platform;
    std::string tables;
    for (const EngineKind& kind : engineKinds()) {
        if (!scanned(kind, platform)) {
            continue;
        }
        tables += (tables.empty() ? "" : " and for ") + lookedFor(kind);
    }
    if (headersDecide(platform)) {
        return "The cartridge header is that of a " + consoleWords(platform.platform) +
               " image; looked for " + tables + ".";
    }
    // Reached only when both validity flags are equal, so testing one of them tells "both" from
    // "neither".
    return std::string(platform.gbaHeaderValid ? "Both cartridge headers are valid"
                                               : "Neither cartridge header is valid") +
           "; looked for " + tables + ".";
}

std::string cutShortText(const SongTableCandidate& table) {
    if (!table.cutShort) {
        return "";
    }
    // Songs count from 0, so the last one present is songCount - 1: a table of 16 songs names song
    // 15, in hexadecimal.
    return "The image looks cut short: the song table's entries after song " +
           padHex(table.songCount - 1, 4) +
           " point past the end of the file, so the game's later songs are missing.";
}

} // namespace vemmo

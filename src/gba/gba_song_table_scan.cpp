// GBA song-table scan. A table entry is a bus pointer to a song header and two 16-bit player
// numbers; a header is a track count (0-16), reverb and priority, a voice-table pointer and one
// pointer per track. Entries are checked from their own bytes first, and only a run of those is
// followed into the headers and tracks, so that the scan stays linear and mostly sequential.
#include "gba/gba_song_table_scan.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vemmo {

namespace {

constexpr std::size_t entrySize = 8;
constexpr int maxTracks = 16;
constexpr std::size_t voiceRecordSize = 12;
// How many commands of a track the plausibility walk follows, and how many bytes at most.
constexpr int walkCommands = 12;
constexpr int walkSteps = 64;
constexpr int maxDataBytes = 4;
// A track that reads this many commands cleanly counts as a whole.
constexpr double fullWalk = 6;
constexpr double perSongConfidence = 0.6;

struct Image {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // A stored bus pointer (top byte 0x08) that leads inside the file, or -1.
    std::int64_t pointerAt(std::size_t offset) const {
        if (offset > size || size - offset < 4 || data[offset + 3] != 0x08) {
            return -1;
        }
        const std::size_t target = data[offset] | (data[offset + 1] << 8) |
                                   (static_cast<std::size_t>(data[offset + 2]) << 16);
        return target < size ? static_cast<std::int64_t>(target) : -1;
    }
    std::uint32_t wordAt(std::size_t offset) const {
        return data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
               (static_cast<std::uint32_t>(data[offset + 3]) << 24);
    }
};

// What an entry's own 8 bytes allow: a bus pointer to a word-aligned place inside the file, and
// player numbers below 256.
bool entryBytesFit(const Image& image, std::size_t offset) {
    const std::uint8_t* entry = image.data + offset;
    if (entry[3] != 0x08 || entry[5] != 0 || entry[7] != 0 || (entry[0] & 3) != 0) {
        return false;
    }
    const std::size_t header =
        entry[0] | (entry[1] << 8) | (static_cast<std::size_t>(entry[2]) << 16);
    return header < image.size && image.size - header >= 8;
}

// How much the bytes at `start` read like a track: a command first, controller values below
// 0x80, jump and call targets inside the file. 0 for a contradiction, 1 for a clean stream.
double trackPlausibility(const Image& image, std::size_t start) {
    if (image.data[start] < 0x80) {
        return 0;
    }
    std::size_t position = start;
    std::size_t returnPosition = 0;
    bool inCall = false;
    int commands = 0;
    int dataBytes = 0;
    for (int step = 0; step < walkSteps && commands < walkCommands; ++step) {
        if (position >= image.size) {
            break;
        }
        const std::uint8_t command = image.data[position];
        if (command < 0x80) {
            // A data byte: a key, velocity or repeated controller value. A note takes three at
            // most, and repeated values come between waits; a longer row is no track.
            if (++dataBytes > maxDataBytes) {
                return 0;
            }
            ++position;
            continue;
        }
        dataBytes = 0;
        ++commands;
        if (command <= 0xB0 || command >= 0xD0 || command == 0xCE || command == 0xCF) {
            // Waits, notes and ties; their data bytes follow as data.
            ++position;
            continue;
        }
        switch (command) {
        case 0xB1:
            return 1;
        case 0xB2:
        case 0xB3: {
            const std::int64_t target = image.pointerAt(position + 1);
            if (target < 0) {
                return 0;
            }
            if (command == 0xB2) {
                return 1;
            }
            returnPosition = position + 5;
            inCall = true;
            position = static_cast<std::size_t>(target);
            break;
        }
        case 0xB4:
            position = inCall ? returnPosition : position + 1;
            inCall = false;
            break;
        case 0xB9:
            position += 4;
            break;
        case 0xBA:
        case 0xBB:
        case 0xBC:
            position += 2;
            break;
        case 0xBD:
        case 0xBE:
        case 0xBF:
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC4:
            // Voice, volume, pan, bend, bend range and modulation settings are 7-bit values.
            if (position + 1 < image.size && image.data[position + 1] >= 0x80) {
                return 0;
            }
            position += 2;
            break;
        default:
            // Commands whose length differs between sound drivers: judge what came before.
            return std::min(1.0, commands / fullWalk);
        }
    }
    return std::min(1.0, commands / fullWalk);
}

enum class EntryKind { Invalid, Empty, Weak, Song };

struct Entry {
    EntryKind kind = EntryKind::Invalid;
    std::int32_t header = 0;
    std::int32_t voiceTable = 0;
    std::uint32_t players = 0;
    double weight = 0;
    // An empty header of a game's own making: zeros, then a voice-table pointer into the file,
    // as a game's entry 0 often is.
    bool placeholder = false;
};

Entry evaluateEntry(const Image& image, std::size_t offset) {
    Entry entry;
    const std::uint8_t* bytes = image.data + offset;
    const std::size_t header =
        bytes[0] | (bytes[1] << 8) | (static_cast<std::size_t>(bytes[2]) << 16);
    entry.header = static_cast<std::int32_t>(header);
    entry.players = image.wordAt(offset + 4);
    const int trackCount = image.data[header];
    if (trackCount == 0) {
        // No tracks: the player reads nothing more, so what follows may be another header (a
        // game's dummy is often 4 bytes, just before the next header).
        entry.kind = EntryKind::Empty;
        const std::int64_t voiceTable = image.pointerAt(header + 4);
        entry.placeholder = (image.wordAt(header) == 0 && voiceTable >= 0 && voiceTable % 4 == 0);
        return entry;
    }
    if (trackCount > maxTracks ||
        image.size - header < 8 + 4 * static_cast<std::size_t>(trackCount)) {
        return entry;
    }
    const std::int64_t voiceTable = image.pointerAt(header + 4);
    if (voiceTable < 0 || voiceTable % 4 != 0 ||
        image.size - static_cast<std::size_t>(voiceTable) < voiceRecordSize) {
        return entry;
    }
    entry.voiceTable = static_cast<std::int32_t>(voiceTable);
    bool contradicted = false;
    double sum = 0;
    for (int track = 0; track < trackCount; ++track) {
        const std::int64_t start =
            image.pointerAt(header + 8 + 4 * static_cast<std::size_t>(track));
        if (start < 0) {
            return entry;
        }
        const double plausibility = trackPlausibility(image, static_cast<std::size_t>(start));
        contradicted = contradicted || plausibility == 0;
        sum += plausibility;
    }
    // A track that contradicts itself makes the song doubtful, but it keeps its place.
    entry.weight = sum / trackCount;
    entry.kind = entry.weight >= 0.5 && !contradicted ? EntryKind::Song : EntryKind::Weak;
    return entry;
}

bool isSong(const Entry& entry) {
    return entry.kind == EntryKind::Song;
}

// Entries that precede the first song are taken only where they look like the table's own
// placeholders: empty headers that carry a voice table as a game's dummy does, or that all point
// to one dummy header that the table uses again or that has the same player numbers as the first
// song. Anything else before the first song is data that happens to read as entries.
std::size_t tableBegin(const std::vector<Entry>& entries, std::size_t firstSong,
                       std::size_t lastSong) {
    if (firstSong == 0 || entries[firstSong - 1].kind != EntryKind::Empty) {
        return firstSong;
    }
    std::size_t withVoices = firstSong;
    while (withVoices > 0 && entries[withVoices - 1].kind == EntryKind::Empty &&
           entries[withVoices - 1].placeholder) {
        --withVoices;
    }
    if (withVoices < firstSong) {
        return withVoices;
    }
    const std::int32_t dummy = entries[firstSong - 1].header;
    std::size_t begin = firstSong - 1;
    while (begin > 0 && entries[begin - 1].kind == EntryKind::Empty &&
           entries[begin - 1].header == dummy) {
        --begin;
    }
    bool reused =
        firstSong - begin >= 2 || entries[firstSong - 1].players == entries[firstSong].players;
    for (std::size_t i = firstSong + 1; i <= lastSong && !reused; ++i) {
        reused = entries[i].kind == EntryKind::Empty && entries[i].header == dummy;
    }
    return reused ? begin : firstSong;
}

// How the entry at `offset` (with room for one) reads after a table: no entry, or one whose
// header, voice table or tracks lie beyond the end of the file, as in an image cut short.
EntryAfterTable entryAfterTable(const Image& image, std::size_t offset) {
    const std::uint8_t* entry = image.data + offset;
    if (entry[3] != 0x08 || entry[5] != 0 || entry[7] != 0 || (entry[0] & 3) != 0) {
        return EntryAfterTable::NoEntry;
    }
    const std::size_t header =
        entry[0] | (entry[1] << 8) | (static_cast<std::size_t>(entry[2]) << 16);
    if (header >= image.size || image.size - header < 8) {
        return EntryAfterTable::PastTheEnd;
    }
    const std::size_t trackCount = image.data[header];
    if (trackCount > maxTracks) {
        return EntryAfterTable::NoEntry;
    }
    const std::size_t pointers = trackCount == 0 ? 0 : 1 + trackCount;
    if (image.size - header - 4 < 4 * pointers) {
        return EntryAfterTable::PastTheEnd;
    }
    for (std::size_t i = 0; i < pointers; ++i) {
        const std::size_t at = header + 4 + 4 * i;
        if (image.data[at + 3] == 0x08 && image.pointerAt(at) < 0) {
            return EntryAfterTable::PastTheEnd;
        }
    }
    return EntryAfterTable::Inside;
}

// A run of consecutive entries that all passed their checks, entry 0 at `start`.
void addCandidate(const Image& image, const std::vector<Entry>& entries, std::size_t start,
                  std::vector<SongTableCandidate>& candidates) {
    const auto first = std::find_if(entries.begin(), entries.end(), isSong);
    if (first == entries.end()) {
        return;
    }
    const auto last = std::find_if(entries.rbegin(), entries.rend(), isSong);
    const auto firstSong = static_cast<std::size_t>(first - entries.begin());
    const auto lastSong = static_cast<std::size_t>(entries.rend() - last) - 1;
    const std::size_t begin = tableBegin(entries, firstSong, lastSong);

    // Every header counts once, so an array of pointers to one header is no table.
    std::vector<std::pair<std::int32_t, double>> headers;
    std::vector<std::int32_t> voiceTables;
    for (std::size_t i = firstSong; i <= lastSong; ++i) {
        if (entries[i].kind == EntryKind::Song || entries[i].kind == EntryKind::Weak) {
            headers.emplace_back(entries[i].header, entries[i].weight);
            voiceTables.push_back(entries[i].voiceTable);
        }
    }
    std::sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    double evidence = 0;
    std::size_t distinctHeaders = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i == 0 || headers[i].first != headers[i - 1].first) {
            evidence += headers[i].second;
            ++distinctHeaders;
        }
    }
    // The songs of a game share a few voice tables; chance data does not.
    std::sort(voiceTables.begin(), voiceTables.end());
    const auto distinctVoiceTables = static_cast<std::size_t>(
        std::unique(voiceTables.begin(), voiceTables.end()) - voiceTables.begin());
    if (distinctHeaders > distinctVoiceTables) {
        evidence += 0.25 * static_cast<double>(distinctHeaders - distinctVoiceTables);
    }

    SongTableCandidate candidate;
    candidate.offset = static_cast<std::int32_t>(start + entrySize * begin);
    candidate.songCount = static_cast<std::int32_t>(lastSong - begin + 1);
    candidate.confidence = confidenceFromEvidence(evidence, perSongConfidence);
    if (tableEndsCutShort(start + entrySize * entries.size(), entrySize, image.size,
                          [&image](std::size_t at) { return entryAfterTable(image, at); })) {
        markCutShort(candidate);
    }
    candidates.push_back(candidate);
    if (candidates.size() > 4 * maxSongTableCandidates) {
        keepBestSongTableCandidates(candidates);
    }
}

// Follows a run of entries whose own bytes fit into their headers, and splits it where an
// entry's header does not hold up.
void evaluateRun(const Image& image, std::size_t start, std::size_t count,
                 std::vector<SongTableCandidate>& candidates) {
    std::vector<Entry> entries;
    std::size_t runStart = start;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = start + entrySize * i;
        Entry entry = evaluateEntry(image, offset);
        if (entry.kind == EntryKind::Invalid) {
            addCandidate(image, entries, runStart, candidates);
            entries.clear();
            runStart = offset + entrySize;
            continue;
        }
        entries.push_back(entry);
    }
    addCandidate(image, entries, runStart, candidates);
}

} // namespace

std::vector<SongTableCandidate> scanGbaSongTables(const RomImage& rom) {
    const Image image{rom.view.data(), rom.view.size()};
    std::vector<SongTableCandidate> candidates;
    if (image.size < entrySize) {
        return candidates;
    }
    // Entries are word-aligned; a table runs in steps of 8, so offsets 0 and 4 modulo 8 are two
    // separate lanes, each with its own run.
    std::size_t runStart[2] = {0, 0};
    std::size_t runLength[2] = {0, 0};
    const std::size_t lastEntry = image.size - entrySize;
    for (std::size_t offset = 0; offset <= lastEntry; offset += 4) {
        const std::size_t lane = (offset >> 2) & 1;
        if (entryBytesFit(image, offset)) {
            if (runLength[lane] == 0) {
                runStart[lane] = offset;
            }
            if (++runLength[lane] == static_cast<std::size_t>(maxSongTableEntries)) {
                evaluateRun(image, runStart[lane], runLength[lane], candidates);
                runLength[lane] = 0;
            }
        } else if (runLength[lane] > 0) {
            evaluateRun(image, runStart[lane], runLength[lane], candidates);
            runLength[lane] = 0;
        }
    }
    for (std::size_t lane = 0; lane < 2; ++lane) {
        if (runLength[lane] > 0) {
            evaluateRun(image, runStart[lane], runLength[lane], candidates);
        }
    }
    keepBestSongTableCandidates(candidates);
    return candidates;
}

} // namespace vemmo

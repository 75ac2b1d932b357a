// GB song-table scan. A table entry is a bank byte and an address in 0x4000-0x7FFF; the header
// there announces 1-4 channels in its first byte's top two bits, and each channel entry is the
// channel's number (ascending) and an address in the same bank. Three bytes carry little proof,
// so a song counts only when its streams read like music: the speed set before the first note,
// the octave before the first pitched one, jumps and calls inside the bank.
#include "gb/gb_song_table_scan.h"

#include "gb/gb_command_table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace vemmo {

namespace {

constexpr std::size_t entrySize = 3;
constexpr std::size_t bankSize = 0x4000;
// Fewer entries cannot reach the threshold, so shorter runs are not followed into the banks.
constexpr std::size_t minimumRun = 3;
constexpr int walkCommands = 24;
constexpr int walkSteps = 96;
constexpr double perSongConfidence = 0.4;
// A table whose songs use the sound-effect channels (4-7) is the effects table, not the music.
constexpr double effectsWeight = 0.75;

struct Image {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // The file offset of the address at `offset` (low byte first) in `bank`, or -1 when the
    // address is outside 0x4000-0x7FFF or the offset outside the file.
    std::int64_t addressAt(std::size_t offset, std::size_t bank) const {
        if (offset > size || size - offset < 2) {
            return -1;
        }
        const std::uint8_t high = data[offset + 1];
        if (high < 0x40 || high > 0x7F) {
            return -1;
        }
        const std::size_t target = bank * bankSize + ((high - 0x40u) << 8) + data[offset];
        return target < size ? static_cast<std::int64_t>(target) : -1;
    }
};

// Bank 0 is fixed in the address space, so a banked pointer into it is no song pointer.
bool entryBytesFit(const Image& image, std::size_t offset) {
    const std::size_t bank = image.data[offset];
    return bank != 0 && image.addressAt(offset + 1, bank) >= 0;
}

// How much the stream at `start` reads like a channel of music: 0 for a jump or call that leads
// nowhere, otherwise a quarter for a clean stream, a half more for the speed set before the
// first note, a quarter more for the octave set before the first pitched note.
double channelPlausibility(const Image& image, std::size_t bank, std::size_t start, bool noise) {
    std::size_t position = start;
    std::size_t returnPosition = 0;
    bool inCall = false;
    bool noiseOn = false;
    bool speed = false;
    bool octave = false;
    int speedAtFirstNote = -1;
    int octaveAtFirstPitch = -1;
    int commands = 0;
    for (int step = 0; step < walkSteps && commands < walkCommands; ++step) {
        if (position >= image.size) {
            break;
        }
        const std::uint8_t command = image.data[position];
        ++commands;
        if (command <= 0xCF) {
            if (speedAtFirstNote < 0) {
                speedAtFirstNote = speed ? 1 : 0;
            }
            if (command >= 0x10 && octaveAtFirstPitch < 0) {
                octaveAtFirstPitch = octave ? 1 : 0;
            }
            ++position;
            continue;
        }
        if (command <= 0xD7) {
            octave = true;
            ++position;
            continue;
        }
        bool ended = false;
        switch (command) {
        case 0xD8:
            speed = true;
            position += (noise || noiseOn) ? 2 : 3;
            break;
        case 0xE3:
            // Switching the noise drums on reads the kit.
            position += noiseOn ? 1 : 2;
            noiseOn = !noiseOn;
            break;
        case 0xFC:
        case 0xFD: {
            const std::int64_t target = image.addressAt(position + (command == 0xFC ? 1 : 2), bank);
            if (target < 0) {
                return 0;
            }
            ended = true;
            break;
        }
        case 0xFE: {
            const std::int64_t target = image.addressAt(position + 1, bank);
            if (target < 0) {
                return 0;
            }
            returnPosition = position + 3;
            inCall = true;
            position = static_cast<std::size_t>(target);
            break;
        }
        case 0xFF:
            if (!inCall) {
                ended = true;
            }
            position = returnPosition;
            inCall = false;
            break;
        default: {
            const int length = gbCommandInfo(command).length;
            if (length == 0) {
                ended = true;
            }
            position += static_cast<std::size_t>(length);
            break;
        }
        }
        if (ended) {
            break;
        }
    }
    const bool speedFirst = speedAtFirstNote < 0 ? speed : speedAtFirstNote == 1;
    const bool octaveFirst =
        noise || noiseOn || (octaveAtFirstPitch < 0 ? octave : octaveAtFirstPitch == 1);
    return 0.25 + (speedFirst ? 0.5 : 0) + (octaveFirst ? 0.25 : 0);
}

enum class EntryKind { Invalid, Weak, Song };

struct Entry {
    EntryKind kind = EntryKind::Invalid;
    std::int32_t header = 0;
    double weight = 0;
};

// With `walk` false only the header's own bytes are checked (any kind but Invalid passes).
Entry evaluateEntry(const Image& image, std::size_t offset, bool walk) {
    Entry entry;
    const std::size_t bank = image.data[offset];
    const auto header = static_cast<std::size_t>(image.addressAt(offset + 1, bank));
    entry.header = static_cast<std::int32_t>(header);
    const std::uint8_t first = image.data[header];
    const std::size_t channelCount = (first >> 6) + 1u;
    if (image.size - header < entrySize * channelCount) {
        return entry;
    }
    int previous = -1;
    bool effects = false;
    bool contradicted = false;
    double sum = 0;
    for (std::size_t i = 0; i < channelCount; ++i) {
        const std::size_t at = header + entrySize * i;
        const std::uint8_t channelByte = image.data[at];
        const int channel = channelByte & 0x0F;
        // Channels 0-3 are the music's, 4-7 the sound effects'; they ascend within a song.
        if ((channelByte & 0x30) != 0 || channel > 7 || channel <= previous) {
            return entry;
        }
        previous = channel;
        effects = effects || channel >= 4;
        const std::int64_t stream = image.addressAt(at + 1, bank);
        if (stream < 0) {
            return entry;
        }
        if (!walk) {
            continue;
        }
        const double plausibility =
            channelPlausibility(image, bank, static_cast<std::size_t>(stream), channel % 4 == 3);
        contradicted = contradicted || plausibility == 0;
        sum += plausibility;
    }
    // A channel that contradicts itself makes the song doubtful, but it keeps its place.
    entry.weight = sum / static_cast<double>(channelCount);
    entry.kind = entry.weight >= 0.6 && !contradicted ? EntryKind::Song : EntryKind::Weak;
    if (effects) {
        entry.weight *= effectsWeight;
    }
    return entry;
}

bool isSong(const Entry& entry) {
    return entry.kind == EntryKind::Song;
}

// A run of consecutive entries that all passed their checks, entry 0 at `start`. Weak entries
// at either end are data that happens to read as entries, so the table is cut to its songs.
void addCandidate(const std::vector<Entry>& entries, std::size_t start,
                  std::vector<SongTableCandidate>& candidates) {
    const auto first = std::find_if(entries.begin(), entries.end(), isSong);
    if (first == entries.end()) {
        return;
    }
    const auto last = std::find_if(entries.rbegin(), entries.rend(), isSong);
    const auto firstSong = static_cast<std::size_t>(first - entries.begin());
    const auto lastSong = static_cast<std::size_t>(entries.rend() - last) - 1;

    // Every header counts once, so an array of pointers to one header is no table.
    std::vector<std::pair<std::int32_t, double>> headers;
    for (std::size_t i = firstSong; i <= lastSong; ++i) {
        headers.emplace_back(entries[i].header, entries[i].weight);
    }
    std::sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    double evidence = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i == 0 || headers[i].first != headers[i - 1].first) {
            evidence += headers[i].second;
        }
    }
    SongTableCandidate candidate;
    candidate.offset = static_cast<std::int32_t>(start + entrySize * firstSong);
    candidate.songCount = static_cast<std::int32_t>(lastSong - firstSong + 1);
    candidate.confidence = confidenceFromEvidence(evidence, perSongConfidence);
    candidates.push_back(candidate);
    if (candidates.size() > 4 * maxSongTableCandidates) {
        keepBestSongTableCandidates(candidates);
    }
}

// What the scan reuses from run to run, so that following a run allocates nothing.
struct Scratch {
    std::vector<char> fits;
    std::vector<Entry> entries;
};

// Follows a run of entries whose own bytes fit: first every header's bytes, then the channel
// streams of the stretches whose headers all fit and that are long enough to be a table.
void evaluateRun(const Image& image, std::size_t start, std::size_t count, Scratch& scratch,
                 std::vector<SongTableCandidate>& candidates) {
    if (count < minimumRun) {
        return;
    }
    scratch.fits.assign(count, 0);
    std::size_t streak = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool fits =
            evaluateEntry(image, start + entrySize * i, false).kind != EntryKind::Invalid;
        scratch.fits[i] = fits ? 1 : 0;
        streak = fits ? streak + 1 : 0;
        // Most runs are chance ones of a few entries: stop as soon as no stretch can be long
        // enough.
        if (streak + (count - i - 1) < minimumRun) {
            break;
        }
    }
    for (std::size_t i = 0; i < count;) {
        if (!scratch.fits[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < count && scratch.fits[end]) {
            ++end;
        }
        if (end - i >= minimumRun) {
            scratch.entries.clear();
            for (std::size_t e = i; e < end; ++e) {
                scratch.entries.push_back(evaluateEntry(image, start + entrySize * e, true));
            }
            addCandidate(scratch.entries, start + entrySize * i, candidates);
        }
        i = end;
    }
}

} // namespace

std::vector<SongTableCandidate> scanGbSongTables(const RomImage& rom) {
    const Image image{rom.view.data(), rom.view.size()};
    std::vector<SongTableCandidate> candidates;
    if (image.size < entrySize * minimumRun) {
        return candidates;
    }
    Scratch scratch;
    // Entries have no alignment: offsets 0, 1 and 2 modulo 3 are three lanes. A table needs
    // `minimumRun` entries in a row, so the scan first looks only at the address bytes, for
    // places where three entries in a row could start. Each such place is widened to its whole
    // run in its lane, which is then followed once.
    std::size_t followedUntil[3] = {0, 0, 0};
    // Eight places at a time: a byte's low bit says whether its address byte, and those of the
    // next two entries in its lane, lie in 0x40-0x7F.
    const auto addressBits = [&image](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, image.data + at, sizeof word);
        return (~word >> 7) & (word >> 6) & 0x0101010101010101u;
    };
    static_assert(std::endian::native == std::endian::little, "byte i is bits 8i-8i+7");
    const auto follow = [&](std::size_t seed) {
        const std::size_t lane = seed % 3;
        if (seed < followedUntil[lane] || !entryBytesFit(image, seed)) {
            return;
        }
        std::size_t start = seed;
        while (start >= followedUntil[lane] + entrySize &&
               entryBytesFit(image, start - entrySize)) {
            start -= entrySize;
        }
        std::size_t end = seed + entrySize;
        while (end + entrySize <= image.size && end - start < entrySize * maxSongTableEntries &&
               entryBytesFit(image, end)) {
            end += entrySize;
        }
        followedUntil[lane] = end;
        evaluateRun(image, start, (end - start) / entrySize, scratch, candidates);
    };
    std::size_t group = 0;
    for (; group + 16 <= image.size; group += 8) {
        std::uint64_t three =
            addressBits(group + 2) & addressBits(group + 5) & addressBits(group + 8);
        while (three != 0) {
            follow(group + static_cast<std::size_t>(std::countr_zero(three)) / 8);
            three &= three - 1;
        }
    }
    const auto isAddress = [&image](std::size_t at) { return (image.data[at] & 0xC0) == 0x40; };
    for (std::size_t seed = group; seed + 8 < image.size; ++seed) {
        if (isAddress(seed + 2) && isAddress(seed + 5) && isAddress(seed + 8)) {
            follow(seed);
        }
    }
    keepBestSongTableCandidates(candidates);
    return candidates;
}

} // namespace vemmo

// GB song-table scan. A table entry is a bank byte and an address in 0x4000-0x7FFF; the header
// there announces 1-4 channels in its first byte's top two bits, and each channel entry is the
// channel's number (ascending) and an address in the same bank. Three bytes carry little proof,
// so a song counts only when its streams read like music: the speed set before the first note,
// the octave before the first pitched one, jumps and calls inside the bank.
#include "gb/gb_song_table_scan.h"

#include "gb/gb_command_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bank 0 is fixed in the address space, so a banked pointer into it is no song pointer. For an
// entry inside the image; the scan asks this of every place it follows, so it has no branch the
// processor would have to guess.
inline bool entryBytesFit(const Image& image, std::size_t offset) {
    const std::size_t bank = image.data[offset];
    const std::size_t low = image.data[offset + 1];
    const std::size_t high = image.data[offset + 2];
    const std::size_t target = bank * bankSize + ((high & 0x3F) << 8) + low;
    return (bank != 0) & ((high & 0xC0) == 0x40) & (target < image.size);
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
            const int length = gbCommandLength(command, noise, noiseOn);
            if (command == 0xF0) {
                noiseOn = !noiseOn;
            }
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

// Empty: a silent song, every channel at one end command, as a game's song 0 often is.
enum class EntryKind { Invalid, Empty, Weak, Song };

struct Entry {
    EntryKind kind = EntryKind::Invalid;
    std::int32_t header = 0;
    std::size_t bank = 0;
    double weight = 0;
};

// Whether the header an entry points at has the format's shape: its 1-4 channel entries inside
// the file, channel numbers ascending within 0-7, every stream in the entry's bank. Only the
// header's own bytes are read.
bool headerFits(const Image& image, std::size_t offset) {
    const std::size_t bank = image.data[offset];
    const auto header = static_cast<std::size_t>(image.addressAt(offset + 1, bank));
    const std::size_t channelCount = (image.data[header] >> 6) + 1u;
    if (image.size - header < entrySize * channelCount) {
        return false;
    }
    int previous = -1;
    for (std::size_t i = 0; i < channelCount; ++i) {
        const std::size_t at = header + entrySize * i;
        const std::uint8_t channelByte = image.data[at];
        const int channel = channelByte & 0x0F;
        // Channels 0-3 are the music's, 4-7 the sound effects'; they ascend within a song.
        if ((channelByte & 0x30) != 0 || channel > 7 || channel <= previous ||
            image.addressAt(at + 1, bank) < 0) {
            return false;
        }
        previous = channel;
    }
    return true;
}

constexpr std::uint8_t endCommand = 0xFF;

// Whether every channel of a header that fits starts at one and the same end command. A single
// channel so placed proves too little: a pointer into padding reads the same.
bool silentSong(const Image& image, std::size_t bank, std::size_t header,
                std::size_t channelCount) {
    const std::int64_t first = image.addressAt(header + 1, bank);
    for (std::size_t i = 1; i < channelCount; ++i) {
        if (image.addressAt(header + entrySize * i + 1, bank) != first) {
            return false;
        }
    }
    return image.data[static_cast<std::size_t>(first)] == endCommand;
}

// For an entry whose header fits: how much its channel streams read like music.
Entry evaluateEntry(const Image& image, std::size_t offset) {
    Entry entry;
    const std::size_t bank = image.data[offset];
    const auto header = static_cast<std::size_t>(image.addressAt(offset + 1, bank));
    entry.header = static_cast<std::int32_t>(header);
    entry.bank = bank;
    const std::size_t channelCount = (image.data[header] >> 6) + 1u;
    if (channelCount >= 2 && silentSong(image, bank, header, channelCount)) {
        entry.kind = EntryKind::Empty;
        return entry;
    }
    bool effects = false;
    bool contradicted = false;
    double sum = 0;
    for (std::size_t i = 0; i < channelCount; ++i) {
        const std::size_t at = header + entrySize * i;
        const int channel = image.data[at] & 0x0F;
        effects = effects || channel >= 4;
        const auto stream = static_cast<std::size_t>(image.addressAt(at + 1, bank));
        const double plausibility = channelPlausibility(image, bank, stream, channel % 4 == 3);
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

// The banks a table's songs lie in, and how far past the last of them a cut-off song may lie.
struct SongBanks {
    std::size_t first = 0;
    std::size_t last = 0;
};
constexpr std::size_t banksBeyondTheLast = 4;

// How the entry at `offset` (with room for one) reads after a table: no entry of the table's
// banks, or one that leads past the end of the file, to its header or to a header whose channels
// lie beyond it, as in an image cut short.
EntryAfterTable entryAfterTable(const Image& image, std::size_t offset, SongBanks banks) {
    const std::size_t bank = image.data[offset];
    const std::size_t high = image.data[offset + 2];
    if (bank < banks.first || bank > banks.last + banksBeyondTheLast || (high & 0xC0) != 0x40) {
        return EntryAfterTable::NoEntry;
    }
    const std::size_t header = bank * bankSize + ((high & 0x3F) << 8) + image.data[offset + 1];
    if (header >= image.size) {
        return EntryAfterTable::PastTheEnd;
    }
    const std::size_t channelCount = (image.data[header] >> 6) + 1u;
    if (image.size - header < entrySize * channelCount) {
        return EntryAfterTable::PastTheEnd;
    }
    for (std::size_t i = 0; i < channelCount; ++i) {
        const std::size_t at = header + entrySize * i;
        if ((image.data[at + 2] & 0xC0) == 0x40 && image.addressAt(at + 1, bank) < 0) {
            return EntryAfterTable::PastTheEnd;
        }
    }
    return EntryAfterTable::Inside;
}

// A run of consecutive entries that all passed their checks, entry 0 at `start`. Weak entries
// at either end are data that happens to read as entries, so the table is cut to its songs.
void addCandidate(const Image& image, const std::vector<Entry>& entries, std::size_t start,
                  std::vector<SongTableCandidate>& candidates) {
    const auto first = std::find_if(entries.begin(), entries.end(), isSong);
    if (first == entries.end()) {
        return;
    }
    const auto last = std::find_if(entries.rbegin(), entries.rend(), isSong);
    const auto firstSong = static_cast<std::size_t>(first - entries.begin());
    const auto lastSong = static_cast<std::size_t>(entries.rend() - last) - 1;
    // Silent songs just before the first song are the table's own placeholders.
    std::size_t begin = firstSong;
    while (begin > 0 && entries[begin - 1].kind == EntryKind::Empty) {
        --begin;
    }

    // Every header counts once, so an array of pointers to one header is no table.
    std::vector<std::pair<std::int32_t, double>> headers;
    SongBanks banks{first->bank, first->bank};
    for (std::size_t i = firstSong; i <= lastSong; ++i) {
        if (entries[i].kind != EntryKind::Empty) {
            headers.emplace_back(entries[i].header, entries[i].weight);
            banks.first = std::min(banks.first, entries[i].bank);
            banks.last = std::max(banks.last, entries[i].bank);
        }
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
    candidate.offset = static_cast<std::int32_t>(start + entrySize * begin);
    candidate.songCount = static_cast<std::int32_t>(lastSong - begin + 1);
    candidate.confidence = confidenceFromEvidence(evidence, perSongConfidence);
    if (tableEndsCutShort(start + entrySize * entries.size(), entrySize, image.size,
                          [&](std::size_t at) { return entryAfterTable(image, at, banks); })) {
        markCutShort(candidate);
    }
    candidates.push_back(candidate);
    if (candidates.size() > 4 * maxSongTableCandidates) {
        keepBestSongTableCandidates(candidates);
    }
}

// What the scan reuses from run to run, so that following a run allocates nothing.
struct Scratch {
    std::vector<Entry> entries;
};

// Follows a run of entries whose own bytes fit: the stretches of it whose headers all fit, in
// order, and the channel streams of those long enough to be a table.
void evaluateRun(const Image& image, std::size_t start, std::size_t count, Scratch& scratch,
                 std::vector<SongTableCandidate>& candidates) {
    const auto fits = [&](std::size_t i) { return headerFits(image, start + entrySize * i); };
    // Most runs are chance ones of a few entries: no header is read once no stretch can be long
    // enough.
    for (std::size_t i = 0; i + minimumRun <= count;) {
        if (!fits(i)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < count && fits(end)) {
            ++end;
        }
        if (end - i >= minimumRun) {
            scratch.entries.clear();
            for (std::size_t e = i; e < end; ++e) {
                scratch.entries.push_back(evaluateEntry(image, start + entrySize * e));
            }
            addCandidate(image, scratch.entries, start + entrySize * i, candidates);
        }
        i = end + 1;
    }
}

// One pass over an image: what it found, and how far each lane has been followed. Entries have
// no alignment: offsets 0, 1 and 2 modulo 3 are three lanes, and a lane's runs are followed in
// the order of their offsets, each once.
struct Scan {
    Image image;
    Scratch scratch;
    std::vector<SongTableCandidate> candidates;
    std::size_t followedUntil[3] = {0, 0, 0};
};

// Widens the place `seed` to its whole run in its lane (at most the longest table there can be)
// and follows that run once. A place inside a run already followed is passed over.
void follow(Scan& scan, std::size_t seed) {
    const Image& image = scan.image;
    std::size_t& followedUntil = scan.followedUntil[seed % 3];
    if (seed < followedUntil || !entryBytesFit(image, seed)) {
        return;
    }
    std::size_t start = seed;
    while (start >= followedUntil + entrySize && entryBytesFit(image, start - entrySize)) {
        start -= entrySize;
    }
    // The run ends at the first entry that does not fit, at the end of the image or with the
    // longest table. Four entries are tried at a time and the fitting ones before the first
    // that does not are counted: where a chance run ends cannot be foreseen.
    const std::size_t bound =
        std::min(image.size - entrySize, start + entrySize * maxSongTableEntries - 1);
    std::size_t end = seed + entrySize;
    while (end + 3 * entrySize <= bound) {
        const unsigned fits = static_cast<unsigned>(entryBytesFit(image, end)) |
                              static_cast<unsigned>(entryBytesFit(image, end + entrySize)) << 1 |
                              static_cast<unsigned>(entryBytesFit(image, end + 2 * entrySize))
                                  << 2 |
                              static_cast<unsigned>(entryBytesFit(image, end + 3 * entrySize)) << 3;
        end += entrySize * static_cast<std::size_t>(std::countr_one(fits));
        if (fits != 0xF) {
            break;
        }
    }
    if (end + 3 * entrySize > bound) {
        while (end <= bound && entryBytesFit(image, end)) {
            end += entrySize;
        }
    }
    followedUntil = end;
    evaluateRun(image, start, (end - start) / entrySize, scan.scratch, scan.candidates);
}

// The plain scan: every offset on its own, followed where the address bytes of three entries in
// a row lie in 0x40-0x7F. The faster filters must find exactly what this finds.
void scanOneByOne(Scan& scan) {
    const Image& image = scan.image;
    const auto isAddress = [&image](std::size_t at) { return (image.data[at] & 0xC0) == 0x40; };
    for (std::size_t seed = 0; seed + 3 * entrySize <= image.size; ++seed) {
        if (isAddress(seed + 2) && isAddress(seed + 5) && isAddress(seed + 8)) {
            follow(scan, seed);
        }
    }
}

// The first thing a run's evaluation reads is the header its first entry points at, anywhere in
// the banks, and that read misses the cache. So places are collected a batch at a time and
// followed in their order, each one's header fetched while the places a few before it are
// followed: the misses overlap instead of following one another.
struct SeedBatch {
    static constexpr std::size_t capacity = 256;
    // Room for the places of one more block of offsets, written before they are counted.
    std::array<std::size_t, capacity + 64> seeds{};
    std::size_t count = 0;
};

// Only the first header is fetched: the evaluation reads the next one only where the first fits,
// which is seldom. Written out here rather than in a function of its own: GCC 12 drops a
// prefetch from a function that has no other effect.
void followBatch(Scan& scan, SeedBatch& batch) {
    constexpr std::size_t fetchAhead = 64;
    const Image& image = scan.image;
    for (std::size_t i = 0; i < batch.count + fetchAhead; ++i) {
        if (i < batch.count) {
            // Every place of a batch starts an entry that lies inside the image.
            const std::size_t seed = batch.seeds[i];
            const std::int64_t header = image.addressAt(seed + 1, image.data[seed]);
            if (header >= 0) {
#if defined(__GNUC__)
                __builtin_prefetch(image.data + header);
#endif
            }
        }
        if (i >= fetchAhead) {
            follow(scan, batch.seeds[i - fetchAhead]);
        }
    }
    batch.count = 0;
}

// Adds the places of the bits of `places`, offset `at` for bit 0. Four are written whether there
// are as many or not, which spares a branch that could not be foreseen on most blocks.
void addSeeds(Scan& scan, SeedBatch& batch, std::size_t at, std::uint64_t places) {
    std::size_t* out = batch.seeds.data() + batch.count;
    std::size_t count = 0;
    // The top bit keeps the count of trailing zeros from asking whether there is a bit at all;
    // it changes nothing where there is one.
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    for (std::size_t k = 0; k < 4; ++k) {
        count += static_cast<std::size_t>(places != 0);
        out[k] = at + static_cast<std::size_t>(std::countr_zero(places | top));
        places &= places - 1;
    }
    for (; places != 0; places &= places - 1) {
        out[count++] = at + static_cast<std::size_t>(std::countr_zero(places | top));
    }
    batch.count += count;
    if (batch.count >= SeedBatch::capacity) {
        followBatch(scan, batch);
    }
}

// Bit i set where the bytes at `at` + i could be an entry: a bank byte that is not 0 and an
// address high byte in 0x40-0x7F. Reads the 66 bytes from `at`; a word at a time.
std::uint64_t entryBitsByWord(const Image& image, std::size_t at) {
    static_assert(std::endian::native == std::endian::little, "byte i is bits 8i-8i+7");
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t top = 0x8080808080808080u;
    std::uint64_t bits = 0;
    for (std::size_t part = 0; part < 8; ++part) {
        std::uint64_t banks = 0;
        std::uint64_t highs = 0;
        std::memcpy(&banks, image.data + at + 8 * part, sizeof banks);
        std::memcpy(&highs, image.data + at + 8 * part + 2, sizeof highs);
        // Bit 7 of each byte: the bank is not 0; the high byte's top two bits are 01.
        const std::uint64_t nonzero = ((banks & low7) + low7) | banks;
        const std::uint64_t address = ~highs & (highs << 1);
        const std::uint64_t fits = (nonzero & address & top) >> 7;
        // Gathers bit 0 of the eight bytes into one byte.
        bits |= ((fits * 0x0102040810204080u) >> 56) << (8 * part);
    }
    return bits;
}

#if defined(__SSE2__)
// The same sixteen bytes at a time; the bank must also start inside the image.
std::uint64_t entryBitsBySse2(const Image& image, std::size_t at, std::uint8_t lastBank) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i belowLastBank = _mm_set1_epi8(static_cast<char>(lastBank - 1));
    const __m128i topBits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i addressTop = _mm_set1_epi8(0x40);
    const auto part = [&](std::size_t from) -> std::uint64_t {
        const auto* bytes = image.data + at + from;
        const __m128i banks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i highs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2));
        // Bank 0 wraps to 255, above any last bank less one.
        const __m128i fromOne = _mm_sub_epi8(banks, one);
        const __m128i bankFits = _mm_cmpeq_epi8(_mm_min_epu8(fromOne, belowLastBank), fromOne);
        const __m128i addressFits = _mm_cmpeq_epi8(_mm_and_si128(highs, topBits), addressTop);
        const auto mask = _mm_movemask_epi8(_mm_and_si128(bankFits, addressFits));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(mask)) << from;
    };
    return part(0) | part(16) | part(32) | part(48);
}
#endif

// Where three entries in a row fit, 64 offsets at a time; `entryBits` reads 66 bytes from its
// offset. The last offsets are taken one by one.
template <typename EntryBits> void scanByBlocks(Scan& scan, EntryBits entryBits) {
    const Image& image = scan.image;
    constexpr std::size_t block = 64;
    SeedBatch batch;
    std::size_t at = 0;
    if (image.size >= 2 * block + 2) {
        std::uint64_t current = entryBits(0);
        for (; at + 2 * block + 2 <= image.size; at += block) {
            const std::uint64_t next = entryBits(at + block);
            const std::uint64_t three =
                current & (current >> 3 | next << 61) & (current >> 6 | next << 58);
            addSeeds(scan, batch, at, three);
            current = next;
        }
    }
    for (; at + 3 * entrySize <= image.size; ++at) {
        if (entryBytesFit(image, at) && entryBytesFit(image, at + entrySize) &&
            entryBytesFit(image, at + 2 * entrySize)) {
            addSeeds(scan, batch, at, 1);
        }
    }
    followBatch(scan, batch);
}

} // namespace

bool gbScanFilterAvailable([[maybe_unused]] GbScanFilter filter) {
#if defined(__SSE2__)
    return true;
#else
    return filter != GbScanFilter::Sse2;
#endif
}

std::vector<SongTableCandidate> scanGbSongTables(const RomImage& rom, GbScanFilter filter) {
    Scan scan;
    scan.image = Image{rom.view.data(), rom.view.size()};
    const Image& image = scan.image;
    if (image.size < entrySize * minimumRun) {
        return {};
    }
    // Runs of fewer than `minimumRun` entries are never followed, so any filter that lets through
    // every place where that many entries in a row fit finds the same runs in the same order.
    if (filter == GbScanFilter::OneByOne) {
        scanOneByOne(scan);
    } else if (image.size <= bankSize) {
        // Every bank but 0 starts beyond the end: no entry fits.
    } else if (filter == GbScanFilter::Sse2 && gbScanFilterAvailable(filter)) {
#if defined(__SSE2__)
        const auto lastBank =
            static_cast<std::uint8_t>(std::min<std::size_t>(0xFF, (image.size - 1) / bankSize));
        scanByBlocks(scan, [&image, lastBank](std::size_t at) {
            return entryBitsBySse2(image, at, lastBank);
        });
#endif
    } else {
        scanByBlocks(scan, [&image](std::size_t at) { return entryBitsByWord(image, at); });
    }
    keepBestSongTableCandidates(scan.candidates);
    return std::move(scan.candidates);
}

std::vector<SongTableCandidate> scanGbSongTables(const RomImage& rom) {
    return scanGbSongTables(rom, gbScanFilterAvailable(GbScanFilter::Sse2) ? GbScanFilter::Sse2
                                                                           : GbScanFilter::Word);
}

} // namespace vemmo

// The GB scan's fast filters against its plain one: on random images, on images made of the bytes
// that song tables are made of, on every size near the end of a block and on the demo cartridge
// among such bytes, each filter must give exactly the candidates of the one-by-one scan.
#include "fixtures/rom_header_code.h"
#include "gb/gb_song_table_scan.h"
#include "make_demo/cartridge.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three song headers at the start of bank 1 whose streams read like music: an array of entries
// pointing at them is a table of three songs that any scan must report.
constexpr std::size_t sureHeaders[] = {0x4000, 0x4003, 0x4006};

void putSureHeaders(Bytes& bytes) {
    const Bytes headers = {0x00, 0x10, 0x40, 0x01, 0x10, 0x40, 0x02, 0x10, 0x40};
    const Bytes stream = {0xD8, 0x0C, 0x82, 0xD3, 0x34, 0xFF};
    std::copy(headers.begin(), headers.end(), bytes.begin() + 0x4000);
    std::copy(stream.begin(), stream.end(), bytes.begin() + 0x4010);
}

// The shortest table there is, its last entry at `end` - 3.
void putSureTableEndingAt(Bytes& bytes, std::size_t end) {
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = end - 9 + 3 * i;
        bytes.at(at) = 0x01;
        bytes.at(at + 1) = static_cast<std::uint8_t>(sureHeaders[i] & 0xFF);
        bytes.at(at + 2) = static_cast<std::uint8_t>(sureHeaders[i] >> 8);
    }
}

// Random bytes with song headers, their streams and arrays of entries pointing at them written
// over them at random places: tables of every length, broken entries among them, headers that
// break the format, streams that read like music and streams that do not, overlapping each other.
Bytes plantedTables(std::size_t size, std::uint32_t seed) {
    Bytes bytes = testing_support::randomBytes(size, seed);
    const std::size_t banks = size / 0x4000;
    if (banks < 2) {
        return bytes;
    }
    std::mt19937 generator(seed);
    const auto below = [&generator](std::size_t n) { return generator() % n; };
    const auto put = [&bytes](std::size_t at, std::initializer_list<std::size_t> values) {
        for (const std::size_t value : values) {
            if (at < bytes.size()) {
                bytes[at] = static_cast<std::uint8_t>(value);
            }
            ++at;
        }
    };
    const auto address = [](std::size_t offset) { return 0x4000 + offset % 0x4000; };
    std::vector<std::size_t> headers;
    for (std::size_t h = 0; h < 24 * banks; ++h) {
        const std::size_t bank = 1 + below(banks - 1);
        const std::size_t header = bank * 0x4000 + below(0x4000 - 16);
        const std::size_t count = 1 + below(4);
        std::size_t channel = below(3);
        for (std::size_t c = 0; c < count; ++c) {
            const std::size_t stream = bank * 0x4000 + below(0x4000 - 16);
            // Now and then channels that do not ascend or leave the bank.
            const std::size_t channelByte = below(16) == 0 ? below(256) : channel;
            const std::size_t target = below(16) == 0 ? below(0x10000) : address(stream);
            put(header + 3 * c,
                {(c == 0 ? (count - 1) << 6 : 0) | channelByte, target & 0xFF, target >> 8});
            channel += 1 + below(2);
            if (below(4) != 0) {
                put(stream, {0xD8, 0x0C, 0x82, 0xD3, 0x34, 0x54, 0xFF});
            }
        }
        headers.push_back(header);
    }
    for (std::size_t t = 0; t < 8 * banks; ++t) {
        std::size_t at = below(size - 64);
        for (std::size_t n = 1 + below(12); n > 0; --n) {
            const std::size_t header = headers[below(headers.size())];
            const std::size_t bank = below(12) == 0 ? 0 : header / 0x4000;
            put(at, {bank, address(header) & 0xFF, address(header) >> 8});
            at += 3;
        }
    }
    return bytes;
}

// Random bytes and tables of three songs at 16 of the 64 places of a block of offsets, from
// `firstPlace` on: a filter that misses a place loses a table.
constexpr std::size_t placesPerImage = 16;

std::size_t sureTableStart(std::size_t place) {
    return 0x4100 + 64 * 3 * place + place;
}

Bytes sureTablesAtPlaces(std::size_t firstPlace) {
    Bytes bytes = testing_support::randomBytes(0x10000, static_cast<std::uint32_t>(firstPlace));
    putSureHeaders(bytes);
    for (std::size_t place = firstPlace; place < firstPlace + placesPerImage; ++place) {
        putSureTableEndingAt(bytes, sureTableStart(place) + 9);
    }
    return bytes;
}

Bytes concatenated(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// One song header in bank 1 and, after it, one entry pointing at it repeated `count` times: a run
// longer than any table, which the scan follows in pieces.
Bytes longRunOfOneEntry(std::size_t count) {
    Bytes bytes(0x8000 + 3 * count + 0x100, 0);
    const Bytes header = {0x00, 0x03, 0x40, 0xD8, 0x0C, 0xD3, 0x34, 0xFF};
    std::copy(header.begin(), header.end(), bytes.begin() + 0x4000);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[0x8000 + 3 * i] = 0x01;
        bytes[0x8000 + 3 * i + 1] = 0x00;
        bytes[0x8000 + 3 * i + 2] = 0x40;
    }
    return bytes;
}

struct Image {
    std::string name;
    Bytes bytes;
};

std::vector<Image> images() {
    std::vector<Image> list;
    // Around the ends of the first 64-offset blocks, of the first bank, and a large image.
    const std::size_t sizes[] = {0,   5,   9,      129,    130,     131,    193,
                                 194, 195, 0x4000, 0x4001, 0x10000, 1 << 20};
    for (const std::size_t size : sizes) {
        for (const std::uint32_t seed : {1u, 2u}) {
            const std::string suffix = std::to_string(size) + "Seed" + std::to_string(seed);
            list.push_back({"Random" + suffix, testing_support::randomBytes(size, seed)});
            list.push_back({"Planted" + suffix, plantedTables(size, seed)});
        }
    }
    // Three banks only: bank bytes 4 and above point beyond the end.
    list.push_back({"PlantedThreeBanks", plantedTables(3 * 0x4000 + 17, 3)});
    // Every size from 200 bytes short of the whole to it, a table at the very end: the last
    // offsets, which are taken one by one.
    Bytes whole = plantedTables(0x8000, 4);
    putSureHeaders(whole);
    for (std::size_t size = whole.size() - 200; size <= whole.size(); ++size) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        putSureTableEndingAt(cut, size);
        list.push_back({"PlantedCutTo" + std::to_string(size), cut});
    }
    for (std::size_t first = 0; first < 64; first += placesPerImage) {
        list.push_back({"SureTablesFromPlace" + std::to_string(first), sureTablesAtPlaces(first)});
    }
    const Bytes demo =
        demo::buildCartridge(std::string(VEMMO_SOURCE_DIR) + "/tools/demo/gbc/cartridge.txt").bytes;
    list.push_back({"DemoAmongPlantedTables", concatenated(demo, plantedTables(1 << 20, 5))});
    list.push_back(
        {"DemoAmongRandomBytes", concatenated(demo, testing_support::randomBytes(1 << 20, 6))});
    list.push_back({"LongRunOfOneEntry",
                    longRunOfOneEntry(static_cast<std::size_t>(maxSongTableEntries) + 4000)});
    return list;
}

const std::vector<Image>& allImages() {
    static const std::vector<Image> list = images();
    return list;
}

std::vector<SongTableCandidate> scan(const Bytes& bytes, GbScanFilter filter) {
    RomImage rom;
    openRomBytes(rom, bytes);
    return scanGbSongTables(rom, filter);
}

std::vector<SongTableCandidate> scanWithTheDefault(const Bytes& bytes) {
    RomImage rom;
    openRomBytes(rom, bytes);
    return scanGbSongTables(rom);
}

const Image& imageNamed(const std::string& name) {
    for (const Image& image : allImages()) {
        if (image.name == name) {
            return image;
        }
    }
    throw std::invalid_argument("no image " + name);
}

std::string describe(const std::vector<SongTableCandidate>& candidates) {
    std::string text;
    for (const SongTableCandidate& c : candidates) {
        text += std::to_string(c.offset) + ":" + std::to_string(c.songCount) + ":" +
                std::to_string(c.confidence) + " ";
    }
    return text;
}

class GbScanFilters : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GbScanFilters, FindExactlyWhatThePlainScanFinds) {
    const Image& image = allImages()[GetParam()];
    const auto plain = scan(image.bytes, GbScanFilter::OneByOne);
    for (const GbScanFilter filter : {GbScanFilter::Word, GbScanFilter::Sse2}) {
        if (!gbScanFilterAvailable(filter)) {
            continue;
        }
        const auto fast = scan(image.bytes, filter);
        ASSERT_EQ(fast.size(), plain.size()) << describe(fast) << "\nplain: " << describe(plain);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(fast[i].offset, plain[i].offset) << i;
            EXPECT_EQ(fast[i].songCount, plain[i].songCount) << i;
            EXPECT_EQ(fast[i].confidence, plain[i].confidence) << i;
        }
    }
    EXPECT_EQ(describe(scanWithTheDefault(image.bytes)), describe(plain));
}

INSTANTIATE_TEST_SUITE_P(Images, GbScanFilters,
                         ::testing::Range(std::size_t{0}, allImages().size()),
                         [](const auto& info) { return allImages()[info.param].name; });

bool holdsSureTableAt(const std::vector<SongTableCandidate>& candidates, std::size_t start) {
    return std::any_of(candidates.begin(), candidates.end(), [start](const SongTableCandidate& c) {
        return c.offset == static_cast<std::int32_t>(start) && c.songCount == 3 &&
               c.confidence >= songTableThreshold;
    });
}

// The comparison above means something only where the plain scan finds candidates: long tables,
// the tables at every place of a block and at the very end, and the demo's own table.
TEST(GbScanFilterImages, HoldCandidatesToCompare) {
    std::size_t found = 0;
    std::int32_t longest = 0;
    for (const Image& image : allImages()) {
        const auto candidates = scan(image.bytes, GbScanFilter::OneByOne);
        found += candidates.size();
        for (const SongTableCandidate& c : candidates) {
            longest = std::max(longest, c.songCount);
        }
        if (image.name.find("CutTo") != std::string::npos) {
            EXPECT_TRUE(holdsSureTableAt(candidates, image.bytes.size() - 9)) << image.name;
        }
    }
    EXPECT_GE(found, 1000u);
    EXPECT_EQ(longest, maxSongTableEntries);
    for (std::size_t first = 0; first < 64; first += placesPerImage) {
        const auto candidates =
            scan(imageNamed("SureTablesFromPlace" + std::to_string(first)).bytes,
                 GbScanFilter::OneByOne);
        for (std::size_t place = first; place < first + placesPerImage; ++place) {
            EXPECT_TRUE(holdsSureTableAt(candidates, sureTableStart(place))) << place;
        }
    }
    const auto demo = scan(imageNamed("DemoAmongRandomBytes").bytes, GbScanFilter::OneByOne);
    ASSERT_FALSE(demo.empty());
    EXPECT_GE(demo.front().confidence, songTableThreshold);
}

// A run of entries read as one stretch after another: `pattern` has one letter per entry, S for a
// song of the three sure headers, W for a header that fits but whose stream reads like no music,
// B for a header that breaks the format. Only stretches of three and more whose headers all fit
// are tables, cut to their songs.
struct RunCase {
    const char* pattern;
    std::vector<std::pair<std::size_t, std::int32_t>> tables; // first entry, song count
};

class GbScanRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(GbScanRuns, EachStretchOfFittingHeadersIsATableOfItsOwn) {
    Bytes bytes(0x8000, 0);
    putSureHeaders(bytes);
    const Bytes broken = {0x30, 0x10, 0x40};
    const Bytes weak = {0x00, 0x40, 0x40};
    std::copy(broken.begin(), broken.end(), bytes.begin() + 0x4020);
    std::copy(weak.begin(), weak.end(), bytes.begin() + 0x4030);
    constexpr std::size_t table = 0x6000;
    std::size_t songs = 0;
    const std::string pattern = GetParam().pattern;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t header = pattern[i] == 'S'   ? sureHeaders[songs++ % 3]
                                   : pattern[i] == 'W' ? 0x4030
                                                       : 0x4020;
        bytes[table + 3 * i] = 0x01;
        bytes[table + 3 * i + 1] = static_cast<std::uint8_t>(header & 0xFF);
        bytes[table + 3 * i + 2] = static_cast<std::uint8_t>(header >> 8);
    }
    for (const GbScanFilter filter :
         {GbScanFilter::OneByOne, GbScanFilter::Word, GbScanFilter::Sse2}) {
        auto found = scan(bytes, filter);
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.offset < b.offset; });
        ASSERT_EQ(found.size(), GetParam().tables.size()) << describe(found);
        for (std::size_t t = 0; t < found.size(); ++t) {
            EXPECT_EQ(found[t].offset,
                      static_cast<std::int32_t>(table + 3 * GetParam().tables[t].first));
            EXPECT_EQ(found[t].songCount, GetParam().tables[t].second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, GbScanRuns,
                         ::testing::Values(RunCase{"SSS", {{0, 3}}}, RunCase{"SS", {}},
                                           RunCase{"SBSSS", {{2, 3}}}, RunCase{"SSBSSS", {{3, 3}}},
                                           RunCase{"SSSBSSS", {{0, 3}, {4, 3}}},
                                           RunCase{"BSSSB", {{1, 3}}}, RunCase{"SSBSBSS", {}},
                                           RunCase{"WSSSW", {{1, 3}}},
                                           RunCase{"SWSSBWWW", {{0, 4}}}, RunCase{"WWW", {}}),
                         [](const auto& info) { return std::string(info.param.pattern); });

} // namespace
} // namespace vemmo

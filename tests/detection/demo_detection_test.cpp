// Song-table detection on the demo cartridges as a user would meet uncatalogued games: the code
// changed to one the catalogue does not know, other pointer arrays and random bytes around the
// table, broken headers, truncated files; and random images, which must give no table.
#include "catalog/catalog.h"
#include "engines/song_table_detection.h"
#include "fixtures/rom_header_code.h"
#include "gb/gb_song_table_scan.h"
#include "gba/gba_song_table_scan.h"
#include "make_demo/cartridge.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::randomBytes;

// The cartridge descriptions and the catalogue are read from the source tree, so these tests need
// no built demo files.
const std::string sourceDir = VEMMO_SOURCE_DIR;
// Must stay four characters long, because one test copies exactly four bytes of it, and must stay
// absent from the catalogue, which the first test asserts.
constexpr const char* unknownCode = "ZQXJ";

// One test parameter. The name is both the key into the shared images and the suffix of the test's
// name. The catalogue code leads to the expected table, and otherExtension is the extension of the
// opposite platform.
struct Demo {
    const char* name;
    const char* cartridge;
    Platform platform;
    const char* catalogCode;
    const char* otherExtension;
};

const Demo demos[] = {
    {"Gba", "/tools/demo/gba/cartridge.txt", Platform::Gba, "VMDA", "gbc"},
    {"Gbc", "/tools/demo/gbc/cartridge.txt", Platform::Gb, "VMDC", "gba"},
};

struct Expected {
    std::int32_t table = 0;
    std::int32_t songCount = 0;
};

// The image comes from bytes in memory. The path serves for its name, whose extension can
// influence the choice of platform.
SongTableDetection detect(const Bytes& bytes, const std::string& path) {
    RomImage rom;
    openRomBytes(rom, bytes);
    return detectSongTable(rom, path);
}

// Runs the scan of the platform asked for, whatever the header says, so a test can set the wrong
// scanner on an image.
std::vector<SongTableCandidate> scan(Platform platform, const Bytes& bytes) {
    RomImage rom;
    openRomBytes(rom, bytes);
    return platform == Platform::Gba ? scanGbaSongTables(rom) : scanGbSongTables(rom);
}

// Takes the first candidate as the best, so it relies on the scans listing the strongest first. No
// candidates count as 0.0, which lets callers compare with the threshold without a special case.
double bestConfidence(const std::vector<SongTableCandidate>& candidates) {
    return candidates.empty() ? 0.0 : candidates.front().confidence;
}

// Runs each test once per demo. The built images and the catalogue are shared by the whole suite,
// so tests must change copies and not the shared objects.
class DemoDetection : public ::testing::TestWithParam<Demo> {
protected:
    // Builds both cartridges and reads the catalogue once, because every test needs them. An empty
    // result from readCatalogFile is taken as success.
    static void SetUpTestSuite() {
        images = new std::map<std::string, demo::BuiltImage>;
        for (const Demo& d : demos) {
            images->emplace(d.name, demo::buildCartridge(sourceDir + d.cartridge));
        }
        catalog = new RomCatalog;
        ASSERT_TRUE(readCatalogFile(*catalog, sourceDir + "/data/vemmo.lst").empty());
    }
    static void TearDownTestSuite() {
        delete images;
        delete catalog;
    }

    const Demo& demo() const { return GetParam(); }
    std::string path(const std::string& extension) const { return "/roms/game." + extension; }
    std::string ownExtension() const { return demo().platform == Platform::Gba ? "gba" : "gbc"; }

    // The demo with a code the catalogue does not know, its header check mended.
    Bytes uncatalogued() const {
        // A copy, so that the new code does not reach the image shared with the other tests.
        Bytes bytes = images->at(demo().name).bytes;
        if (demo().platform == Platform::Gba) {
            testing_support::setGbaHeaderCode(bytes, unknownCode);
        } else {
            testing_support::setGbHeaderCode(bytes, unknownCode);
        }
        return bytes;
    }

    // Where the catalogue says the demo's table is and how many songs it numbers.
    Expected expected() const {
        // Index 0 stands for "not found", so a real entry has a higher index.
        const int entry = findCatalogEntry(*catalog, demo().catalogCode);
        EXPECT_NE(entry, 0);
        const RomCatalogEntry& e = catalog->entries[static_cast<std::size_t>(entry)];
        EXPECT_EQ(e.firstSong, 0);
        // lastSong is inclusive and firstSong was checked to be 0, so songs 0 to 5 make a count of
        // 6.
        return {e.songTable, e.lastSong + 1};
    }

    // The best table must have the right platform, offset and song count, with a confidence from
    // the threshold up to 1.0. The ASSERT leaves this helper and not the calling test, but it does
    // protect the front() below it.
    void expectFound(const SongTableDetection& detection, const std::string& what) const {
        const Expected wanted = expected();
        ASSERT_FALSE(detection.tables.empty()) << what;
        const DetectedSongTable& best = detection.tables.front();
        EXPECT_EQ(best.platform, demo().platform) << what;
        EXPECT_EQ(best.table.offset, wanted.table) << what;
        EXPECT_EQ(best.table.songCount, wanted.songCount) << what;
        EXPECT_GE(best.table.confidence, songTableThreshold) << what;
        EXPECT_LE(best.table.confidence, 1.0) << what;
    }

    // Arrays that look like tables to a pointer test alone, then random bytes up to `size`.
    Bytes withDecoysAndRandomBytes(std::size_t size, std::uint32_t seed) const {
        // Everything is appended behind the demo, so the real table and the songs keep their
        // offsets and expected() still applies.
        Bytes bytes = uncatalogued();
        // The size before any decoy is added. Decoy pointers are kept below it, so they lead into
        // real cartridge data.
        const std::size_t original = bytes.size();
        std::mt19937 generator(seed);
        // Appends the low width bytes of each value, lowest byte first: 0x08001234 with width 4
        // becomes 34 12 00 08. With width 1 each value gives a single byte.
        auto put = [&](std::initializer_list<std::uint32_t> values, int width) {
            for (const std::uint32_t value : values) {
                for (int i = 0; i < width; ++i) {
                    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
                }
            }
        };
        const auto& songs = images->at(demo().name).songs;
        if (demo().platform == Platform::Gba) {
            // Rounds up to a multiple of 4 so that the decoys are word-aligned like a real table:
            // 1001 bytes become 1004, the added ones zero.
            bytes.resize((bytes.size() + 3) / 4 * 4);
            // Pointers to word-aligned places anywhere, with small numbers after them.
            for (int i = 0; i < 64; ++i) {
                // Clearing the two low bits aligns the target: 0x1237 becomes 0x1234.
                const auto target = static_cast<std::uint32_t>(generator() % original) & ~3u;
                // GBA cartridge space begins at 0x08000000, so OR-ing that in turns an offset into
                // a pointer. The second word runs through 0 to 3.
                put({0x08000000u | target, static_cast<std::uint32_t>(i % 4)}, 4);
            }
            // Pointers to the songs' tracks and into the middle of their headers.
            for (const auto& song : songs) {
                const auto header = static_cast<std::uint32_t>(song.headerOffset);
                put({0x08000000u | (header + 4), 0}, 4);
                put({0x08000000u | (header + 8), 0}, 4);
                // Rebuilds the pointer stored at header + 8 from its three low bytes, with 0x08 on
                // top. The values are worked out before put() appends them, so growth of the
                // vector does not disturb the reads.
                put({bytes[header + 8] | (bytes[header + 9] << 8) | (bytes[header + 10] << 16) |
                         0x08000000u,
                     0},
                    4);
            }
        } else {
            const std::uint32_t banks = static_cast<std::uint32_t>(original / 0x4000);
            // Banked pointers to anywhere in the banks.
            for (int i = 0; i < 96; ++i) {
                // Gives banks 1 to banks - 1, leaving out bank 0. The image must have at least two
                // banks, or the remainder would divide by zero.
                const std::uint32_t bank = 1 + generator() % (banks - 1);
                const std::uint32_t address = 0x4000 + generator() % 0x4000;
                // A banked pointer is three bytes: the bank, then the address with its low byte
                // first. Bank 2 and address 0x4123 give 02 23 41.
                put({bank, address & 0xFF, address >> 8}, 1);
            }
            // Pointers to the songs' channel entries and channel streams, not their headers.
            for (const auto& song : songs) {
                const std::size_t header = song.headerOffset;
                // Turns a file offset into bank and address: 0x8010 is in bank 2 at 0x4010, and
                // the 3 added below makes the decoy point to 0x4013, inside the header.
                const std::uint32_t bank = static_cast<std::uint32_t>(header / 0x4000);
                const std::uint32_t entry =
                    0x4000 + static_cast<std::uint32_t>(header % 0x4000) + 3;
                put({bank, entry & 0xFF, entry >> 8}, 1);
                put({bank, bytes[header + 1], bytes[header + 2]}, 1);
            }
        }
        // The test for a larger size keeps the unsigned subtraction from wrapping. If the image is
        // already that long, no noise is added and the result may exceed size.
        const Bytes noise = randomBytes(size > bytes.size() ? size - bytes.size() : 0, seed);
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        return bytes;
    }

    // Pointers, so that SetUpTestSuite can fill them and TearDownTestSuite can free them at set
    // times.
    static std::map<std::string, demo::BuiltImage>* images;
    static RomCatalog* catalog;
};

std::map<std::string, demo::BuiltImage>* DemoDetection::images = nullptr;
RomCatalog* DemoDetection::catalog = nullptr;

// Tries the right extension, an unfamiliar one, none and the wrong one. The header is valid, so
// the platform must come from it each time and byExtension must stay false.
TEST_P(DemoDetection, AnUnknownCodeIsFoundAtItsTableWithItsSongCount) {
    const Bytes bytes = uncatalogued();
    // Makes sure the catalogue cannot supply the answer.
    ASSERT_EQ(findCatalogEntry(*catalog, unknownCode), 0);
    for (const std::string& name : {path(ownExtension()), std::string("/roms/game.rom"),
                                    std::string("/roms/game"), path(demo().otherExtension)}) {
        const SongTableDetection detection = detect(bytes, name);
        EXPECT_EQ(detection.platform.platform, demo().platform) << name;
        EXPECT_FALSE(detection.platform.byExtension) << name;
        expectFound(detection, name);
    }
}

// Two sizes with two fixed seeds make four images per demo, and a failure can be repeated from the
// size and seed in its message.
TEST_P(DemoDetection, DecoyPointerArraysAndRandomBytesDoNotMislead) {
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{4} << 20}) {
        for (const std::uint32_t seed : {11u, 12u}) {
            const Bytes bytes = withDecoysAndRandomBytes(size, seed);
            expectFound(detect(bytes, path(ownExtension())),
                        "size " + std::to_string(size) + ", seed " + std::to_string(seed));
        }
    }
}

TEST_P(DemoDetection, ABrokenHeaderLeavesTheChoiceToTheData) {
    // The code changed without mending the header check: neither header passes.
    Bytes bytes = images->at(demo().name).bytes;
    // Both places lie in the range the header checksum covers, 0xA0 to 0xBC on GBA and 0x134 to
    // 0x14C on GB, so overwriting them alone leaves the stored checksum wrong.
    const std::size_t codeAt = demo().platform == Platform::Gba ? 0xAC : 0x13F;
    std::copy_n(unknownCode, 4, bytes.begin() + static_cast<std::ptrdiff_t>(codeAt));
    for (const std::string& extension : {ownExtension(), std::string(demo().otherExtension)}) {
        const SongTableDetection detection = detect(bytes, path(extension));
        EXPECT_FALSE(detection.platform.gbaHeaderValid);
        EXPECT_FALSE(detection.platform.gbHeaderValid);
        EXPECT_TRUE(detection.platform.byExtension);
        // A wrong extension names the wrong platform, but the table found is the image's own.
        expectFound(detection, extension);
    }
}

TEST_P(DemoDetection, TruncatedBeforeItsSongsThereIsNoTable) {
    const Bytes whole = uncatalogued();
    const auto& songs = images->at(demo().name).songs;
    // Starts at the image size and falls to the lowest header offset, since the songs need not be
    // listed in the order of their headers.
    std::size_t firstHeader = whole.size();
    for (const auto& song : songs) {
        firstHeader = std::min(firstHeader, song.headerOffset);
    }
    const auto table = static_cast<std::size_t>(expected().table);
    // The cuts go from an empty file through the header sizes to the table: just before it, after
    // its first 8 bytes, and just before the first song header, where its entries lead past the
    // end.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{0xB0},
                                   std::size_t{0x150}, table, table + 8, firstHeader}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_TRUE(detect(cut, path(ownExtension())).tables.empty()) << "size " << size;
    }
}

TEST_P(DemoDetection, TruncatedAnywhereItFindsNoOtherTable) {
    const Bytes whole = uncatalogued();
    const Expected wanted = expected();
    // Cuts at 1/32 to 31/32 of the image; one of 65536 bytes would be cut every 2048. An empty
    // result passes, but any table found must be the real one. The whole image is tested after the
    // loop.
    for (std::size_t part = 1; part < 32; ++part) {
        const std::size_t size = whole.size() * part / 32;
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const SongTableDetection detection = detect(cut, path(ownExtension()));
        for (const DetectedSongTable& found : detection.tables) {
            EXPECT_EQ(found.table.offset, wanted.table) << "size " << size;
            EXPECT_LE(found.table.songCount, wanted.songCount) << "size " << size;
            // Fewer songs than the game has: the entries of the rest lead past the end.
            if (found.table.songCount < wanted.songCount) {
                EXPECT_TRUE(found.table.cutShort) << "size " << size;
                // A table cut short may not reach the confidence of a complete one, so the factor
                // is its upper limit.
                EXPECT_LE(found.table.confidence, cutShortConfidenceFactor) << "size " << size;
            }
        }
    }
    const SongTableDetection wholeDetection = detect(whole, path(ownExtension()));
    // Stops here if nothing was found, because the next line calls front().
    ASSERT_FALSE(wholeDetection.tables.empty());
    EXPECT_FALSE(wholeDetection.tables.front().table.cutShort);
}

TEST_P(DemoDetection, TheOtherEnginesScanFindsNothing) {
    const Platform other = demo().platform == Platform::Gba ? Platform::Gb : Platform::Gba;
    // The wrong scanner may still return candidates. What counts is that the best of them stays
    // below the threshold.
    EXPECT_LT(bestConfidence(scan(other, uncatalogued())), songTableThreshold);
    EXPECT_LT(bestConfidence(scan(other, withDecoysAndRandomBytes(1 << 20, 5))),
              songTableThreshold);
    // The header decides the platform whatever the file is called.
    const SongTableDetection detection = detect(uncatalogued(), path(demo().otherExtension));
    EXPECT_EQ(detection.platform.platform, demo().platform);
    for (const DetectedSongTable& found : detection.tables) {
        EXPECT_EQ(found.platform, demo().platform);
    }
}

// Names the tests after the demo and not by index, as in
// "Demos/DemoDetection.TheOtherEnginesScanFindsNothing/Gba". GoogleTest accepts letters, digits
// and underscores there, so a demo's name must keep to them.
INSTANTIATE_TEST_SUITE_P(Demos, DemoDetection, ::testing::ValuesIn(demos),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RandomImages, HoldNoSongTable) {
    // The smallest sizes end before any header field or whole table entry can be read, so they
    // also test that the scans stay inside the image.
    const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 0xB0, 0x150, 4096, 65536, 1 << 20, 4 << 20};
    for (const std::size_t size : sizes) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            const Bytes bytes = randomBytes(size, seed);
            const std::string what =
                "size " + std::to_string(size) + ", seed " + std::to_string(seed);
            EXPECT_LT(bestConfidence(scan(Platform::Gba, bytes)), songTableThreshold) << what;
            EXPECT_LT(bestConfidence(scan(Platform::Gb, bytes)), songTableThreshold) << what;
            // Both scans are checked directly above. This adds the choice of platform, for a name
            // whose extension belongs to neither.
            EXPECT_TRUE(detect(bytes, "/roms/random.bin").tables.empty()) << what;
        }
    }
}

TEST(RandomImages, ARandomImageWithAValidHeaderHoldsNoSongTable) {
    for (const Platform platform : {Platform::Gba, Platform::Gb}) {
        Bytes bytes = randomBytes(2 << 20, 7);
        if (platform == Platform::Gba) {
            // A GBA header holds the fixed value 0x96 at 0xB2. The byte is covered by the header
            // checksum, so it must be set before setGbaHeaderCode() mends that.
            bytes[0xB2] = 0x96;
            testing_support::setGbaHeaderCode(bytes, unknownCode);
        } else {
            // Gives the GB entry point its usual start, a NOP and a jump. These bytes lie outside
            // the range of the header checksum.
            bytes[0x100] = 0x00;
            bytes[0x101] = 0xC3;
            testing_support::setGbHeaderCode(bytes, unknownCode);
        }
        const SongTableDetection detection = detect(bytes, "/roms/random.bin");
        // Shows that the header was accepted, so the empty result below comes from the scan and
        // not from an unrecognised image.
        EXPECT_EQ(detection.platform.platform, platform);
        EXPECT_TRUE(detection.tables.empty()) << platformName(platform);
    }
}

} // namespace
} // namespace vemmo

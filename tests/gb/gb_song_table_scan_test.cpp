// The GB song-table scan on small images laid out by hand: the music table among data that reads
// like entries, and next to the sound effects' table.
#include "gb/gb_song_table_scan.h"

#include <gtest/gtest.h>
#include <vector>

namespace vemmo {
namespace {

constexpr std::size_t bank = 1;

struct GbImage {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x8000, 0);
    std::size_t next = 0x4000;

    std::uint16_t address(std::size_t offset) const {
        return static_cast<std::uint16_t>(0x4000 + offset % 0x4000);
    }
    void put(std::size_t at, std::initializer_list<int> values) {
        for (const int value : values) {
            bytes.at(at++) = static_cast<std::uint8_t>(value);
        }
    }
    // A song of channels `first`..`first` + count - 1 in bank 1; each stream sets its speed and
    // octave (`inOrder`), or starts with a note, and loops.
    std::size_t addSong(int first, int count, bool inOrder = true) {
        const std::size_t header = next;
        std::size_t stream = header + 3 * static_cast<std::size_t>(count);
        for (int c = 0; c < count; ++c) {
            const int channel = first + c;
            const std::uint16_t at = address(stream);
            put(header + 3 * static_cast<std::size_t>(c),
                {(c == 0 ? (count - 1) << 6 : 0) | channel, at & 0xFF, at >> 8});
            const bool noise = channel % 4 == 3;
            if (!inOrder) {
                put(stream, {0x34, 0xD8, 0x0C, 0x82, 0xD3, 0x34, 0xFD, 0x00, at & 0xFF, at >> 8});
                stream += 10;
            } else if (noise) {
                put(stream, {0xD8, 0x0C, 0x31, 0x33, 0xFD, 0x00, at & 0xFF, at >> 8});
                stream += 8;
            } else {
                put(stream, {0xD8, 0x0C, 0x82, 0xD3, 0x34, 0x54, 0xFD, 0x00, at & 0xFF, at >> 8});
                stream += 10;
            }
        }
        next = stream;
        return header;
    }
    // A song of `count` channels that all lead to one end command.
    std::size_t addSilentSong(int count) {
        const std::size_t header = next;
        const std::size_t end = header + 3 * static_cast<std::size_t>(count);
        for (int c = 0; c < count; ++c) {
            const std::uint16_t at = address(end);
            put(header + 3 * static_cast<std::size_t>(c),
                {(c == 0 ? (count - 1) << 6 : 0) | c, at & 0xFF, at >> 8});
        }
        put(end, {0xFF});
        next = end + 1;
        return header;
    }
    void putEntry(std::size_t at, std::size_t header) {
        const std::uint16_t a = address(header);
        put(at, {static_cast<int>(header / 0x4000), a & 0xFF, a >> 8});
    }
};

std::vector<SongTableCandidate> scan(const GbImage& image) {
    RomImage rom;
    openRomBytes(rom, image.bytes);
    return scanGbSongTables(rom);
}

TEST(GbSongTableScan, TheMusicTableComesBeforeTheEffectsTable) {
    GbImage image;
    for (int s = 0; s < 5; ++s) {
        // The effects use channels 4 to 7, the music 0 to 3. The effects' table is the longer one,
        // so a ranking by song count alone would put it first.
        image.putEntry(0x2000 + 3 * static_cast<std::size_t>(s), image.addSong(4, 4));
    }
    for (int s = 0; s < 4; ++s) {
        image.putEntry(0x1000 + 3 * static_cast<std::size_t>(s), image.addSong(0, 4 - s % 3));
    }
    const auto candidates = scan(image);
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].offset, 0x1000);
    EXPECT_EQ(candidates[0].songCount, 4);
    EXPECT_EQ(candidates[1].offset, 0x2000);
    EXPECT_EQ(candidates[1].songCount, 5);
    EXPECT_GE(candidates[1].confidence, songTableThreshold);
}

TEST(GbSongTableScan, EntriesBeforeAndAfterThatLeadToNoMusicAreNotTakenIn) {
    GbImage image;
    // Before and after the table: pointers to streams that play a note before their speed.
    image.putEntry(0x1000 - 3, image.addSong(0, 2, false));
    for (int s = 0; s < 4; ++s) {
        image.putEntry(0x1000 + 3 * static_cast<std::size_t>(s), image.addSong(0, 4));
    }
    image.putEntry(0x1000 + 12, image.addSong(0, 3, false));
    const auto candidates = scan(image);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates[0].offset, 0x1000);
    EXPECT_EQ(candidates[0].songCount, 4);
    EXPECT_GE(candidates[0].confidence, songTableThreshold);
}

TEST(GbSongTableScan, ASilentSongZeroStartsTheTable) {
    struct Case {
        const char* name;
        int silentChannels;
        std::int32_t offset;
        std::int32_t songCount;
    };
    // Before the table: some pointers to streams that play a note before their speed.
    const Case cases[] = {
        {"four channels at one end command", 4, 0x1000, 7},
        {"two channels at one end command", 2, 0x1000, 7},
        // One channel at an end command reads as a pointer into padding does.
        {"one channel", 1, 0x1003, 6},
    };
    for (const Case& c : cases) {
        GbImage image;
        image.putEntry(0x1000 - 3, image.addSong(0, 2, false));
        image.putEntry(0x1000, image.addSilentSong(c.silentChannels));
        for (int s = 1; s < 5; ++s) {
            image.putEntry(0x1000 + 3 * static_cast<std::size_t>(s), image.addSong(0, 4));
        }
        // A silent song inside the table keeps its number; one at the end is not counted.
        image.putEntry(0x1000 + 15, image.addSilentSong(4));
        image.putEntry(0x1000 + 18, image.addSong(0, 3));
        image.putEntry(0x1000 + 21, image.addSilentSong(4));
        const auto candidates = scan(image);
        ASSERT_FALSE(candidates.empty()) << c.name;
        EXPECT_EQ(candidates[0].offset, c.offset) << c.name;
        EXPECT_EQ(candidates[0].songCount, c.songCount) << c.name;
        EXPECT_GE(candidates[0].confidence, songTableThreshold) << c.name;
    }
}

TEST(GbSongTableScan, HeadersThatBreakTheFormatAreNoSongs) {
    struct Case {
        const char* name;
        void (*spoil)(GbImage&, std::size_t header);
    };
    // Each case changes one byte. In a header, h + 3 is the second channel's id and h + 5 the high
    // byte of its address.
    const Case cases[] = {
        {"channels that do not ascend", [](GbImage& i, std::size_t h) { i.bytes[h + 3] = 0; }},
        {"a channel stream outside the bank window",
         [](GbImage& i, std::size_t h) { i.bytes[h + 5] = 0x80; }},
        {"a loop target outside the bank window",
         [](GbImage& i, std::size_t h) {
             // Leads from the address in the header's first entry back to the file offset of its
             // stream. Byte 9 there is the high byte of the loop target, which 0x20 moves below
             // 0x4000.
             const std::size_t stream =
                 0x4000 * bank + (i.bytes[h + 1] | (i.bytes[h + 2] << 8)) - 0x4000;
             i.bytes[stream + 9] = 0x20;
         }},
        {"the header in bank 0", [](GbImage& i, std::size_t) { i.bytes[0x1000] = 0; }},
    };
    for (const Case& c : cases) {
        GbImage image;
        std::vector<std::size_t> headers;
        for (int s = 0; s < 4; ++s) {
            headers.push_back(image.addSong(0, 4));
            image.putEntry(0x1000 + 3 * static_cast<std::size_t>(s), headers.back());
        }
        // Spoiling the first song leaves three, too few for a table of this engine.
        c.spoil(image, headers[0]);
        // Only the full table of four at 0x1000 is ruled out; an empty result or candidates
        // elsewhere also pass.
        for (const auto& candidate : scan(image)) {
            EXPECT_FALSE(candidate.offset == 0x1000 && candidate.songCount == 4) << c.name;
        }
    }
}

} // namespace
} // namespace vemmo

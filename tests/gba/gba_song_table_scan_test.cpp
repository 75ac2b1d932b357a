// The GBA song-table scan on small images laid out by hand: where a table starts and ends when
// empty placeholder entries and data that reads like entries stand around it.
#include "gba/gba_song_table_scan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vemmo {
namespace {

constexpr std::uint32_t tableAt = 0x400;
constexpr std::uint32_t voiceTableAt = 0x200;
constexpr std::uint32_t dummyAt = 0x1800;

// An entry of a plan: a song with tracks, the dummy header (no tracks, no voice table), a
// header with a track whose bytes hold no command, a pointer to zeros elsewhere, a game's own
// placeholder (no tracks, then a voice-table pointer), a 4-byte empty header just before a song's
// header, or a pointer to a voice record (a key and a pan, then a sample pointer).
enum class Kind { Song, Dummy, NoCommands, Zeros, Placeholder, FourBytes, VoiceRecord };

constexpr std::uint32_t placeholderAt = 0x1810;
constexpr std::uint32_t voiceRecordAt = 0x1820;

struct PlanEntry {
    Kind kind;
    int number = 0;
    std::uint16_t player = 0;
};

struct Case {
    std::string name;
    // Entries from tableAt - 8 x `before` on.
    std::vector<PlanEntry> entries;
    int before = 0;
    std::int32_t offset = 0;
    std::int32_t songCount = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void putWord(std::vector<std::uint8_t>& image, std::uint32_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        image.at(at + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A header of two tracks at 0x1000 + 0x40 n, each a clean stream ending in a jump to itself.
std::uint32_t putSong(std::vector<std::uint8_t>& image, int number, bool commands) {
    const std::uint32_t header = 0x1000 + 0x40 * static_cast<std::uint32_t>(number);
    image.at(header) = 2;
    putWord(image, header + 4, 0x08000000 | voiceTableAt);
    for (std::uint32_t t = 0; t < 2; ++t) {
        const std::uint32_t track = header + 0x10 + 0x18 * t;
        putWord(image, header + 8 + 4 * t, 0x08000000 | track);
        if (commands) {
            const std::uint8_t stream[] = {0xBD, 0x01, 0xBE, 0x64, 0xBF, 0x40,
                                           0xD0, 0x3C, 0x64, 0x98, 0xB2};
            std::copy(std::begin(stream), std::end(stream), image.begin() + track);
            putWord(image, track + sizeof stream, 0x08000000 | track);
        } else {
            image.at(track) = 0x80; // a wait, then nothing but zeros
        }
    }
    return header;
}

std::vector<std::uint8_t> buildImage(const Case& c) {
    std::vector<std::uint8_t> image(0x2000, 0);
    putWord(image, placeholderAt + 4, 0x08000000 | voiceTableAt);
    image.at(voiceRecordAt + 1) = 60;
    image.at(voiceRecordAt + 3) = 0x40;
    putWord(image, voiceRecordAt + 4, 0x08000000 | 0x1C00);
    std::uint32_t entry = tableAt - 8 * static_cast<std::uint32_t>(c.before);
    for (const PlanEntry& planned : c.entries) {
        std::uint32_t header = dummyAt;
        if (planned.kind == Kind::Song || planned.kind == Kind::NoCommands) {
            header = putSong(image, planned.number, planned.kind == Kind::Song);
        } else if (planned.kind == Kind::Zeros) {
            header = 0x1900 + 0x10 * static_cast<std::uint32_t>(planned.number);
        } else if (planned.kind == Kind::Placeholder) {
            header = placeholderAt;
        } else if (planned.kind == Kind::FourBytes) {
            // Song 0's header follows it, so its next word is a track count.
            header = 0x1000 - 4;
        } else if (planned.kind == Kind::VoiceRecord) {
            header = voiceRecordAt;
        }
        putWord(image, entry, 0x08000000 | header);
        putWord(image, entry + 4,
                planned.player | (static_cast<std::uint32_t>(planned.player) << 16));
        entry += 8;
    }
    return image;
}

class GbaSongTableScan : public ::testing::TestWithParam<Case> {};

TEST_P(GbaSongTableScan, FindsTheTableWhereItStartsAndEnds) {
    const Case& c = GetParam();
    RomImage rom;
    openRomBytes(rom, buildImage(c));
    const auto candidates = scanGbaSongTables(rom);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front().offset, c.offset);
    EXPECT_EQ(candidates.front().songCount, c.songCount);
    EXPECT_GE(candidates.front().confidence, songTableThreshold);
}

const PlanEntry dummy{Kind::Dummy};
PlanEntry song(int number) {
    return {Kind::Song, number};
}
PlanEntry zeros(int number, std::uint16_t player) {
    return {Kind::Zeros, number, player};
}
PlanEntry songOf(int number, std::uint16_t player) {
    return {Kind::Song, number, player};
}
const PlanEntry placeholder{Kind::Placeholder};
const PlanEntry fourBytes{Kind::FourBytes};

// Entry 0 a game's placeholder, its player numbers not its first song's; songs 1-3; a run of 51
// entries at a 4-byte empty header; more songs after the run.
std::vector<PlanEntry> realLayout() {
    std::vector<PlanEntry> entries = {placeholder, songOf(0, 1), songOf(1, 2), songOf(2, 3)};
    entries.insert(entries.end(), 51, fourBytes);
    for (int n = 3; n < 8; ++n) {
        entries.push_back(song(n));
    }
    return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GbaSongTableScan,
    ::testing::Values(
        Case{"PlainTable", {song(0), song(1), song(2)}, 0, tableAt, 3},
        // Entry 0 pointing at an empty header is song 0 of the table.
        Case{"EmptyEntryZeroBelongsToTheTable", {dummy, song(0), song(1), song(2)}, 0, tableAt, 4},
        Case{"EmptyEntriesInsideAreSongNumbers", {song(0), dummy, dummy, song(1)}, 0, tableAt, 4},
        Case{"TrailingEmptyEntriesAreNotCounted", {song(0), song(1), dummy, dummy}, 0, tableAt, 2},
        // Pointers to zeros before the table read as empty headers, but they are another
        // array's: each points elsewhere and their numbers differ from the songs'.
        Case{"DataBeforeTheTableIsNotTakenIn",
             {zeros(0, 3), zeros(1, 4), zeros(2, 5), song(0), song(1), song(2)},
             3,
             tableAt,
             3},
        Case{"EntryZeroReusedByTheTableIsKeptAfterData",
             {zeros(0, 3), {Kind::Dummy, 0, 7}, song(0), song(1), {Kind::Dummy, 0, 7}, song(2)},
             1,
             tableAt,
             5},
        // A game's entry 0: no tracks but a voice table; nothing else points at it, and its
        // player numbers are not the first song's.
        Case{"PlaceholderWithVoiceTableStartsTheTable",
             {placeholder, songOf(0, 1), songOf(1, 2), songOf(2, 1)},
             0,
             tableAt,
             4},
        Case{"PlaceholderAfterDataStartsTheTable",
             {zeros(0, 3), zeros(1, 4), placeholder, songOf(0, 1), songOf(1, 2)},
             2,
             tableAt,
             3},
        // Sound effects, a run of entries at one 4-byte empty header, then the music: one table.
        Case{"ARunOfEmptyEntriesInsideKeepsTheMusicAfterIt", realLayout(), 0, tableAt, 60},
        // A pointer to a voice record reads as a header without tracks, but a key and a pan
        // stand where a dummy header has zeros.
        Case{"APointerToAVoiceRecordIsNotTakenIn",
             {{Kind::VoiceRecord, 0, 5}, songOf(0, 1), songOf(1, 2), songOf(2, 1)},
             1,
             tableAt,
             3},
        // Headers whose tracks hold no commands are no songs; the table is cut to the songs.
        Case{"HeadersWithoutCommandsAtTheEndsAreCut",
             {{Kind::NoCommands, 5}, song(0), song(1), {Kind::NoCommands, 6}},
             0,
             tableAt + 8,
             2}),
    [](const auto& info) { return info.param.name; });

TEST(GbaSongTableScanLimits, PointersToOneHeaderOrBrokenHeadersAreNoTable) {
    const std::vector<Case> cases = {
        {"OneHeaderRepeated", {song(0), song(0), song(0), song(0), song(0)}},
        {"OnlyEmptyHeaders", {dummy, dummy, dummy, dummy}},
        {"OnlyHeadersWithoutCommands", {{Kind::NoCommands, 0}, {Kind::NoCommands, 1}}},
    };
    for (const Case& c : cases) {
        RomImage rom;
        openRomBytes(rom, buildImage(c));
        for (const auto& candidate : scanGbaSongTables(rom)) {
            EXPECT_LT(candidate.confidence, songTableThreshold) << c.name;
        }
    }
    // A header of 17 tracks, or with a track outside the file, is no header.
    std::vector<std::uint8_t> image = buildImage({"", {song(0), song(1), song(2)}});
    image.at(0x1000) = 17;
    putWord(image, 0x1040 + 8, 0x08001FFF + 0x100);
    RomImage rom;
    openRomBytes(rom, image);
    for (const auto& candidate : scanGbaSongTables(rom)) {
        EXPECT_LT(candidate.confidence, songTableThreshold);
    }
}

} // namespace
} // namespace vemmo

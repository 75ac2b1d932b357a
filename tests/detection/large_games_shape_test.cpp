// The large generated games have the shape their header promises, read back from their bytes
// with the program's own readers: song tables, placeholder entries, shared voice tables, samples,
// the special GB songs and the truncated copies.
#include "fixtures/large_games.h"
#include "gb/gb_command_table.h"
#include "instruments/voice_table.h"
#include "rom/platform_detection.h"
#include "rom/rom_image.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace vemmo {
namespace {

using namespace testing_support;

// Built on the first call and kept for the whole run, since a function-local static is initialised
// once. The tests share the one game, so it is handed out const and nothing may change it.
const LargeGbaGame& gbaGame() {
    static const LargeGbaGame game = buildLargeGbaGame();
    return game;
}

// Kept like gbaGame(): one build, shared by the GB tests and compared with a fresh build further
// down.
const LargeGbGame& gbGame() {
    static const LargeGbGame game = buildLargeGbGame();
    return game;
}

// Takes the bytes by value: a caller passing the shared game's bytes gives away a copy, and the
// move then empties only that copy.
RomImage imageOf(std::vector<std::uint8_t> bytes) {
    RomImage rom;
    openRomBytes(rom, std::move(bytes));
    return rom;
}

// An entry is 8 bytes: the header pointer in bytes 0 to 3, two 16-bit player numbers in bytes 4 to
// 7. Entry 2 thus lies 16 bytes into the table. There is no range check, and the test below relies
// on that to read the word just after the last entry.
std::int32_t entryOffset(int entry) {
    return largeGbaSongTableOffset + 8 * entry;
}

// Gives `count` bytes read one by one through the image's reader, so two ranges of equal count can
// be compared as vectors. The offset is widened to 64 bits before `i` is added, which keeps the
// sum from overflowing.
std::vector<std::uint8_t> bytesAt(const RomImage& rom, std::int32_t offset, int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(readByte(rom, std::int64_t{offset} + i));
    }
    return bytes;
}

TEST(LargeGbaGame, TheSongTableHoldsItsEntriesAndEndsThere) {
    const RomImage rom = imageOf(gbaGame().rom.bytes);
    EXPECT_TRUE(gbaHeaderValid(rom));
    EXPECT_EQ(bytesAt(rom, 0xAC, 4), std::vector<std::uint8_t>(largeGbaCode, largeGbaCode + 4));
    // Collects the distinct header offsets; entries that share a header add only one element.
    std::set<std::int32_t> headers;
    for (int entry = 0; entry < largeGbaEntryCount; ++entry) {
        const std::int32_t header = readGbaPointer(rom, entryOffset(entry));
        // An assertion rather than an expectation, as the header offset is used as a number from
        // here on.
        ASSERT_NE(header, noPointer) << "entry " << entry;
        EXPECT_EQ(header % 4, 0) << "entry " << entry;
        // Player numbers are 16 bits, their high bytes 0.
        EXPECT_EQ(readByte(rom, entryOffset(entry) + 5), 0) << "entry " << entry;
        EXPECT_EQ(readByte(rom, entryOffset(entry) + 7), 0) << "entry " << entry;
        // The layout the builder recorded must agree with the pointer in the image, because later
        // tests take offsets from that layout instead of reading them back.
        EXPECT_EQ(header, gbaGame().rom.songs[static_cast<std::size_t>(entry)].headerOffset);
        headers.insert(header);
    }
    // The word where one more entry would stand must not read as a pointer, or a reader following
    // the table would run on past its end.
    EXPECT_EQ(readGbaPointer(rom, entryOffset(largeGbaEntryCount)), noPointer);
    // Every song has a header of its own; the placeholder run shares one more.
    const int songs = largeGbaEntryCount - (largeGbaPlaceholderLast - largeGbaPlaceholderFirst + 1);
    // With 100 entries and a run from 10 to 19, for instance, 90 entries lie outside the run and
    // 91 distinct headers are expected. Entry 0 counts among the 90: it is a placeholder too, but
    // with a header of its own.
    EXPECT_EQ(static_cast<int>(headers.size()), songs + 1);
}

// There are two kinds of placeholder: entry 0 with its own trackless header that still names a
// voice table, and the run inside the table whose entries all point at one shared empty header.
TEST(LargeGbaGame, PlaceholdersPointAtEmptyHeadersBesideEntryZeros) {
    const LargeGbaGame& game = gbaGame();
    const RomImage rom = imageOf(game.rom.bytes);
    const std::int32_t first = readGbaPointer(rom, entryOffset(0));
    EXPECT_EQ(bytesAt(rom, first, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(readGbaPointer(rom, first + 4), game.voiceTableOffsets[0]);
    // Entry 0 also differs from its neighbour in the player numbers, so it cannot be recognised as
    // part of the table by equal player bytes.
    EXPECT_NE(bytesAt(rom, entryOffset(0) + 4, 4), bytesAt(rom, entryOffset(1) + 4, 4));
    EXPECT_EQ(bytesAt(rom, game.emptyHeaderOffset, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // The shared empty header is only four bytes long and entry 0's header follows at once.
    // Reading a voice table pointer at its offset 4 would therefore give the four zeros that open
    // entry 0's header.
    EXPECT_EQ(game.emptyHeaderOffset + 4, first);

    for (int entry = 1; entry < largeGbaEntryCount; ++entry) {
        const std::int32_t header = readGbaPointer(rom, entryOffset(entry));
        EXPECT_NE(header, first) << "entry " << entry;
        const bool inRun = entry >= largeGbaPlaceholderFirst && entry <= largeGbaPlaceholderLast;
        // Comparing the two truth values checks both directions: each entry of the run uses the
        // shared header, and no entry outside it does.
        EXPECT_EQ(header == game.emptyHeaderOffset, inRun) << "entry " << entry;
        // The first header byte is the track count, so zero must coincide exactly with what
        // isLargeGbaPlaceholder says.
        EXPECT_EQ(readByte(rom, header) == 0, isLargeGbaPlaceholder(entry)) << "entry " << entry;
    }
}

TEST(LargeGbaGame, SongsHaveTheirTrackCountsAndVoiceTables) {
    const LargeGbaGame& game = gbaGame();
    const RomImage rom = imageOf(game.rom.bytes);
    std::set<int> musicCounts;
    std::set<int> effectCounts;
    for (int entry = 0; entry < largeGbaEntryCount; ++entry) {
        // Placeholders have no tracks, and the shared empty header has no voice table pointer to
        // read.
        if (isLargeGbaPlaceholder(entry)) {
            continue;
        }
        const std::int32_t header = readGbaPointer(rom, entryOffset(entry));
        const int tracks = readByte(rom, header);
        EXPECT_EQ(tracks, largeGbaTrackCount(entry)) << "entry " << entry;
        (entry >= largeGbaMusicFirst ? musicCounts : effectCounts).insert(tracks);
        EXPECT_EQ(readGbaPointer(rom, header + 4),
                  game.voiceTableOffsets[static_cast<std::size_t>(largeGbaVoiceTableOf(entry))])
            << "entry " << entry;
        for (int t = 0; t < tracks; ++t) {
            // Track pointers are 4 bytes each and start 8 bytes into the header, after the counts
            // and the voice table pointer: track 2's pointer is at header + 16.
            const std::int32_t track = readGbaPointer(rom, header + 8 + 4 * t);
            ASSERT_NE(track, noPointer) << "entry " << entry << " track " << t;
            EXPECT_GE(readByte(rom, track), 0x80) << "a track starts with a command";
        }
    }
    EXPECT_EQ(effectCounts, (std::set<int>{1, 2, 3}));
    // Twelve distinct counts with a lowest of 4 and a highest of 15 leave no gap, since 15 - 4 + 1
    // = 12.
    EXPECT_EQ(musicCounts.size(), 12u);
    EXPECT_EQ(*musicCounts.begin(), 4);
    EXPECT_EQ(*musicCounts.rbegin(), 15);
    // Every table serves some song.
    std::set<int> used;
    for (int entry = 0; entry < largeGbaEntryCount; ++entry) {
        // Entries without tracks are passed over, so a table named only by a placeholder would not
        // count as used.
        if (largeGbaTrackCount(entry) > 0) {
            used.insert(largeGbaVoiceTableOf(entry));
        }
    }
    EXPECT_EQ(static_cast<int>(used.size()), largeGbaVoiceTableCount);
}

// Table 0 is the reference: each other table is compared with it record by record, 128 records of
// 12 bytes.
TEST(LargeGbaGame, VoiceTablesShareAllButTheirOwnRecords) {
    const LargeGbaGame& game = gbaGame();
    const RomImage rom = imageOf(game.rom.bytes);
    ASSERT_EQ(static_cast<int>(game.voiceTableOffsets.size()), largeGbaVoiceTableCount);
    // Putting the offsets in a set drops repeats, so equal sizes mean that no two tables lie at
    // the same place.
    EXPECT_EQ(
        std::set<std::int32_t>(game.voiceTableOffsets.begin(), game.voiceTableOffsets.end()).size(),
        game.voiceTableOffsets.size());
    for (int table = 1; table < largeGbaVoiceTableCount; ++table) {
        std::vector<int> differing;
        for (int voice = 0; voice < 128; ++voice) {
            if (bytesAt(rom, game.voiceTableOffsets[static_cast<std::size_t>(table)] + 12 * voice,
                        12) != bytesAt(rom, game.voiceTableOffsets[0] + 12 * voice, 12)) {
                differing.push_back(voice);
            }
        }
        // The loop above finds the differing voices in ascending order, so the expected list is
        // sorted to match. Equality demands both that nothing else differs and that each own
        // record really has other bytes than table 0's.
        std::vector<int> own = largeGbaOwnVoices(table);
        std::sort(own.begin(), own.end());
        EXPECT_EQ(differing, own) << "table " << table;
    }
}

TEST(LargeGbaGame, EveryVoiceReadsWholeWithItsKindsSamplesAndRates) {
    const LargeGbaGame& game = gbaGame();
    const RomImage rom = imageOf(game.rom.bytes);
    std::map<GameVoiceKind, int> kinds;
    // Keyed by offset, so a sample used by several zones or tables is counted once.
    std::map<std::int32_t, GameSample> samples;
    std::set<std::size_t> splitZones;
    std::set<std::size_t> kitZones;
    for (int table = 0; table < largeGbaVoiceTableCount; ++table) {
        std::vector<std::string> warnings;
        const GameVoiceTable voices = readGameVoiceTable(
            rom, game.voiceTableOffsets[static_cast<std::size_t>(table)], "table", warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{}) << "table " << table;
        EXPECT_EQ(voices.instruments.size(), 128u) << "table " << table;
        for (const GameInstrument& instrument : voices.instruments) {
            kinds[instrument.kind] += 1;
            if (instrument.kind == GameVoiceKind::KeySplit) {
                splitZones.insert(instrument.zones.size());
            } else if (instrument.kind == GameVoiceKind::DrumKit) {
                kitZones.insert(instrument.zones.size());
            }
            // Samples are gathered from the zones, which also reaches those used only inside key
            // splits and drum kits.
            for (const GameZone& zone : instrument.zones) {
                if (zone.voice.kind == GameVoiceKind::Sampled) {
                    samples[zone.voice.sample.offset] = zone.voice.sample;
                }
            }
        }
    }
    for (const GameVoiceKind kind :
         {GameVoiceKind::Sampled, GameVoiceKind::Square1, GameVoiceKind::Square2,
          GameVoiceKind::ProgrammableWave, GameVoiceKind::Noise, GameVoiceKind::KeySplit,
          GameVoiceKind::DrumKit}) {
        // This is a total over all tables: at least as many instruments of each kind as there are
        // tables, not proof that each table has one. A kind never seen is created here with count
        // 0 and fails.
        EXPECT_GE(kinds[kind], largeGbaVoiceTableCount) << static_cast<int>(kind);
    }
    EXPECT_EQ(splitZones, (std::set<std::size_t>{3, 4, 5}));
    EXPECT_EQ(kitZones, (std::set<std::size_t>{24, 40}));

    EXPECT_EQ(static_cast<int>(samples.size()), largeGbaSampleCount);
    std::set<std::int32_t> expected(game.sampleOffsets.begin(), game.sampleOffsets.end());
    std::set<std::int32_t> found;
    int fractional = 0;
    int looped = 0;
    for (const auto& [offset, sample] : samples) {
        found.insert(offset);
        // Counts the samples whose pitch value is no multiple of 1024: 2048 leaves 0 and is not
        // counted, 2049 leaves 1 and is.
        fractional += sample.pitchValue % 1024 != 0 ? 1 : 0;
        looped += sample.looped ? 1 : 0;
        // Checked for unlooped samples too. With a loop start of 0 it still rules out an empty
        // sample, as 0 is not below 0.
        EXPECT_LT(sample.loopStart, sample.length);
    }
    EXPECT_EQ(found, expected);
    // The strict bounds on both sides require a mixture: some samples with a remainder and some
    // without, and likewise some looped and some not.
    EXPECT_GT(fractional, 0);
    EXPECT_LT(fractional, largeGbaSampleCount);
    EXPECT_GT(looped, 0);
    EXPECT_LT(looped, largeGbaSampleCount);
}

TEST(LargeGbaGame, TheTruncatedCopyLosesTablesTracksAndHeadersInThatOrder) {
    const LargeGbaGame& game = gbaGame();
    const std::int32_t cut = game.truncatedSize;
    const std::vector<std::uint8_t> truncated = game.truncatedBytes();
    ASSERT_EQ(static_cast<std::int32_t>(truncated.size()), cut);
    EXPECT_LT(cut, static_cast<std::int32_t>(game.rom.bytes.size()));
    // The copy must be a plain prefix. This form of std::equal takes its length from the first
    // range, so it needs the full image to be at least as long, which the line above expects.
    EXPECT_TRUE(std::equal(truncated.begin(), truncated.end(), game.rom.bytes.begin()));
    // Songs lie in entry order, each header followed by its tracks, so a song whose header and
    // voice table lie before the cut and whose tracks start before the next song's header is
    // whole.
    const GbaSongLayout& tableLost =
        game.rom.songs[static_cast<std::size_t>(game.truncatedVoiceTableSong)];
    for (int entry = 0; entry < game.truncatedVoiceTableSong; ++entry) {
        // A placeholder is checked by its header alone and skipped before the back() below, which
        // needs at least one track offset.
        if (isLargeGbaPlaceholder(entry)) {
            EXPECT_LT(game.rom.songs[static_cast<std::size_t>(entry)].headerOffset + 8, cut);
            continue;
        }
        const GbaSongLayout& song = game.rom.songs[static_cast<std::size_t>(entry)];
        EXPECT_LT(song.trackOffsets.back(), tableLost.headerOffset) << "entry " << entry;
        // A voice table is 128 * 12 = 1536 bytes. One that ends exactly at the cut is still whole,
        // hence "less or equal".
        EXPECT_LE(song.voiceTableOffset + 128 * 12, cut) << "entry " << entry;
    }
    for (const std::int32_t sample : game.sampleOffsets) {
        // Only the start of each sample is compared with the cut.
        EXPECT_LT(sample, cut);
    }
    EXPECT_LT(tableLost.trackOffsets.back(), cut);
    // This song keeps its header and the start of its last track but has lost its voice table, the
    // first kind of damage in entry order.
    EXPECT_GE(tableLost.voiceTableOffset, cut);
    // The second kind of damage: voice table and track starts survive, but a subroutine lies
    // beyond the cut. Its label is made of the song number and the last track's index, so song 120
    // with 6 tracks would give "sub120.5"; at() throws if the builder recorded no such label.
    const GbaSongLayout& tracksLost =
        game.rom.songs[static_cast<std::size_t>(game.truncatedTrackSong)];
    EXPECT_LT(tracksLost.voiceTableOffset + 128 * 12, cut);
    EXPECT_LT(tracksLost.trackOffsets.back(), cut);
    // Its subroutine, at the track's end.
    EXPECT_GT(game.rom.labels.at("sub" + std::to_string(game.truncatedTrackSong) + "." +
                                 std::to_string(tracksLost.trackOffsets.size() - 1)),
              cut);
    // Holds for each later entry without exception, so the placeholder run must come earlier in
    // the table: its shared header lies beside entry 0's, before the cut.
    for (int entry = game.truncatedFirstHeaderPastEnd; entry < largeGbaEntryCount; ++entry) {
        EXPECT_GE(game.rom.songs[static_cast<std::size_t>(entry)].headerOffset, cut);
    }
}

TEST(LargeGames, BuildTheSameBytesEachTimeAndDifferOnlyInTheCodeWhenUncatalogued) {
    // A fresh build is compared with the shared one, so anything in the builder that varies
    // between calls shows up here.
    EXPECT_EQ(buildLargeGbaGame().rom.bytes, gbaGame().rom.bytes);
    EXPECT_EQ(buildLargeGbGame().bytes, gbGame().bytes);
    struct Case {
        std::vector<std::uint8_t> catalogued;
        std::vector<std::uint8_t> uncatalogued;
        // The offsets that may differ: the game code and the header checksum on the GBA; the code,
        // the header checksum and the two global checksum bytes on the GB.
        std::set<std::size_t> header;
    };
    const Case cases[] = {
        {gbaGame().rom.bytes,
         buildLargeGbaGame(largeGbaUncataloguedCode).rom.bytes,
         {0xAC, 0xAD, 0xAE, 0xAF, 0xBD}},
        {gbGame().bytes,
         buildLargeGbGame(largeGbUncataloguedCode).bytes,
         {0x13F, 0x140, 0x141, 0x142, 0x14D, 0x14E, 0x14F}},
    };
    for (const Case& c : cases) {
        // Must stop the test on failure, because the loop below indexes both images by the size of
        // the first.
        ASSERT_EQ(c.catalogued.size(), c.uncatalogued.size());
        std::set<std::size_t> differing;
        for (std::size_t i = 0; i < c.catalogued.size(); ++i) {
            if (c.catalogued[i] != c.uncatalogued[i]) {
                differing.insert(i);
            }
        }
        // A subset is enough, since a letter common to both codes or a checksum that comes out
        // equal leaves its byte unchanged. std::includes needs sorted ranges, which the sets
        // provide.
        EXPECT_TRUE(
            std::includes(c.header.begin(), c.header.end(), differing.begin(), differing.end()));
        // Without this, two identical images would pass the subset check.
        EXPECT_FALSE(differing.empty());
    }
}

// ---- GB ----

// The commands of a stream that runs straight to its end or its first jump, each with its bytes.
std::vector<std::vector<std::uint8_t>> straightCommands(const RomImage& rom, std::int32_t start,
                                                        bool noise) {
    // Jumps, loops and calls are recorded but not followed, so each command appears once, in the
    // order of its bytes.
    std::vector<std::vector<std::uint8_t>> commands;
    bool noiseOn = false;
    for (std::int32_t at = start;;) {
        const std::uint8_t byte = readByte(rom, at);
        const int length = gbCommandLength(byte, noise, noiseOn);
        // A length of zero or less would leave `at` in place and loop for ever, so the walk
        // records a failure and returns what it has so far.
        if (length <= 0) {
            ADD_FAILURE() << "unknown command " << int{byte};
            break;
        }
        commands.push_back(bytesAt(rom, at, length));
        // Switched only after the command's own length was taken, so the new state applies from
        // the next command on. The same byte can have another length with noise on than with it
        // off.
        if (byte == 0xE3) {
            noiseOn = !noiseOn;
        }
        // The walk ends at 0xFF, at the jump 0xFC and at the loop 0xFD with count 0, which repeats
        // endlessly. A loop with another count is passed over as an ordinary command. The ending
        // command is already in the list.
        if (byte == 0xFF || byte == 0xFC || (byte == 0xFD && readByte(rom, at + 1) == 0)) {
            break;
        }
        at += length;
    }
    return commands;
}

// Needs a non-empty command, which straightCommands ensures by recording only positive lengths.
// Rests, the bytes below 0x10, count as notes here.
bool isNote(const std::vector<std::uint8_t>& command) {
    return command[0] <= 0xCF;
}

struct GbEntry {
    int channels = 0;
    std::uint8_t id = 0;
    // An offset in the image, not a bank address, so dividing it by 0x4000 gives the bank.
    std::int32_t start = 0;
};

// The header's entries with their channel ids and stream offsets.
std::vector<GbEntry> gbEntries(RomImage& rom, int song) {
    const std::int32_t header = readGbBankedPointer(rom, largeGbSongTableOffset + 3 * song);
    // The top two bits of the first header byte hold the channel count less one: 0xC0 >> 6 is 3,
    // so 4 channels. The low three bits of the same byte are the first channel's id, which the
    // mask below separates.
    const int channels = (readByte(rom, header) >> 6) + 1;
    std::vector<GbEntry> entries;
    for (int i = 0; i < channels; ++i) {
        entries.push_back({channels, static_cast<std::uint8_t>(readByte(rom, header + 3 * i) & 7),
                           readGbNearPointer(rom, header + 3 * i + 1)});
    }
    return entries;
}

TEST(LargeGbGame, SongsLieInSeveralBanksAndSongZeroIsSilent) {
    RomImage rom = imageOf(gbGame().bytes);
    EXPECT_TRUE(gbHeaderValid(rom));
    EXPECT_EQ(static_cast<std::int32_t>(rom.view.size()), largeGbImageSize);
    std::set<int> banks;
    for (int song = 0; song < largeGbSongCount; ++song) {
        const std::int32_t header = readGbBankedPointer(rom, largeGbSongTableOffset + 3 * song);
        ASSERT_NE(header, noPointer) << "song " << song;
        EXPECT_EQ(header, gbGame().headerOffsets[static_cast<std::size_t>(song)]);
        banks.insert(header / 0x4000);
        for (const GbEntry& entry : gbEntries(rom, song)) {
            // A header's stream pointers are two bytes with no bank of their own, so each stream
            // has to lie in the header's bank.
            EXPECT_EQ(entry.start / 0x4000, header / 0x4000) << "song " << song;
        }
    }
    EXPECT_EQ(readGbBankedPointer(rom, largeGbSongTableOffset + 3 * largeGbSongCount), noPointer);
    EXPECT_GE(banks.size(), 8u);

    const std::vector<GbEntry> silent = gbEntries(rom, largeGbSilentSong);
    ASSERT_EQ(silent.size(), 4u);
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_EQ(silent[i].id, i);
        // All four channels share one stream, and its first byte is already the end command.
        EXPECT_EQ(silent[i].start, silent[0].start);
    }
    EXPECT_EQ(readByte(rom, silent[0].start), 0xFF);
}

TEST(LargeGbGame, TheSpecialSongsHaveTheirChannelsAndCommands) {
    const LargeGbGame& game = gbGame();
    RomImage rom = imageOf(game.bytes);

    const std::vector<GbEntry> hardware = gbEntries(rom, largeGbHardware234Song);
    ASSERT_EQ(hardware.size(), 3u);
    EXPECT_EQ(hardware[0].id, 1);
    EXPECT_EQ(hardware[1].id, 2);
    EXPECT_EQ(hardware[2].id, 3);
    // Decoded as a noise channel; the first command must be the noise switch, as what follows is
    // read according to it.
    const auto noiseStart = straightCommands(rom, hardware[2].start, true);
    ASSERT_GE(noiseStart.size(), 1u);
    EXPECT_EQ(noiseStart[0][0], 0xE3);
    EXPECT_EQ(game.hardware234Drums.size(), 32u);

    const std::vector<GbEntry> speeds = gbEntries(rom, largeGbDrumSpeedSong);
    ASSERT_EQ(speeds.size(), 4u);
    EXPECT_EQ(speeds[3].id, 3);
    std::vector<int> speedValues;
    int hits = 0;
    for (const auto& command : straightCommands(rom, speeds[3].start, true)) {
        if (command[0] == 0xD8) {
            // The command and one value; the assertion also guards the access to the second byte
            // below.
            ASSERT_EQ(command.size(), 2u);
            speedValues.push_back(command[1]);
        }
        // Only bytes from 0x10 to 0xCF are hits: a high nibble of 0 is a rest and strikes no drum.
        hits += command[0] >= 0x10 && isNote(command) ? 1 : 0;
    }
    EXPECT_EQ(speedValues, (std::vector<int>{12, 8, 12}));
    EXPECT_EQ(hits, static_cast<int>(game.drumSpeedHits.size()));

    const std::vector<GbEntry> octave = gbEntries(rom, largeGbNoOctaveSong);
    ASSERT_EQ(octave.size(), 4u);
    int notes = 0;
    // -1 means that no octave command has been met. It stays so if the stream has none, and the
    // comparison below then fails.
    int notesBeforeOctave = -1;
    int slidesBeforeOctave = 0;
    const auto commands = straightCommands(rom, octave[0].start, false);
    for (const auto& command : commands) {
        // Only the first octave command stores the count; later ones find it already set.
        if (command[0] >= 0xD0 && command[0] <= 0xD7 && notesBeforeOctave < 0) {
            notesBeforeOctave = notes;
        }
        // Comes after the octave check, so slides are counted only while no octave has been set.
        slidesBeforeOctave += command[0] == 0xE0 && notesBeforeOctave < 0 ? 1 : 0;
        notes += isNote(command) ? 1 : 0;
    }
    // Ending on 0xFF and not on a jump means the single pass saw the stream to its end, so the
    // note total can be compared with the builder's list.
    EXPECT_EQ(commands.back()[0], 0xFF);
    EXPECT_EQ(notesBeforeOctave, game.noOctaveLeadNotes);
    EXPECT_EQ(notesBeforeOctave, 5);
    EXPECT_EQ(slidesBeforeOctave, 3);
    EXPECT_EQ(notes, static_cast<int>(game.noOctaveNotes.size()));
}

TEST(LargeGbGame, TheTruncatedCopyEndsInsideASongsSecondChannel) {
    const LargeGbGame& game = gbGame();
    // Read from the full image, because the offsets of the streams beyond the cut are needed as
    // well.
    RomImage rom = imageOf(game.bytes);
    const std::int32_t cut = game.truncatedSize;
    ASSERT_EQ(static_cast<std::int32_t>(game.truncatedBytes().size()), cut);
    const std::vector<GbEntry> entries = gbEntries(rom, game.truncatedChannelSong);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_LT(game.headerOffsets[static_cast<std::size_t>(game.truncatedChannelSong)], cut);
    EXPECT_LT(entries[1].start, cut);
    // The second stream starts before the cut and the third after it, which places the cut between
    // the two starts.
    EXPECT_GT(entries[2].start, cut);
    for (int song = 0; song < largeGbSongCount; ++song) {
        const std::int32_t header = game.headerOffsets[static_cast<std::size_t>(song)];
        // Checks both directions: headers up to and including the cut song's lie before the cut,
        // and each later song's header lies at or beyond it.
        EXPECT_EQ(header < cut, song <= game.truncatedChannelSong) << "song " << song;
    }
}

} // namespace
} // namespace vemmo

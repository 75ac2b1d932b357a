// The song table walk of the SoundFont builder: entry = table + 8 x song, the header pointer at
// the entry, the voice table pointer at header + 4.
#include "instruments/song_voice_tables.h"

#include "util/number_text.h"

#include <algorithm>

namespace vemmo {

namespace {

// The 64-bit type widens the entry sums below, so a large song number cannot overflow: song
// 0x10000000 gives an offset of 0x80000000, past the 32-bit signed range.
constexpr std::int64_t songEntrySize = 8;

} // namespace

std::string songLabel(std::int32_t song) {
    std::string digits = hexText(song);
    // Pads to at least four digits: song 18 is hex 12 and reads "Song 0012". Longer numbers stay
    // whole.
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return "Song " + digits;
}

std::optional<std::int32_t> songVoiceTable(const RomImage& rom, std::int32_t songTable,
                                           std::int32_t song, std::string& why) {
    const std::int64_t entry = std::int64_t{songTable} + songEntrySize * song;
    // All eight bytes of the entry must lie in the file, so the last entry accepted starts at size
    // - 8. Testing before the cast below keeps the narrowed offset exact.
    if (entry < 0 || entry + songEntrySize > static_cast<std::int64_t>(rom.view.size())) {
        why = songLabel(song) + " lies outside the file (its song table entry would be at 0x" +
              hexText(static_cast<std::int32_t>(entry)) + ")";
        return std::nullopt;
    }
    const std::int32_t header = readGbaPointer(rom, static_cast<std::int32_t>(entry));
    if (header == noPointer) {
        why = songLabel(song) + " has no song header";
        return std::nullopt;
    }
    const std::int32_t table = readGbaPointer(rom, header + 4);
    if (table == noPointer) {
        why = songLabel(song) + "'s header at 0x" + hexText(header) + " names no voice table";
        return std::nullopt;
    }
    return table;
}

std::vector<SongVoiceTable> songVoiceTables(const RomImage& rom, std::int32_t songTable,
                                            std::int32_t firstSong, std::int32_t lastSong,
                                            std::vector<std::string>& warnings) {
    std::vector<SongVoiceTable> tables;
    for (std::int32_t song = std::max(firstSong, 0); song <= lastSong; ++song) {
        const std::int64_t entry = std::int64_t{songTable} + songEntrySize * song;
        if (entry < 0) {
            // Only a negative `songTable` leads here; later songs may still reach offset 0 or
            // beyond.
            continue;
        }
        if (entry + songEntrySize > static_cast<std::int64_t>(rom.view.size())) {
            // Entries rise with the song number, so no later one can fit either.
            break;
        }
        const std::int32_t header = readGbaPointer(rom, static_cast<std::int32_t>(entry));
        if (header == noPointer) {
            continue;
        }
        std::string why;
        // The entry's bounds and header have already passed, so the only failure left is a header
        // that names no voice table.
        const std::optional<std::int32_t> table = songVoiceTable(rom, songTable, song, why);
        if (!table) {
            // A placeholder (a header of no tracks) need not name a table.
            if (readByte(rom, header) != 0) {
                warnings.push_back(why);
            }
            continue;
        }
        // Songs 3 and 7 naming one table leave a single record, with `firstSong` 3.
        const bool known = std::any_of(tables.begin(), tables.end(),
                                       [&](const SongVoiceTable& t) { return t.offset == *table; });
        if (!known) {
            tables.push_back({*table, song});
        }
    }
    return tables;
}

} // namespace vemmo

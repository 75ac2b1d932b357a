// The start of a GBA song: from the song table entry to the song header, the instrument table and
// the tracks' start positions, with the per-track state, the MIDI channels, the voice table and
// the status file prepared.
#pragma once

#include "rom/rom_image.h"
#include "session/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vemmo {

struct Player;

// Lengths in stream units, indexed by a wait command minus 0x80 (0-48) or a note command minus
// 0xD0 (0-47).
using LengthTable = std::array<float, 49>;

// Bytes of one song table entry: the header pointer, then the player numbers.
inline constexpr std::int32_t gbaSongEntrySize = 8;

// Bytes of one record of an instrument table; its first is the voice's type.
inline constexpr std::int64_t voiceRecordSize = 12;

// Whether the entry points at a song header with at least one track.
bool gbaEntryHasSongHeader(RomImage& rom, std::int32_t entryOffset);

// Whether the entry points at a song header without tracks: a placeholder of the game's table.
bool gbaEntryIsEmpty(RomImage& rom, std::int32_t entryOffset);

// Performs the set-up of the GBA song that the player's request names.
SongStart setUpGbaSong(Player& player);

// The length values of the wait and note commands: 0-24 as they stand, then the long lengths.
constexpr LengthTable makeLengthTable() {
    constexpr float longLengths[24] = {28, 30, 32, 36, 40, 42, 44, 48, 52, 54, 56, 60,
                                       64, 66, 68, 72, 76, 78, 80, 84, 88, 90, 92, 96};
    LengthTable lengths{};
    for (int i = 0; i <= 24; ++i) {
        lengths[static_cast<std::size_t>(i)] = static_cast<float>(i);
    }
    for (int i = 25; i <= 48; ++i) {
        lengths[static_cast<std::size_t>(i)] = longLengths[i - 25];
    }
    return lengths;
}
inline constexpr LengthTable gbaLengths = makeLengthTable();

// Fills `lengths` with the length values.
void fillLengthTable(LengthTable& lengths);

// The voice kinds of the song's instrument table overrule the programs of the instrument map.
void applyVoiceKinds(Player& player);

} // namespace vemmo

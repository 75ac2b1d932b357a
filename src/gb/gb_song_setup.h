// The start of a Game Boy Color song: from the song table's banked pointer to the song header,
// the channels' start positions, the channel state, the MIDI channels and the instrument map.
#pragma once

#include "gb/gb_channel_state.h"
#include "rom/rom_image.h"
#include "session/engine.h"

#include <cstdint>

namespace vemmo {

struct Player;

// The song header's count of channels: the top two bits of the first entry's first byte hold
// the number of channels minus one.
int gbChannelCount(std::uint8_t firstEntryByte);

// Bytes of one song table entry: bank, then the header's address.
inline constexpr std::int32_t gbSongEntrySize = 3;

// Whether the entry's banked pointer leads to a song header.
bool gbEntryHasSongHeader(RomImage& rom, std::int32_t entryOffset);

// Whether the entry leads to a silent song, every channel of which starts at the end command: a
// placeholder of the game's table.
bool gbEntryIsEmpty(RomImage& rom, std::int32_t entryOffset);

// The sound channel a header entry names in the low bits of its first byte (the channel's
// number minus one), whichever slot the entry takes.
GbChannelKind gbChannelKind(std::uint8_t entryByte);

// Performs the set-up of the song that the player's request names.
SongStart setUpGbSong(Player& player, GbEngineState& gb);

} // namespace vemmo

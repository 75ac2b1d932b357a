// The start of a Game Boy Color song: from the song table's banked pointer to the song header,
// the channels' start positions, the channel state, the MIDI channels and the instrument map.
#pragma once

#include "gba/song_setup.h"

#include <cstdint>

namespace vemmo {

struct Program;

// The song header's count of channels: the top two bits of the first entry's first byte hold
// the number of channels minus one.
int gbChannelCount(std::uint8_t firstEntryByte);

// Performs the set-up of the song that the window's song table offset and song number name.
SongStart setUpGbSong(Program& program);

} // namespace vemmo

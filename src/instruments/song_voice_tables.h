// Which voice tables a game's songs name, read from its GBA song table: each song's entry holds
// its header pointer, and the header the pointer of the song's voice table.
#pragma once

#include "rom/rom_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// A voice table and the first song (by number) that names it; -1 when no song is known.
struct SongVoiceTable {
    std::int32_t offset = 0;
    std::int32_t firstSong = -1;
};

// The voice table of one song; none, with the reason in `why`, when the song has no header or
// its header names no table.
std::optional<std::int32_t> songVoiceTable(const RomImage& rom, std::int32_t songTable,
                                           std::int32_t song, std::string& why);

// The distinct voice tables of songs `firstSong` to `lastSong`, in order of first use by song
// number. Songs without a header (empty entries) and placeholders (headers of no tracks) that
// name no table are passed over in silence; a song header whose voice table pointer points
// nowhere gives a warning that names the song.
std::vector<SongVoiceTable> songVoiceTables(const RomImage& rom, std::int32_t songTable,
                                            std::int32_t firstSong, std::int32_t lastSong,
                                            std::vector<std::string>& warnings);

// "Song 0012": how messages name a song, as the song selector numbers it.
std::string songLabel(std::int32_t song);

} // namespace vemmo

// Finds the song tables of the Game Boy Color engine ("pkmngbc") in an image by their data alone:
// arrays of 3-byte banked pointers to song headers whose channel entries lead to channel streams
// in the same bank.
#pragma once

#include "rom/rom_image.h"
#include "rom/song_table_candidate.h"

#include <vector>

namespace vemmo {

// Every stretch of the image that reads as a GB song table, best first, at most
// maxSongTableCandidates of them, each with its confidence; the caller applies
// songTableThreshold. Linear in the image's size; any bytes are fine.
std::vector<SongTableCandidate> scanGbSongTables(const RomImage& rom);

} // namespace vemmo

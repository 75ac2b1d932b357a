// Finds the song tables of the GBA engine ("sapphire") in an image by their data alone: arrays of
// 8-byte entries whose pointers lead to song headers whose pointers lead to track streams.
#pragma once

#include "rom/rom_image.h"
#include "rom/song_table_candidate.h"

#include <vector>

namespace vemmo {

// Every stretch of the image that reads as a GBA song table, best first, at most
// maxSongTableCandidates of them, each with its confidence; the caller applies
// songTableThreshold. Linear in the image's size; any bytes are fine.
std::vector<SongTableCandidate> scanGbaSongTables(const RomImage& rom);

} // namespace vemmo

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

// How the scan picks the places worth following: each offset on its own (the plain form), 64
// offsets at a time in 64-bit words, or with SSE2 where the build targets it. All give the same
// candidates; the default is the fastest this build has.
enum class GbScanFilter { OneByOne, Word, Sse2 };

bool gbScanFilterAvailable(GbScanFilter filter);

// The scan with the given filter; one the build lacks is replaced by `Word`.
std::vector<SongTableCandidate> scanGbSongTables(const RomImage& rom, GbScanFilter filter);

} // namespace vemmo

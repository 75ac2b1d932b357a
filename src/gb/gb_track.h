// The Game Boy Color track interpreter: one tick of one channel's command stream.
#pragma once

#include <cstdint>

namespace vemmo {

struct GbEngineState;
struct Player;

// Runs one tick of the channel in `slot` (0-15; the session uses 0-3).
void stepGbTrack(Player& player, GbEngineState& gb, int slot);

// One tick of every channel the song plays, then the song's loop count.
void stepGbTracks(Player& player, GbEngineState& gb);

// The song's loop count is the fewest loops any channel still playing has completed; once no
// channel plays, the song ends.
void countGbSongLoops(Player& player, const GbEngineState& gb);

// The box for a byte the interpreter cannot run, then the end of the song. The command set
// leaves no such byte; the procedure stays for the dispatch's default.
void showGbUnknownCode(Player& player, std::uint8_t byte);

} // namespace vemmo

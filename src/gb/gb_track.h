// The Game Boy Color track interpreter: one tick of one channel's command stream.
#pragma once

#include <cstdint>

namespace vemmo {

struct Program;

// A channel that runs this many commands within one tick without starting to wait ends the
// song after that tick, so that a stream looping on itself cannot hang the session.
inline constexpr int gbCommandsPerTickLimit = 100000;

// Runs one tick of the channel in `slot` (0-15; the session uses 0-3).
void stepGbTrack(Program& program, int slot);

// One tick of every channel the song plays.
void stepGbTracks(Program& program);

// The box for a byte the interpreter cannot run, then the end of the song. The command set
// leaves no such byte; the procedure stays for the dispatch's default.
void showGbUnknownCode(Program& program, std::uint8_t byte);

} // namespace vemmo

// The Game Boy Color engine's time: its tempo value T says how long one tick lasts (T / 256
// frames of the console's 59.7275 Hz screen). These conversions carry T into the session's
// pacing value, into the exported file's tempo and into the fade time of a note.
#pragma once

#include <cstdint>

namespace vemmo {

struct PlaybackSession;

// The tempo value in force before a song sets its own.
inline constexpr std::int32_t gbStartTempoValue = 256;

// The session's pacing value for T: a tick lasts 573 / tempo ms, so tempo = 8761 / T, rounded
// and limited to 1-255 (T = 0 gives 255, the shortest tick the session knows).
std::int16_t gbSessionTempo(std::int32_t tempoValue);

// Microseconds per quarter note (48 ticks) for T, limited to what a tempo event holds.
std::int64_t gbTempoMicroseconds(std::int32_t tempoValue);

// Ticks a falling envelope of volume `volume` (0-15) and fade `fade` (1-7) takes to die away,
// volume x fade / 64 seconds at T; at least 1. T = 0 counts as 1.
std::int32_t gbFadeTicks(int volume, int fade, std::int32_t tempoValue);

// The ticks a note of `units` length units lasts at T, as the cartridge's engine counts it: in
// frames of 256ths, its product of units kept to 8 bits and its frame count to 8 bits, so that a
// note of 256 units or of 256 frames and more wraps round to a short one. A note that wraps to
// nothing lasts one frame. Without a wrap that is `units` ticks; 0 units (speed 0) stay 0.
std::int32_t gbNoteTicks(std::int32_t units, std::int32_t tempoValue);

// Ticks at T `newValue` that last as long as `ticks` ticks at T `oldValue`, at least `least`.
std::int32_t gbTicksAtNewTempo(std::int32_t ticks, std::int32_t oldValue, std::int32_t newValue,
                               std::int32_t least);

// Sets the session's tempo for T and paces its ticks by the console's frames: one tick every
// T / 256 frames at that tempo, scaled by any later change of the tempo (the speed commands).
void setGbSessionTempo(PlaybackSession& session, std::int32_t tempoValue);

} // namespace vemmo

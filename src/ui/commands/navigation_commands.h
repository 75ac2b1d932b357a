// Song -1, Song +1, Prev Song and Next Song. Each marks a manual stop, so the song it interrupts
// does not advance by itself; while a song plays, the new choice restarts through Timer1.
#pragma once

#include "program.h"

namespace vemmo {

// Song numbers stop counting up here; the random ones stay below it.
inline constexpr std::int32_t songNumberCeiling = 512;

void songMinusOne(Program& program);
void songPlusOne(Program& program);
void prevSong(Program& program);
void nextSong(Program& program);

} // namespace vemmo

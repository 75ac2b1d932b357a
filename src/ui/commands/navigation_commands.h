// Song -1, Song +1, Prev Song and Next Song. Each marks a manual stop, so the song it interrupts
// does not advance by itself; while a song plays, the new choice restarts through Timer1. The
// automatic advance after a song takes the same steps.
#pragma once

#include "ui/model/program.h"

namespace vemmo {

// Song numbers stop counting up here; the random ones stay below it.
inline constexpr std::int32_t songNumberCeiling = 512;

void songMinusOne(Program& program);
void songPlusOne(Program& program);
// Enter in the song number box: the number is normalised and selected in the song lists (in the
// group that lists it); nothing starts.
void songNumberEntered(Program& program);
void prevSong(Program& program);
void nextSong(Program& program);

// After a song that ended by itself: picks the next song by song number or by list entry, at
// random with "Shuffle", as Song +1 and Next Song do, and arms the restart timer.
void advanceAutomatically(Program& program);

} // namespace vemmo

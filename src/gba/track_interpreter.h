// The GBA track interpreter: one tick of one track's command stream, with its waits, notes and
// key bytes; the control commands are in track_controls.h.
#pragma once

#include <cstdint>

namespace vemmo {

struct Player;

// Runs one tick of the track in `slot` (0-15): gate release, waiting, then its commands up to
// the next wait.
void stepTrack(Player& player, int slot);

// One tick of every track the song plays, in slot order.
void stepGbaTracks(Player& player);

// The same without a display (Player::displayShown off), returning how many of the next ticks
// every track would only count down, as GbaEngine::skipIdleTicks counts them: found while each
// track's state is at hand, since no later track's commands change it.
std::int32_t stepGbaTracksHeadless(Player& player);

// The commands of a tick, up to the next wait (or the end of the song).
void runTrackCommands(Player& player, int slot);

// A data byte while the track's running status is 0: one note of the tick's chord, with its
// optional velocity and third argument.
void executeKeyByte(Player& player, int slot, int key);

// The wait command 0x80-0xB0; it starts the pending chord on an enabled row.
void executeWait(Player& player, int slot, int command);

// The note command 0xD0-0xFF: the gate time of the next chord; keys follow as data bytes.
void executeNoteCommand(Player& player, int slot, int command);

// Starts the track's chord list with the voice's channel, keys, kit programs and velocities.
void startGbaChord(Player& player, int slot);

} // namespace vemmo

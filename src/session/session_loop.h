// The tick loop of a playback or export session, shared by both engines: set-up, pacing by the
// millisecond clock (none when exporting), the song-level display, one step of every track per
// tick, and the song's end (song_end.h).
#pragma once

#include "session/song_end.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vemmo {

class Engine;
struct FramePacing;
struct Player;

// Plays or exports the song of the player's request with `engine`, from set-up to the end of the
// session (an export's file finished). The problem it has shown to the user, if any, and whether
// the song ended by itself, come back.
SessionEnd runSession(Player& player, Engine& engine);

// The ticks of a song, until a stop request or the loop limit ends it.
void runTickLoop(Player& player, Engine& engine);

// The start of a tick: the timing clock on even ticks, "Frame" and "Beat" every 48 ticks.
void showTickStart(Player& player);

// Waits until the tick is due by the cartridge's frame clock (the session's pacing) while
// yielding to the event queue; when exporting, yields once.
void paceTick(Player& player);

// Starts the frame clock at the host clock reading `nowMs`.
void startFramePacing(FramePacing& pacing, std::uint32_t nowMs);

// When the tick the frame clock has counted to is due, in milliseconds after its start.
double tickDueMs(const FramePacing& pacing);

// The tick interval in milliseconds for `tempo`; a tempo below 1 is paced as 1.
double tickIntervalMs(int tempo);

// The "Time" text of an elapsed time: minutes, ":" and two-digit seconds.
std::string elapsedTimeText(std::uint32_t elapsedMs);

} // namespace vemmo

// The tick loop of a playback or export session, shared by both engines: set-up, pacing by the
// millisecond clock (none when exporting), the song-level display, one step of every track per
// tick, and the song's end (song_end.h).
#pragma once

#include "gba/song_setup.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vemmo {

struct Program;

// What an engine contributes to a session: its song set-up and the step of every track the song
// plays in one tick (stepPlayedTracks with the engine's track step).
struct SessionEngine {
    SongStart (*setUp)(Program& program) = nullptr;
    void (*stepTracks)(Program& program) = nullptr;
};

// Plays or exports one song from set-up to end handling. Returns nothing when the session ended
// as it should (an export: its file was written), else the problem it has shown to the user.
std::optional<std::string> runSession(Program& program, const SessionEngine& engine);

// The GBA engine's session.
std::optional<std::string> runGbaSession(Program& program);

// The ticks of a song, until a stop request or the loop limit ends it.
void runTickLoop(Program& program, void (*stepTracks)(Program& program));

// The start of a tick: the timing clock on even ticks, "Frame" and "Beat" every 48 ticks.
void showTickStart(Program& program);

// Waits out the tick's interval while yielding to the event queue; when exporting, yields once.
void paceTick(Program& program);

// The tick interval in milliseconds for `tempo`; a tempo below 1 is paced as 1.
double tickIntervalMs(int tempo);

// The "Time" text of an elapsed time: minutes, ":" and two-digit seconds.
std::string elapsedTimeText(std::uint32_t elapsedMs);

} // namespace vemmo

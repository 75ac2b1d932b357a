// Play, Stop, Export and the restart timer: the commands that start and end songs. A song runs
// inside the command that started it; a command that wants another song while one plays only
// asks the running one to stop and arms the restart timer Timer1.
#pragma once

#include "session/song_end.h"
#include "ui/model/program.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vemmo {

// True when tFile is empty or holds one of the two prompts of the ROM loader.
bool noRomLoaded(const WindowState& window);

// tstart := "&H" and the upper-case hexadecimal of its value, rounded half to even.
void normaliseSongNumber(WindowState& window);

// The value of tstart read by the leading-number rule and rounded.
std::int32_t currentSongNumber(const WindowState& window);

// tstart := "&H" and the hexadecimal of `songNumber`.
void setSongNumber(WindowState& window, std::int32_t songNumber);

// The loop limit of tLoops when it is a whole number from 0 to 255; nothing otherwise.
std::optional<int> loopLimitValue(const WindowState& window);

// "Playing Song 1A\n<game> - <title>" (or "Exporting Song ..."); names are kept literally.
std::string songCaption(const Program& program, const std::string& action, std::int32_t songNumber);

// Empties every cell of the 16 track rows except the track numbers, unlights them all and
// empties "Special Event". The enable boxes keep their state.
void clearSongDisplay(SessionDisplay& display);

// A request with the program's instrument map, its options and its status folder; the caller
// names the song and the mode.
SongRequest songRequestWithOptions(const Program& program);

// The request of the window's song: its ROM, song table offset, song number and loop limit,
// played in `mode`.
SongRequest windowSongRequest(const Program& program, SessionMode mode);

// Runs the session of the loaded game's engine on the window's song.
void runEngineSession(Program& program);

// What the window does once a session has ended: the automatic advance of a song that ended by
// itself ("AutoNext"), the controls restored, and the program ended when the window was closed.
void finishSessionCommand(Program& program, const SessionEnd& end);

// The Play button: a song started from idle this way ends without automatic advance.
void play(Program& program);
// The internal start every song goes through (Play, Timer1, navigation).
void startSong(Program& program);
void stop(Program& program);
// Export Song to .MID. While a song plays, that song is stopped first and the export runs from
// the restart timer once the song has cleaned up.
void exportSong(Program& program);

// The handler of Timer1: one shot, it disarms itself, then starts the pending export or song.
void onTimer1(Program& program);

// For front ends without their own timer (the command line, tests): as long as Timer1 is armed
// and no quit was requested, waits its 20 ms through the host and runs its handler.
void runRestartTimer(Program& program);

inline constexpr std::uint32_t timer1IntervalMs = 20;

} // namespace vemmo

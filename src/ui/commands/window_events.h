// The main window's own events that are not drawing: start-up, the ROM title box, the track
// enable boxes, the speed keys and closing.
#pragma once

#include "ui/model/program.h"

#include <string>

namespace vemmo {

enum class MouseButton { Left, Right, Middle };

// Derives the program folder and the debug flag from the running program's path, reads the
// catalogue and resets the track display.
void startUp(Program& program, const std::string& programPath);

// A click on the ROM title box reads the catalogue again; the loaded game stays.
void onRomTitleClicked(Program& program);

// A right button on the enable box of `row` leaves that track alone enabled (solo) and clears the
// all-tracks box without applying it. Other buttons are left to the box's own toggling.
void onTrackBoxMouseDown(Program& program, int row, MouseButton button);

// The user set the all-tracks box to `checked`: every track box, hidden row 9 included, follows.
void onAllTracksBoxClicked(Program& program, bool checked);

// A character typed anywhere in the window; the speed keys act on the tempo. The character is
// not consumed: the front end still hands it to the focused control.
void onKeyPress(Program& program, char key);

// The close confirmation; true when the user answered Yes and the window may unload.
bool confirmClose(Program& program);

// Unload: asks a running song to stop and the program to quit, and silences and closes the MIDI
// output. A running session then ends its tick, cleans up and returns to the front end, which
// ends the program when it sees quitRequested.
void unloadWindow(Program& program);

// Exit, the close box and a system shutdown: the confirmation, then unload on Yes.
bool requestClose(Program& program);

} // namespace vemmo

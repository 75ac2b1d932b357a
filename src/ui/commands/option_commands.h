// The Options and Help menus: the option toggles, the loop-limit dialog and the About box. Each
// option lives in one field of WindowState, which is also what its menu check mark shows.
#pragma once

#include "ui/model/program.h"

#include <string>

namespace vemmo {

void toggleIgnoreMap(WindowState& window);
void toggleNoteNumbers(SessionDisplay& display);
void toggleAutoAdvance(WindowState& window);
// "Use Song Lists for Auto Advance": checked means auto2 (by list entry), else auto1.
void toggleSongListAdvance(WindowState& window);
bool songListAdvanceChecked(const WindowState& window);
// Shuffle also disables the "-" song-number button and the "<" previous-song button.
void toggleShuffle(WindowState& window);
// "Show Channel Positions": the song's layout (Host::showSongLayout) at every song start.
void toggleChannelPositions(WindowState& window);

// The loop-limit input box; a cancelled or emptied answer keeps the limit.
void setLoopLimit(Program& program);

// Three lines joined by "\n": name, version and credit; what the program is; the build's date.
std::string aboutText();
void showAbout(Program& program);

} // namespace vemmo

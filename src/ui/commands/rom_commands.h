// Load ROM as the window runs it: from the open dialog, or from the path given on the window's
// command line. Both remember the ROM's folder for the next dialog.
#pragma once

#include <string>

namespace vemmo {

struct Program;

// The open dialog, then the ROM it gave; a cancelled dialog changes nothing. A ROM that cannot
// be used is reported in a message box.
void loadRomFromDialog(Program& program);

// Loads the ROM at `path` (relative paths are taken from the working folder, and the window
// shows the absolute one) as the open dialog's choice is loaded.
void openRom(Program& program, const std::string& path);

} // namespace vemmo

// Load ROM without a toolkit: the open dialog's settings, identifying the chosen file through the
// catalogue, and applying a supported entry to the window, the song lists and the instrument map.
#pragma once

#include "ui/model/program.h"

#include <optional>
#include <string>

namespace vemmo {

// Title "Load GBA Rom", the four filters, starting in the folder of the last ROM chosen, or in
// the program's folder before the first. The dialog accepts only existing files.
FileDialog loadRomDialog(const Program& program);

// Loads the ROM at `path`, the file the open dialog returned (a cancelled dialog changes nothing
// and does not come here). Returns the message box to show when the ROM cannot be used, or none
// when its entry became current. Message boxes of the song list are shown on the way through
// the host.
std::optional<MessageBox> loadRom(Program& program, const std::string& path);

// Applies catalogue entry `n` to the window, the song lists and the instrument map.
void selectCatalogEntry(Program& program, int n);

} // namespace vemmo

// Load ROM without a toolkit: the open dialog's settings, identifying the chosen file through the
// catalogue, and applying a supported entry to the window, the song lists and the instrument map.
#pragma once

#include "ui/model/program.h"

#include <optional>
#include <string>

namespace vemmo {

// Title "Load ROM" (it opens Game Boy images too), the four filters, starting in the folder of the
// last ROM chosen, or in the program's folder before the first. The dialog accepts only existing
// files.
FileDialog loadRomDialog(const Program& program);

// Loads the ROM at `path`, the file the open dialog returned (a cancelled dialog changes nothing
// and does not come here). Returns the message box to show when the ROM cannot be used, or none
// when its entry, or the one detection made for it, became current. Message boxes of the song list
// are shown on the way through the host.
std::optional<MessageBox> loadRom(Program& program, const std::string& path);

// The second line of the title area after an image was loaded by detection.
inline constexpr const char* foundAutomaticallyLine = "Song table found automatically";
// What that line adds when the image looks cut short.
inline constexpr const char* cutShortLineEnd = "; the image looks cut short";

// For an image the catalogue does not know: finds its song table and applies it as entry
// detectedEntryNumber, named by the header's title and code, with one group "Songs" of every song
// number and no instrument map. False when no table was found (or the image cannot be read); the
// sentence in `searched` then says what was looked for. Load ROM does this where the catalogue has
// no entry for the code.
bool loadDetectedRom(Program& program, const std::string& path, std::string& searched);

// Applies catalogue entry `n` to the window, the song lists and the instrument map.
void selectCatalogEntry(Program& program, int n);

} // namespace vemmo

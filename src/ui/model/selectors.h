// Selections made by the program run the same handlers as selections made by the user.
#pragma once

#include "ui/model/window_state.h"

#include <cstdint>
#include <string>

namespace vemmo {

// Selects entry `index` of the song selector (ignored when out of range) and runs the song
// selection handler.
void selectListSong(WindowState& window, int index);

// The song number a song selector entry starts with (its first four characters, hexadecimal).
std::int32_t songNumberOfEntry(const std::string& entry);

// The song selection handler: with an entry selected, tstart becomes "&H" and the number read
// from the entry's first four characters.
void onListSongSelected(WindowState& window);

} // namespace vemmo

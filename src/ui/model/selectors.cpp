#include "ui/model/selectors.h"

#include "util/number_text.h"

namespace vemmo {

void selectListSong(WindowState& window, int index) {
    if (index < 0 || index >= static_cast<int>(window.listSongs.entries.size())) {
        return;
    }
    window.listSongs.index = index;
    onListSongSelected(window);
}

void onListSongSelected(WindowState& window) {
    const Selector& songs = window.listSongs;
    if (songs.entries.empty() || songs.index < 0 ||
        songs.index >= static_cast<int>(songs.entries.size())) {
        return;
    }
    // The entry starts with the song number as four hexadecimal digits.
    const std::string digits = songs.entries[songs.index].substr(0, 4);
    window.tstart = "&H" + hexText(readLeadingInteger("&H" + digits));
}

} // namespace vemmo

/*
 * Turns a pick in the song selector into the number in tstart; the index goes into the window
 * first, because the handler reads it from there.
 */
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
    window.tstart = hexFieldText(songNumberOfEntry(songs.entries[songs.index]));
}

// "015E: title" becomes "&H015E", read as 350; a shorter entry gives what it has.
std::int32_t songNumberOfEntry(const std::string& entry) {
    return readLeadingInteger("&H" + entry.substr(0, 4));
}

} // namespace vemmo

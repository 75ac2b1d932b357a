// The group and song selectors filled from the current game's song-list file.
#pragma once

#include "ui/model/program.h"

#include <optional>
#include <string>

namespace vemmo {

// The two boxes of a song-list file that is missing or damaged.
MessageBox songListUnreadableBox(const std::string& error);
MessageBox unexpectedEndBox(const std::string& detail);

// Fills the group selector from the data file `fileName` and, when the file is whole and has
// groups, selects group 0 (which runs the group selection handler). Returns false when the file
// could not be read: that is shown once, and the selectors and the song tables stay as they were.
bool loadGroups(Program& program, const std::string& fileName);

// loadGroups, then group 0's songs as loadGroupSongs shows them: Load ROM's two steps. The songs
// are not shown a second time when selecting group 0 has just shown them from the same file.
void loadGroupsAndFirstSongs(Program& program, const std::string& fileName);

// Fills the song selector and rebuilds songTitles and songListIndex for group `group`; when the
// file is whole and the group has songs, selects the first one (which sets tstart).
void loadGroupSongs(Program& program, const std::string& fileName, int group);

// Selects entry `index` of the group selector (ignored when out of range) and runs the handler.
void selectListGroup(Program& program, int index);

// What the song selector adds to the entry of a placeholder: "0000: (empty)".
inline constexpr const char* emptySongMark = "(empty)";

// Fills Program::emptySongs from the song table at `table` of engine `engine` in the ROM at the
// window's path, over the current entry's song range: each number whose entry is a placeholder.
// Reads a few bytes of each entry; an image that cannot be read marks none.
void findEmptySongs(Program& program, std::int32_t table, const std::string& engine);

// Whether song `number` of the current table is a placeholder.
bool isEmptySong(const Program& program, std::int32_t number);

// A song as the song selector lists it, in one of the groups.
struct ListedSong {
    int group = 0;
    std::int32_t number = 0;
    // Its title in the song list; empty for a number outside the song tables.
    std::string title;
    // The selector's entry text, "015E: title", with " (empty)" after a placeholder's title.
    std::string entry;
    // The entry is a placeholder of the song table: nothing to play.
    bool empty = false;
};

// Every song of every group of the loaded game's song list, group by group in file order, as the
// selectors show them when each group is picked in turn. The group selector is left on the last
// group. The file is read once; when it cannot be read, its box is shown and nothing is listed.
std::vector<ListedSong> listedSongs(Program& program);

// The title listedSongs gives song `number` where it first lists it: that of the song's last line
// in the first group that has it; "" when no group has it or the file cannot be read (whose box is
// then shown, as listedSongs shows it). Nothing when the file ends early, whose passes over each
// group show a box apiece: listedSongs is then the way. Changes no selector.
std::optional<std::string> listedSongTitle(Program& program, std::int32_t number);

// Selects song `number` in the song selector: in the group shown when that group lists it, else
// in the first group that does (which is then shown). A song no group lists leaves the song
// selector without a selection and the groups as they are. Either way tstart keeps the number.
void selectSongInLists(Program& program, std::int32_t number);

// The group selection handler: loads the songs of the selected group from the current entry's
// song list.
void onListGroupSelected(Program& program);

} // namespace vemmo

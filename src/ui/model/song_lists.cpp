// Song lists on the window's selectors. Each pass reads the whole file before it changes
// anything, so a file that cannot be read leaves the selectors as they were.
#include "ui/model/song_lists.h"

#include "rom/rom_image.h"
#include "rom/rom_mapping.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/selectors.h"
#include "util/text.h"
#include "util/text_file.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vemmo {
namespace {

using SongListLines = std::shared_ptr<const std::vector<std::string>>;

// The lines of the song list at `path`; nothing when it cannot be read, which is then shown.
SongListLines readSongListLines(Program& program, const std::string& path) {
    // An image loaded by detection has its song list in memory; it names no file.
    if (program.currentCatalogIndex == detectedEntryNumber && program.detectedRom) {
        // The path is not consulted here, and the reading kept for files is left as it is. Each
        // call copies the detected image's lines, so the caller's lines do not depend on
        // detectedRom staying loaded.
        return std::make_shared<const std::vector<std::string>>(program.detectedRom->songListLines);
    }
    // A file that has not changed since the last reading is not read again.
    Program::SongListReading& last = program.songListReading;
    // The stamp is taken before the file is read. If the file changes during the reading, the kept
    // lines carry the older stamp, and the next comparison leads to a new reading.
    const std::optional<FileStamp> stamp = fileStampOf(path);
    // Without a stamp nothing matches, so the reading below is tried and gives the error to show.
    if (stamp && last.lines && last.path == path && last.stamp == *stamp) {
        return last.lines;
    }
    std::string error;
    auto lines = readTextLines(path, error);
    if (!lines) {
        // The kept lines are dropped as well, so a later call cannot return them for a file that
        // has since failed to read.
        last = {};
        program.host->showMessage(songListUnreadableBox(error));
        return nullptr;
    }
    // The lines are shared, not lent: a caller may still be walking them when a handler it runs
    // reads again and replaces the kept reading.
    auto kept = std::make_shared<const std::vector<std::string>>(std::move(*lines));
    if (stamp && settled(*stamp)) {
        last = {path, *stamp, kept};
    } else {
        // Lines whose stamp is missing or not settled are handed to the caller but not kept, so
        // the next call reads the file again.
        last = {};
    }
    return kept;
}

} // namespace

MessageBox songListUnreadableBox(const std::string& error) {
    MessageBox box;
    box.text = "The song list could not be read:\n" + error;
    box.icon = MessageIcon::Critical;
    return box;
}

MessageBox unexpectedEndBox(const std::string& detail) {
    MessageBox box;
    box.text = "Unexpected End of File";
    box.icon = MessageIcon::Critical;
    box.detail = detail;
    return box;
}

namespace {

// Declared ahead for readGroups; the definition further down is in the same unnamed namespace.
std::string currentSongListFile(const Program& program);

// How far readGroups got. Unread means that nothing was changed; FirstGroupShown tells
// loadGroupsAndFirstSongs that a second pass over group 0 would only repeat the first.
enum class GroupsRead { Unread, Read, FirstGroupShown };

GroupsRead readGroups(Program& program, const std::string& fileName) {
    const std::string path = dataFilePath(program, fileName);
    const auto lines = readSongListLines(program, path);
    if (!lines) {
        return GroupsRead::Unread;
    }
    Selector& groups = program.window.listGroups;
    // This also sets the index back to -1, so no group counts as selected until selectListGroup
    // runs below.
    groups = {};
    program.songList.groupNames = {};

    // -1 is no group's index: this pass uses only the group names and whether the file is whole.
    const SongListScan scan = scanSongList(*lines, -1);
    // The cap keeps g inside the groupNames table; names beyond it are counted for the warning but
    // not stored.
    const int kept = std::min(static_cast<int>(scan.groupNames.size()), songListGroups);
    for (int g = 0; g < kept; ++g) {
        program.songList.groupNames[g] = scan.groupNames[g];
        groups.entries.push_back(groupEntryText(g, scan.groupNames[g]));
    }
    if (static_cast<int>(scan.groupNames.size()) > songListGroups) {
        MessageBox box;
        box.text = path + " has " + std::to_string(scan.groupNames.size()) +
                   " groups; only the first " + std::to_string(songListGroups) + " are listed.";
        box.icon = MessageIcon::Warning;
        program.host->showMessage(box);
    }
    // The names found so far stay listed without a selection. The result is still Read, so
    // loadGroupsAndFirstSongs goes on to show group 0's songs from the damaged file.
    if (!scan.complete) {
        program.host->showMessage(unexpectedEndBox(unexpectedEndDetail(path, scan)));
        return GroupsRead::Read;
    }
    // The handler reads the current entry's list, which need not be `fileName`. Only when the two
    // names agree, and there was a group to select, are the songs now shown those of this file.
    selectListGroup(program, 0);
    // The selection's handler has shown group 0 of the current entry's list.
    return !groups.entries.empty() && currentSongListFile(program) == fileName
               ? GroupsRead::FirstGroupShown
               : GroupsRead::Read;
}

} // namespace

bool loadGroups(Program& program, const std::string& fileName) {
    return readGroups(program, fileName) != GroupsRead::Unread;
}

void loadGroupsAndFirstSongs(Program& program, const std::string& fileName) {
    if (readGroups(program, fileName) == GroupsRead::Read) {
        loadGroupSongs(program, fileName, 0);
    }
}

namespace {

// Fills the song selector and the song tables from the lines of the song list at `path`.
void showGroupSongs(Program& program, const std::string& path,
                    const std::vector<std::string>& lines, int group) {
    Selector& songs = program.window.listSongs;
    SongList& list = program.songList;
    // The selector and both tables are rebuilt together, because songListIndex holds positions in
    // the entries listed here.
    songs = {};
    list.songTitles.clear();
    list.songListIndex.clear();

    SongListScan scan = scanSongList(lines, group);
    songs.entries.reserve(scan.songs.size());
    for (std::size_t p = 0; p < scan.songs.size(); ++p) {
        SongLine& song = scan.songs[p];
        songs.entries.push_back(songEntryText(song));
        if (isEmptySong(program, song.number)) {
            // A titled entry gets a space before the mark, as in "015E: title (empty)"; an
            // untitled one becomes "0000: (empty)".
            songs.entries.back() += (song.title.empty() ? "" : " ") + std::string(emptySongMark);
        }
        // For a number listed twice, the index keeps the first position and the title table the
        // last title. With number 5 at positions 2 and 7, songListIndex[5] is 2 and songTitles[5]
        // is the title from position 7.
        if (list.songListIndex[song.number] < 0) {
            list.songListIndex[song.number] = static_cast<std::int32_t>(p);
        }
        // Last: the title moves into the table.
        list.songTitles[song.number] = std::move(song.title);
    }
    if (!scan.complete) {
        program.host->showMessage(unexpectedEndBox(unexpectedEndDetail(path, scan)));
        // The songs read so far stay listed, but none is selected and tstart keeps its value.
        return;
    }
    selectListSong(program.window, 0);
}

std::string currentSongListFile(const Program& program) {
    return currentCatalogEntry(program).songList + ".lst";
}

} // namespace

void loadGroupSongs(Program& program, const std::string& fileName, int group) {
    const std::string path = dataFilePath(program, fileName);
    const auto lines = readSongListLines(program, path);
    if (!lines) {
        return;
    }
    showGroupSongs(program, path, *lines, group);
}

void selectListGroup(Program& program, int index) {
    Selector& groups = program.window.listGroups;
    if (index < 0 || index >= static_cast<int>(groups.entries.size())) {
        return;
    }
    // The index is stored first because the handler takes the group from the selector, not from an
    // argument.
    groups.index = index;
    onListGroupSelected(program);
}

void onListGroupSelected(Program& program) {
    const Selector& groups = program.window.listGroups;
    if (groups.entries.empty() || groups.index < 0 ||
        groups.index >= static_cast<int>(groups.entries.size())) {
        return;
    }
    loadGroupSongs(program, currentSongListFile(program), groups.index);
}

void findEmptySongs(Program& program, std::int32_t table, const std::string& engineKeyword) {
    // Cleared before anything can fail, so each early return leaves no number marked from the
    // previous ROM.
    program.emptySongs.clear();
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    const EngineKind* engine = engineByKeyword(engineKeyword);
    if (engine == nullptr || engine->entryIsEmpty == nullptr) {
        return;
    }
    RomImage rom;
    std::string error;
    rom.path = program.window.tFile;
    rom.sharedFile = mapRomFile(rom.path, error);
    if (rom.sharedFile == nullptr || !openRom(rom, error)) {
        return;
    }
    const std::int64_t size = static_cast<std::int64_t>(rom.view.size());
    // The range is cut to 0 up to songNumbers - 1, which keeps `number` a valid index into
    // emptySongs.
    const std::int32_t first = std::max(entry.firstSong, 0);
    const std::int32_t last = std::min(entry.lastSong, songNumbers - 1);
    for (std::int32_t number = first; number <= last; ++number) {
        // Worked out in 64 bits, so a large table address cannot overflow before the bounds check.
        // With entries of 8 bytes, number 3 is looked up at table + 24.
        const std::int64_t offset = table + std::int64_t{engine->songEntrySize} * number;
        if (offset < 0 || offset + engine->songEntrySize > size) {
            break;
        }
        if (engine->entryIsEmpty(rom, static_cast<std::int32_t>(offset))) {
            // The vector gets its full size at the first placeholder, and later calls change
            // nothing. Without placeholders it stays empty, which isEmptySong answers with false.
            program.emptySongs.resize(songNumbers, false);
            program.emptySongs[static_cast<std::size_t>(number)] = true;
        }
    }
    closeRom(rom);
}

bool isEmptySong(const Program& program, std::int32_t number) {
    return number >= 0 && static_cast<std::size_t>(number) < program.emptySongs.size() &&
           program.emptySongs[static_cast<std::size_t>(number)];
}

std::vector<ListedSong> listedSongs(Program& program) {
    std::vector<ListedSong> songs;
    Selector& groups = program.window.listGroups;
    const int groupCount = static_cast<int>(groups.entries.size());
    if (groupCount == 0) {
        return songs;
    }
    // One reading of the file for every group, each group selected in turn as the window would.
    const std::string path = dataFilePath(program, currentSongListFile(program));
    const auto lines = readSongListLines(program, path);
    if (!lines) {
        return songs;
    }
    for (int g = 0; g < groupCount; ++g) {
        // Set directly, since selectListGroup would run the handler and go through the file lookup
        // again for each group.
        groups.index = g;
        // In a whole file this also selects the group's first song, so tstart changes along the
        // way.
        showGroupSongs(program, path, *lines, g);
        const auto& titles = program.songList.songTitles;
        for (const std::string& entry : program.window.listSongs.entries) {
            // The number comes back from the entry's text and the title from the table, so lines
            // of one group that share a number all get the last title.
            const std::int32_t number = songNumberOfEntry(entry);
            const bool titled = number >= 0 && static_cast<std::size_t>(number) < titles.size();
            songs.push_back({g, number, titled ? titles[static_cast<std::size_t>(number)] : "",
                             entry, isEmptySong(program, number)});
        }
    }
    return songs;
}

void selectSongInLists(Program& program, std::int32_t number) {
    WindowState& window = program.window;
    const SongList& list = program.songList;
    // Looked up at each call: not before the range check below has passed, and afresh after
    // another group has rebuilt the table.
    const auto shownIndex = [&] { return list.songListIndex[number]; };
    if (number < 0 || number >= songNumbers) {
        window.listSongs.index = -1;
        return;
    }
    if (shownIndex() < 0) {
        const int groupCount = static_cast<int>(window.listGroups.entries.size());
        const auto lines =
            groupCount == 0
                ? nullptr
                : readSongListLines(program, dataFilePath(program, currentSongListFile(program)));
        for (int g = 0; lines && g < groupCount; ++g) {
            if (g == window.listGroups.index) {
                continue;
            }
            const SongListScan scan = scanSongList(*lines, g, false);
            const bool listed =
                std::any_of(scan.songs.begin(), scan.songs.end(),
                            [number](const SongLine& song) { return song.number == number; });
            if (listed) {
                // This rebuilds songListIndex for group g and selects its first song; the lookup
                // below then finds the wanted one.
                selectListGroup(program, g);
                break;
            }
            // A group that lists the number is shown even from a file that ends early, because
            // that test comes first.
            if (!scan.complete) {
                break;
            }
        }
    }
    if (shownIndex() < 0) {
        window.listSongs.index = -1;
        return;
    }
    selectListSong(window, shownIndex());
}

std::optional<std::string> listedSongTitle(Program& program, std::int32_t number) {
    const int groupCount = static_cast<int>(program.window.listGroups.entries.size());
    if (groupCount == 0) {
        return std::string();
    }
    const std::string path = dataFilePath(program, currentSongListFile(program));
    const auto lines = readSongListLines(program, path);
    if (!lines) {
        return std::string();
    }
    for (int g = 0; g < groupCount; ++g) {
        const SongListScan scan = scanSongList(*lines, g, false);
        if (!scan.complete) {
            return std::nullopt;
        }
        // The song tables keep the last title a group gives a number.
        for (std::size_t p = scan.songs.size(); p-- > 0;) {
            // The search runs backwards, so the last line with the number wins: with three songs p
            // is 2, 1, 0. The title is then parsed from the line itself, found through
            // songLineIndex at the same position.
            if (scan.songs[p].number == number) {
                return readSongLine(trimmedBlanks((*lines)[scan.songLineIndex[p]])).title;
            }
        }
    }
    return std::string();
}

} // namespace vemmo

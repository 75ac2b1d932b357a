// The song-list state of the window (group names, and the titles and selector positions of the
// songs of the selected group, indexed by song number) and the reader of song-list files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vemmo {

inline constexpr int songListGroups = 16;
inline constexpr int songNumbers = 65536;

// A value for each of the 65536 song numbers, most of them `absent`; a group lists a few dozen
// songs, so only those take memory, and clearing costs what was set rather than the whole range.
template <typename T> class SongNumberTable {
public:
    explicit SongNumberTable(T absent) : absent_(std::move(absent)) {}

    std::size_t size() const { return songNumbers; }
    // `absent` for a number never set.
    const T& operator[](std::int32_t number) const {
        const auto found = values_.find(number);
        return found == values_.end() ? absent_ : found->second;
    }
    T& operator[](std::int32_t number) {
        return values_.try_emplace(number, absent_).first->second;
    }
    // Every number back to `absent`.
    void clear() { values_.clear(); }

private:
    T absent_;
    std::unordered_map<std::int32_t, T> values_;
};

struct SongList {
    std::array<std::string, songListGroups> groupNames{};
    SongNumberTable<std::string> songTitles{std::string()};
    SongNumberTable<std::int32_t> songListIndex{-1};
};

struct SongLine {
    std::int32_t number = 0; // 0 to 65535
    std::string title;
};

// One pass over a song-list file, as both the group pass and the song pass walk it.
struct SongListScan {
    // Every group name line met, in file order (also beyond the 16 the window keeps).
    std::vector<std::string> groupNames;
    // The song lines of the requested group, in file order: index p is the line's position.
    std::vector<SongLine> songs;
    // False when the file ended before "ENDFILE".
    bool complete = false;
    // Where it ended early: the number of lines read, and whether inside a group (the last of
    // groupNames) or after a group's "END".
    int linesRead = 0;
    bool endedInGroup = false;
};

// Walks the lines; collects the songs of group `group` (0-based; -1 collects none).
SongListScan scanSongList(const std::vector<std::string>& lines, int group);

// A song line, already trimmed: the number from characters 1-4 as hexadecimal (blanks skipped,
// reading stops at the first character that is no hexadecimal digit), the title from character
// 6 on, trimmed.
SongLine readSongLine(std::string_view trimmedLine);

// Upper-case hexadecimal, left-padded with "0" to at least `width` digits.
std::string padHex(std::int32_t value, int width);

// Entry texts of the selectors: "3: name" for group index 2, "015E: title" for a song.
std::string groupEntryText(int group, const std::string& name);
std::string songEntryText(const SongLine& song);

// The detail of "Unexpected End of File": which file, and where it ended.
std::string unexpectedEndDetail(const std::string& path, const SongListScan& scan);

} // namespace vemmo

// The song-list state of the window (group names, and the titles and selector positions of the
// songs of the selected group, indexed by song number) and the reader of song-list files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// The values lie in pages of 256 numbers, made at the first write into them and kept when the
// table is cleared: the next group's values are written over the last one's, as often as not
// into the same strings, without a new allocation for each.
template <typename T> class SongNumberTable {
public:
    explicit SongNumberTable(T absent) : absent_(std::move(absent)) {}
    SongNumberTable(const SongNumberTable& other) : absent_(other.absent_) { *this = other; }
    SongNumberTable& operator=(const SongNumberTable& other) {
        if (this != &other) {
            clear();
            if (!(absent_ == other.absent_)) {
                // The pages hold the old absent value where nothing is set.
                for (auto& page : pages_) {
                    page.reset();
                }
                absent_ = other.absent_;
            }
            for (const std::int32_t number : other.set_) {
                (*this)[number] = other[number];
            }
            outside_ = other.outside_;
        }
        return *this;
    }
    SongNumberTable(SongNumberTable&&) noexcept = default;
    SongNumberTable& operator=(SongNumberTable&&) noexcept = default;

    std::size_t size() const { return songNumbers; }
    // `absent` for a number never set.
    const T& operator[](std::int32_t number) const {
        if (number < 0 || number >= songNumbers) {
            const auto found = outside_.find(number);
            return found == outside_.end() ? absent_ : found->second;
        }
        const Page* page = pages_[static_cast<std::size_t>(number) / pageSize].get();
        return page != nullptr ? (*page)[slotOf(number)] : absent_;
    }
    T& operator[](std::int32_t number) {
        if (number < 0 || number >= songNumbers) {
            // Outside the song numbers: a place of its own, as any other number not yet set.
            return outside_.try_emplace(number, absent_).first->second;
        }
        auto& page = pages_[static_cast<std::size_t>(number) / pageSize];
        if (!page) {
            page = std::make_unique<Page>();
            page->fill(absent_);
        }
        T& value = (*page)[slotOf(number)];
        if (!isSet(number)) {
            markSet(number);
        }
        return value;
    }
    // Every number back to `absent`.
    void clear() {
        for (const std::int32_t number : set_) {
            (*pages_[static_cast<std::size_t>(number) / pageSize])[slotOf(number)] = absent_;
        }
        for (const std::int32_t number : set_) {
            setBits_[static_cast<std::size_t>(number) / 64] = 0;
        }
        set_.clear();
        outside_.clear();
    }

private:
    static constexpr std::size_t pageSize = 256;
    using Page = std::array<T, pageSize>;

    static std::size_t slotOf(std::int32_t number) {
        return static_cast<std::size_t>(number) % pageSize;
    }
    bool isSet(std::int32_t number) const {
        const auto n = static_cast<std::size_t>(number);
        return (setBits_[n / 64] >> (n % 64) & 1u) != 0;
    }
    void markSet(std::int32_t number) {
        const auto n = static_cast<std::size_t>(number);
        setBits_[n / 64] |= std::uint64_t{1} << (n % 64);
        set_.push_back(number);
    }

    T absent_;
    std::array<std::unique_ptr<Page>, songNumbers / pageSize> pages_{};
    // Which numbers hold a value, as bits and in the order they were set.
    std::array<std::uint64_t, songNumbers / 64> setBits_{};
    std::vector<std::int32_t> set_;
    std::unordered_map<std::int32_t, T> outside_;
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
    // The index in the file's lines of each of `songs`.
    std::vector<std::size_t> songLineIndex;
    // False when the file ended before "ENDFILE".
    bool complete = false;
    // Where it ended early: the number of lines read, and whether inside a group (the last of
    // groupNames) or after a group's "END".
    int linesRead = 0;
    bool endedInGroup = false;
};

// Walks the lines; collects the songs of group `group` (0-based; -1 collects none). Without
// `titles`, only the songs' numbers are read and their titles stay empty.
SongListScan scanSongList(const std::vector<std::string>& lines, int group, bool titles = true);

// A song line, already trimmed: the number from characters 1-4 as hexadecimal (blanks skipped,
// reading stops at the first character that is no hexadecimal digit), the title from character
// 6 on, trimmed.
SongLine readSongLine(std::string_view trimmedLine);
// The number alone.
std::int32_t readSongNumber(std::string_view trimmedLine);

// Upper-case hexadecimal, left-padded with "0" to at least `width` digits.
std::string padHex(std::int32_t value, int width);

// Entry texts of the selectors: "3: name" for group index 2, "015E: title" for a song.
std::string groupEntryText(int group, const std::string& name);
std::string songEntryText(const SongLine& song);

// The detail of "Unexpected End of File": which file, and where it ended.
std::string unexpectedEndDetail(const std::string& path, const SongListScan& scan);

} // namespace vemmo

// Song-list files: groups of song lines between a name line and "END", up to "ENDFILE".
#include "catalog/song_list.h"

#include "util/number_text.h"
#include "util/text.h"

#include <algorithm>

namespace vemmo {

// Turns the lines of a song-list file into group names and songs in one pass, and formats both for
// display. Each group takes its name line first and then its song lines, which readSongLine and
// readSongNumber parse when the group is the requested one. A scan that runs out of lines leaves
// its counters for unexpectedEndDetail.
SongListScan scanSongList(const std::vector<std::string>& lines, int group, bool titles) {
    SongListScan scan;
    std::size_t next = 0;
    auto ended = [&](bool inGroup) {
        scan.linesRead = static_cast<int>(lines.size());
        scan.endedInGroup = inGroup;
        return scan;
    };
    for (int g = 0;; ++g) {
        if (next == lines.size()) {
            return ended(false);
        }
        // Only the exact line ends the file here; a name line is taken as it stands.
        const std::string& nameLine = lines[next++];
        if (nameLine == "ENDFILE") {
            scan.complete = true;
            scan.linesRead = static_cast<int>(next);
            return scan;
        }
        scan.groupNames.push_back(nameLine);
        while (true) {
            if (next == lines.size()) {
                return ended(true);
            }
            // Inside a group only "END" is special, blanks around it ignored; "ENDFILE" here
            // counts as a song line.
            const std::string_view line = trimmedBlanks(lines[next++]);
            if (line == "END") {
                break;
            }
            if (g == group) {
                scan.songs.push_back(titles ? readSongLine(line)
                                            : SongLine{readSongNumber(line), {}});
                // The index has already moved past this line, hence the 1 taken off.
                scan.songLineIndex.push_back(next - 1);
            }
        }
    }
}

std::int32_t readSongNumber(std::string_view trimmedLine) {
    // "&H" and the four characters, without a string made for them.
    char number[6] = {'&', 'H'};
    // At most four characters are taken, which fit behind the prefix in the six-byte buffer: "015E
    // Title" becomes "&H015E", read as 350.
    const std::string_view digits = trimmedLine.substr(0, 4);
    digits.copy(number + 2, digits.size());
    return readLeadingInteger(std::string_view(number, 2 + digits.size()));
}

SongLine readSongLine(std::string_view trimmedLine) {
    SongLine song;
    song.number = readSongNumber(trimmedLine);
    // Index 4 is the separator and is skipped whatever it holds. A line of five characters or
    // fewer keeps an empty title.
    if (trimmedLine.size() > 5) {
        song.title = trimmedBlanks(trimmedLine.substr(5));
    }
    return song;
}

std::string padHex(std::int32_t value, int width) {
    std::string digits = hexText(value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

std::string groupEntryText(int group, const std::string& name) {
    return std::to_string(group + 1) + ": " + name;
}

std::string songEntryText(const SongLine& song) {
    const NumberDigits digits = hexDigits(song.number);
    std::string text;
    text.reserve(std::max<std::size_t>(digits.length, 4) + 2 + song.title.size());
    // The lengths are unsigned, so the test keeps 4 - length from wrapping for longer numbers;
    // "15E" gets one zero.
    text.append(digits.length < 4 ? 4 - digits.length : 0, '0');
    text.append(digits.view());
    text.append(": ");
    text.append(song.title);
    return text;
}

std::string unexpectedEndDetail(const std::string& path, const SongListScan& scan) {
    std::string detail = path + " ends after line " + std::to_string(scan.linesRead);
    // A group's name is stored before its lines are read, so back() has an element whenever this
    // flag is set.
    if (scan.endedInGroup) {
        detail += ", inside the group \"" + scan.groupNames.back() + "\" (no \"END\" line)";
    } else {
        detail += ", before \"ENDFILE\"";
    }
    return detail + ".";
}

} // namespace vemmo

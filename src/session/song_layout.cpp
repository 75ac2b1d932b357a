// The words of a song's layout, shared by the command line's -v and the window's box.
#include "session/song_layout.h"

#include "catalog/song_list.h"
#include "util/number_text.h"

namespace vemmo {

namespace {

// Only negative offsets count as missing; 0 is the ROM's first byte and is written as an offset.
std::string offsetText(std::int32_t offset) {
    return offset < 0 ? std::string("no valid ROM offset") : "&H" + hexText(offset);
}

} // namespace

std::vector<std::string> songLayoutLines(const SongLayout& layout) {
    std::vector<std::string> lines;
    lines.push_back("Song " + padHex(layout.songNumber, 4) + ": entry " +
                    offsetText(layout.songEntryOffset) + " of the song table at " +
                    offsetText(layout.songTableOffset));
    // Without a header the rest of the layout has no meaning, so the text ends after two lines.
    if (layout.headerOffset < 0) {
        lines.emplace_back("Song header: none, the entry holds no pointer to one");
        return lines;
    }
    // One part gives "1 track", while 0 and 2 give "0 tracks" and "2 tracks".
    std::string header = "Song header at " + offsetText(layout.headerOffset) + ": " +
                         std::to_string(layout.partCount) + " " + layout.partName +
                         (layout.partCount == 1 ? "" : "s");
    // Tests whether a priority was given, not its value, so priority 0 is still written.
    if (layout.priority) {
        header += ", priority " + std::to_string(*layout.priority);
    }
    lines.push_back(std::move(header));
    if (layout.voiceTableOffset) {
        lines.push_back("Voice table at " + offsetText(*layout.voiceTableOffset));
    }
    // A part whose pointer leads nowhere keeps its line, reading "no valid ROM offset".
    for (const SongPartStart& part : layout.parts) {
        lines.push_back(part.label + " starts at " + offsetText(part.offset));
    }
    return lines;
}

std::string songLayoutText(const SongLayout& layout) {
    std::string text;
    for (const std::string& line : songLayoutLines(layout)) {
        // The break goes before every line but the first, so the text doesn't end with one.
        if (!text.empty()) {
            text += "\r\n";
        }
        text += line;
    }
    return text;
}

} // namespace vemmo

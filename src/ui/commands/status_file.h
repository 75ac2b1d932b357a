// The now-playing status file vemmo.stt: one line for other programs, rewritten at every song
// start of Play and Export, in the window and on the command line. Nothing in Vemmo reads it.
#pragma once

#include "ui/model/program.h"

#include <cstdint>
#include <string>

namespace vemmo {

// What the line tells of a song besides its number.
struct NowPlayingSong {
    std::string romPath;
    // The catalogue entry's code.
    std::string code;
    std::string gameName;
    std::string title;
};

// The window's: the ROM path of tFile, the current entry's code, gameName and the song's title
// in the song list.
NowPlayingSong nowPlayingSong(const Program& program, std::int32_t songNumber);

// "1.60|<ROM path>|<code>|<song number in hex>|<game name>|<song title>" and CR LF; the names are
// trimmed of blanks at both ends.
std::string nowPlayingStatusLine(const NowPlayingSong& song, std::int32_t songNumber);
std::string nowPlayingStatusLine(const Program& program, std::int32_t songNumber);

// Replaces statusFolder + "vemmo.stt" whole. A failure is shown in a warning box naming the file
// and the reason, once until the file is written again or fails otherwise; the song plays all
// the same. Returns whether the file was written.
bool writeNowPlayingStatus(Program& program, const NowPlayingSong& song, std::int32_t songNumber);
bool writeNowPlayingStatus(Program& program, std::int32_t songNumber);

} // namespace vemmo

// Exporting one song to a Standard MIDI File without any dialog: the part of "Export Song to
// .MID" that the window and the command line share.
#pragma once

#include "ui/model/program.h"

#include <cstdint>
#include <string>

namespace vemmo {

struct ExportRequest {
    std::string romPath;
    std::int32_t songTableOffset = 0;
    std::int32_t songNumber = 0;
    // Completed passes of the first track's loop; 0, endless play, cannot be exported.
    int loopLimit = 2;
    std::string outputPath;
    // Written as the track's name; none when empty.
    std::string trackName;
    // The catalogue's engine keyword of the game.
    std::string engine = "sapphire";
    LoopMarkerStyle loopMarkers = LoopMarkerStyle::LoopStart;
    // 0: one track; 1: one track for tempo and markers, then one per channel.
    int fileFormat = 0;
    // General MIDI through the instrument map, or the game's own voices with the bank of the
    // song's voice table.
    Instruments instruments = Instruments::General;
    int instrumentBank = 0;
};

struct ExportResult {
    bool ok = false;
    // What was shown to the user when the file was not written.
    std::string message;
};

// The track name of a song's export: the game's name, then " - " and the song's title when it has
// one (blanks are none), so that an untitled song's name does not end in a dangling separator.
std::string songTrackName(const std::string& gameName, const std::string& title);

// Runs the song's session in export mode and writes the file. Every problem is shown through
// the host as a message box and returned; a file that could not be written whole is removed, and
// "MIDI File Successfully Written" is shown only for a complete file.
ExportResult exportSongFile(Program& program, const ExportRequest& request);

} // namespace vemmo

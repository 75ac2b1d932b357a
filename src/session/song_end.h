// The end of a session, shared by both engines: clean-up and the completion of an export file.
// What the window does after a song (the automatic advance, its controls) is the commands' part.
#pragma once

#include <optional>
#include <string>

namespace vemmo {

struct Player;

// Closes the ROM, stops and silences the MIDI output and shows "Stopped".
void cleanUpSession(Player& player);

struct SessionEnd {
    // The problem shown to the user, if any.
    std::optional<std::string> problem;
    // The song ended by itself: no failure, no export and no manual stop. The window may then
    // advance to another song.
    bool endedByItself = false;
};

// After the clean-up: finishes an export, or tells that the song ended by itself. Clears the
// manual stop of a song that did not.
SessionEnd endSession(Player& player);

// Finishes the export file: the notes still sounding end at the last tick, the loop is marked
// and the file laid out as the request asks. A file that could not be written whole is removed and
// the path and the reason are shown; "MIDI File Successfully Written" only for a complete file.
std::optional<std::string> finishExportFile(Player& player);

} // namespace vemmo

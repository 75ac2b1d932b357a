// The end of a session, shared by both engines: clean-up, completion of an export file, and the
// automatic advance to another song.
#pragma once

#include <optional>
#include <string>

namespace vemmo {

struct Program;

// Closes the ROM, stops and silences the MIDI output and shows "Stopped".
void cleanUpSession(Program& program);

// After the clean-up: finishes an export, or advances to another song when the song ended by
// itself and "AutoNext" is checked; then restores the controls and ends the program when the
// window was closed. Returns the problem shown to the user, if any.
std::optional<std::string> endSession(Program& program);

// Finishes the export file. A file that could not be written whole is removed and the path and
// the reason are shown; "MIDI File Successfully Written" only for a complete file.
std::optional<std::string> finishExportFile(Program& program);

// Picks the next song by song number or by list entry, at random with "Shuffle", and arms the
// restart timer.
void advanceAutomatically(Program& program);

} // namespace vemmo

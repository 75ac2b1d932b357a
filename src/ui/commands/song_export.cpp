// The export begins the file, hands the engine's session a request in export mode, and the session
// finishes the file.
#include "ui/commands/song_export.h"

#include "session/session_loop.h"
#include "ui/commands/playback_commands.h"
#include "util/number_text.h"
#include "util/text.h"

#include <optional>

namespace vemmo {

namespace {

// The text shown and the text returned come from the same box, so a caller should not show the
// message a second time.
ExportResult refuse(Program& program, MessageBox box) {
    program.host->showMessage(box);
    return ExportResult{false, box.text};
}

} // namespace

std::string songTrackName(const std::string& gameName, const std::string& title) {
    // Blanks are trimmed only for the test; a title that has text is appended as it stands. A
    // title of "  " gives the game's name alone.
    return trimBlanks(title).empty() ? gameName : gameName + " - " + title;
}

// The refusals come before beginFile and before program.request is replaced, so a refused export
// creates no file and leaves a playing song's request alone.
ExportResult exportSongFile(Program& program, const ExportRequest& request) {
    SmfWriter& writer = program.smfWriter;
    writer.eventTick = 0;
    writer.lastEventTick = 0;
    writer.trackLength = 0;

    if (request.loopLimit < 1) {
        MessageBox box;
        box.text = "A loop limit MUST be set when exporting to .MID!";
        box.title = "No Loop Limit Set";
        box.icon = MessageIcon::Information;
        return refuse(program, box);
    }
    MessageBox problem;
    problem.icon = MessageIcon::Critical;
    if (request.loopLimit > 255) {
        // The session counts loops in one byte.
        problem.text = "The loop limit of an export must lie between 1 and 255.";
        return refuse(program, problem);
    }
    const EngineKind* engine = engineByKeyword(request.engine);
    if (engine == nullptr) {
        problem.text = "Songs of the engine \"" + request.engine + "\" cannot be exported.";
        return refuse(program, problem);
    }
    if (program.session.playing) {
        // One ROM and one set of session flags serve one song at a time.
        problem.text = "A song is playing; stop it before exporting.";
        return refuse(program, problem);
    }

    WindowState& window = program.window;
    if (!writer.beginFile(request.outputPath, 0, 48, 1)) {
        problem.text = "The MIDI file could not be written: " + writer.error();
        return refuse(program, problem);
    }
    writer.beginTrack(request.trackName);
    // This is locked only once the file has begun, since the returns above do not pass through
    // finishSessionCommand, which unlocks it.
    window.enabled.tLoops = false;

    SongRequest& song = program.request;
    // The assignment replaces the whole request, so nothing set for the last played song leaks
    // into the export; the export's own fields must follow it.
    song = songRequestWithOptions(program);
    song.romPath = request.romPath;
    song.songTableOffset = request.songTableOffset;
    song.songNumber = request.songNumber;
    song.loopLimit = request.loopLimit;
    song.mode = SessionMode::Export;
    song.loopMarkers = request.loopMarkers;
    song.fileFormat = request.fileFormat;
    song.instruments = request.instruments;
    song.instrumentBank = request.instrumentBank;
    const SessionEnd end = runSession(program, program.engines.engine(*engine));
    // The controls are restored before the outcome is looked at, so a failed session leaves the
    // window usable too.
    finishSessionCommand(program, end);
    if (end.problem) {
        return ExportResult{false, *end.problem};
    }
    return ExportResult{true, ""};
}

} // namespace vemmo

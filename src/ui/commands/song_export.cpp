// The export sets the window's song fields and the session's inputs as the export command does,
// then runs the engine's session with `exporting` set; the session finishes the file.
#include "ui/commands/song_export.h"

#include "gb/gb_session.h"
#include "gba/session_loop.h"
#include "util/number_text.h"

#include <optional>

namespace vemmo {

namespace {

using EngineSession = std::optional<std::string> (*)(Program& program);

EngineSession sessionOfEngine(const std::string& engine) {
    if (engine == "sapphire") {
        return runGbaSession;
    }
    if (engine == "pkmngbc") {
        return runGbSession;
    }
    return nullptr;
}

ExportResult refuse(Program& program, MessageBox box) {
    program.host->showMessage(box);
    return ExportResult{false, box.text};
}

} // namespace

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
    const EngineSession session = sessionOfEngine(request.engine);
    if (session == nullptr) {
        problem.text = "Songs of the engine \"" + request.engine + "\" cannot be exported.";
        return refuse(program, problem);
    }
    if (program.session.playing) {
        // One ROM and one set of session flags serve one song at a time.
        problem.text = "A song is playing; stop it before exporting.";
        return refuse(program, problem);
    }

    WindowState& window = program.window;
    window.ttable = "&H" + hexText(request.songTableOffset);
    window.tstart = "&H" + hexText(request.songNumber);
    program.rom.path = request.romPath;
    if (!writer.beginFile(request.outputPath, 0, 48, 1)) {
        problem.text = "The MIDI file could not be written: " + writer.error();
        return refuse(program, problem);
    }
    writer.beginTrack(request.trackName);
    program.session.loopLimit = static_cast<std::uint8_t>(request.loopLimit);
    window.enabled.tLoops = false;
    program.midiOut.exporting = true;

    if (auto failure = session(program)) {
        return ExportResult{false, *failure};
    }
    return ExportResult{true, ""};
}

} // namespace vemmo

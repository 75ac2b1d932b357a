// A song ends after the tick in which a stop request or the loop limit was met, or without any
// tick when it cannot be played; every way out of a session runs through here.
#include "gba/song_end.h"

#include "program.h"
#include "ui/model/selectors.h"
#include "util/number_text.h"

namespace vemmo {

namespace {

constexpr int songNumberCount = 512;

void showMessage(Program& program, const std::string& text, MessageIcon icon) {
    MessageBox box;
    box.text = text;
    box.icon = icon;
    program.host->showMessage(box);
}

} // namespace

void cleanUpSession(Program& program) {
    closeRom(program.rom);
    program.midiOut.sendStop();
    program.midiOut.close();
    program.session.playing = false;
    program.window.enabled.tLoops = true;
    program.window.song.title = "Stopped";
}

std::optional<std::string> finishExportFile(Program& program) {
    SmfWriter& writer = program.smfWriter;
    const std::string& failure = program.session.failure;
    if (!failure.empty()) {
        // The reason has been shown already; a file cut short is not kept.
        writer.discardFile();
        return failure;
    }
    writer.endTrack();
    if (!writer.closeFile()) {
        const std::string problem = "The MIDI file could not be written: " + writer.error();
        writer.discardFile();
        showMessage(program, problem, MessageIcon::Critical);
        return problem;
    }
    showMessage(program, "MIDI File Successfully Written", MessageIcon::None);
    return std::nullopt;
}

std::optional<std::string> endSession(Program& program) {
    PlaybackSession& session = program.session;
    WindowState& window = program.window;
    std::optional<std::string> problem;
    if (!session.failure.empty()) {
        problem = session.failure;
    }
    // A failed song ends like a stopped one: advancing from it would only fail again.
    if (session.manualStop || program.midiOut.exporting || problem) {
        session.manualStop = false;
        if (program.midiOut.exporting) {
            problem = finishExportFile(program);
            program.midiOut.exporting = false;
        }
    } else if (window.cAuto) {
        advanceAutomatically(program);
    }
    window.enabled.command10 = true;
    window.enabled.command5Load = true;
    window.enabled.command3Stop = false;
    window.enabled.mStop = false;
    if (session.quitRequested) {
        program.host->quitProgram();
    }
    return problem;
}

void advanceAutomatically(Program& program) {
    WindowState& window = program.window;
    Host& host = *program.host;
    Selector& songs = window.listSongs;
    const int count = static_cast<int>(songs.entries.size());
    if (window.cRand) {
        host.seedRandomFromTime();
        if (window.auto1) {
            const auto number = static_cast<int>(host.random() * songNumberCount);
            window.tstart = "&H" + hexText(number);
        } else if (window.auto2 && count >= 2) {
            selectListSong(window, static_cast<int>(host.random() * count));
        }
    } else if (window.auto1) {
        const std::int32_t number = readLeadingInteger(window.tstart);
        window.tstart = "&H" + hexText(number);
        if (number < songNumberCount) {
            window.tstart = "&H" + hexText(number + 1);
        }
    } else if (window.auto2 && count > 0 && songs.index < count - 1) {
        selectListSong(window, songs.index + 1);
    }
    window.Timer1 = true;
}

} // namespace vemmo

// One pass of the loop is one tick. The window's commands run inside Host::yield and steer the
// session only through the flags of PlaybackSession, read at fixed points: the stop request and
// the tempo while a tick waits, the stop request and the loop count at the end of each tick.
#include "gba/session_loop.h"

#include "gba/song_end.h"
#include "gba/track_interpreter.h"
#include "program.h"
#include "ui/model/display_cells.h"
#include "util/number_text.h"

#include <cmath>
#include <exception>

namespace vemmo {

namespace {

constexpr int ticksPerBeat = 48;

} // namespace

double tickIntervalMs(int tempo) {
    const int paced = tempo < 1 ? 1 : tempo;
    return 191.0 / (paced / 3.0);
}

std::string elapsedTimeText(std::uint32_t elapsedMs) {
    const std::uint32_t seconds = elapsedMs / 1000;
    const std::uint32_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

void showTickStart(Program& program) {
    PlaybackSession& session = program.session;
    if (session.tick % 2 == 0) {
        program.midiOut.sendClock();
    }
    if (session.tick % ticksPerBeat == 0) {
        ++session.beat;
        showSongNumber(program, program.window.song.frame, session.tick);
        showSongNumber(program, program.window.song.beat, session.beat);
    }
}

void paceTick(Program& program) {
    Host& host = *program.host;
    PlaybackSession& session = program.session;
    if (program.midiOut.exporting) {
        host.yield(std::nullopt);
        return;
    }
    const std::uint32_t tickStart = host.clockMs();
    if (program.displayShown) {
        std::string time = elapsedTimeText(tickStart - session.startTimeMs);
        if (time != program.window.song.time) {
            program.window.song.time = std::move(time);
        }
    }
    // The clock counts whole milliseconds, so the tick ends at the first reading at least one
    // interval after its start; the host may sleep until then.
    for (;;) {
        const double interval = tickIntervalMs(session.tempo);
        const auto due = static_cast<std::uint32_t>(std::ceil(interval));
        host.yield(tickStart + due);
        const std::uint32_t now = host.clockMs();
        if (!(static_cast<double>(now - tickStart) < tickIntervalMs(session.tempo)) ||
            session.stopRequested) {
            return;
        }
    }
}

namespace {

// An export of a song that never ends (a loop that does not count, corrupt data) stops here; its
// file is finished as at any other end. Playing in real time has no such limit.
void stopRunawayExport(Program& program, std::string text) {
    program.session.stopRequested = true;
    MessageBox box;
    box.text = std::move(text);
    box.icon = MessageIcon::Warning;
    program.host->showMessage(box);
}

} // namespace

void runTickLoop(Program& program, void (*stepTracks)(Program& program)) {
    PlaybackSession& session = program.session;
    do {
        showTickStart(program);
        paceTick(program);
        stepTracks(program);
        showSongNumber(program, program.window.song.loop, session.loopCount);
        showSongNumber(program, program.window.song.spd, session.tempo);
        ++session.tick;
        program.smfWriter.eventTick = session.tick;
        if (program.midiOut.exporting) {
            if (session.tick >= program.exportTickLimit) {
                stopRunawayExport(program, "The song did not end within " +
                                               std::to_string(program.exportTickLimit) +
                                               " ticks; the export stopped there.");
            } else if (program.smfWriter.trackLength >= program.exportByteLimit) {
                // Checked once a tick: one tick adds tens of MB at most (15 tracks of 100,000
                // commands), far below the 1 GiB left to the 2 GiB the track length can count.
                stopRunawayExport(program, "The song's MIDI file reached " +
                                               std::to_string(program.smfWriter.trackLength) +
                                               " bytes; the export stopped there.");
            }
        }
    } while ((session.loopLimit == 0 || session.loopCount < session.loopLimit) &&
             !session.stopRequested);
}

std::optional<std::string> runSession(Program& program, const SessionEngine& engine) {
    program.session.failure.clear();
    try {
        if (engine.setUp(program) == SongStart::Playable) {
            program.session.startTimeMs = program.host->clockMs();
            program.midiOut.sendStart();
            runTickLoop(program, engine.stepTracks);
        }
    } catch (const std::exception& error) {
        // Nothing may leave a session without its clean-up.
        program.session.failure = std::string("The song stopped: ") + error.what();
        MessageBox box;
        box.text = program.session.failure;
        box.icon = MessageIcon::Critical;
        program.host->showMessage(box);
    }
    cleanUpSession(program);
    return endSession(program);
}

std::optional<std::string> runGbaSession(Program& program) {
    return runSession(program, SessionEngine{setUpGbaSong, stepGbaTracks});
}

} // namespace vemmo

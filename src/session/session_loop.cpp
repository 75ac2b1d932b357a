// One pass of the loop is one tick. The window's commands run inside Host::yield and steer the
// session only through the flags of PlaybackSession, read at fixed points: the stop request and
// the tempo while a tick waits, the stop request and the loop count at the end of each tick.
#include "session/session_loop.h"

#include "session/display_cells.h"
#include "session/engine.h"
#include "session/player.h"
#include "session/setup_steps.h"
#include "util/number_text.h"

#include <algorithm>
#include <climits>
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

void showTickStart(Player& player) {
    PlaybackSession& session = player.session;
    if (session.tick % 2 == 0) {
        player.midiOut.sendClock();
    }
    if (session.tick % ticksPerBeat == 0) {
        ++session.beat;
        showSongNumber(player, player.display.song.frame, session.tick);
        showSongNumber(player, player.display.song.beat, session.beat);
    }
}

namespace {

constexpr double frameMs = 1000.0 / cartridgeFramesPerSecond;
// A tick that starts this much after it was due (a busy machine, a message box held open) is not
// made up for by hurrying the ticks after it: the clock starts again from the tick's start.
constexpr double lateLimitMs = 100.0;

// Counts the frames until the next tick is due at `tempo`; whole frames, the rest carried over.
void gatherTick(FramePacing& pacing, int tempo) {
    const double perFrame = (tempo < 1 ? 1 : tempo) * pacing.gatheredPerTempo;
    const double perTick = pacing.gatheredPerTick < 1e-9 ? 1e-9 : pacing.gatheredPerTick;
    if (!(perFrame > 0.0)) {
        pacing.frames += 1;
        return;
    }
    if (pacing.gathered < perTick) {
        const auto frames =
            static_cast<std::int64_t>(std::ceil((perTick - pacing.gathered) / perFrame));
        pacing.frames += frames;
        pacing.gathered += static_cast<double>(frames) * perFrame;
        // A rounding error of the division may leave the sum a hair short.
        while (pacing.gathered < perTick) {
            pacing.gathered += perFrame;
            pacing.frames += 1;
        }
    }
    pacing.gathered -= perTick;
}

} // namespace

double tickDueMs(const FramePacing& pacing) {
    return static_cast<double>(pacing.frames) * frameMs;
}

void startFramePacing(FramePacing& pacing, std::uint32_t nowMs) {
    pacing.originMs = nowMs;
    pacing.frames = 0;
    pacing.gathered = 0.0;
}

void paceTick(Player& player) {
    Host& host = *player.host;
    PlaybackSession& session = player.session;
    if (player.midiOut.exporting) {
        host.yield(std::nullopt);
        return;
    }
    const std::uint32_t tickStart = host.clockMs();
    if (player.displayShown) {
        std::string time = elapsedTimeText(tickStart - session.startTimeMs);
        if (time != player.display.song.time) {
            player.display.song.time = std::move(time);
        }
    }
    FramePacing& pacing = session.pacing;
    if (static_cast<double>(tickStart - pacing.originMs) > tickDueMs(pacing) + lateLimitMs) {
        startFramePacing(pacing, tickStart);
    }
    const FramePacing before = pacing;
    int tempo = session.tempo;
    gatherTick(pacing, tempo);
    // The tick ends at the first whole-millisecond reading at or after the frame it is due in;
    // the host may sleep until then. A tempo changed meanwhile counts this tick's frames anew.
    for (;;) {
        const double due = tickDueMs(pacing);
        host.yield(pacing.originMs + static_cast<std::uint32_t>(std::ceil(due - 1e-9)));
        const std::uint32_t now = host.clockMs();
        if (session.tempo != tempo) {
            tempo = session.tempo;
            pacing = before;
            gatherTick(pacing, tempo);
        }
        if (static_cast<double>(now - pacing.originMs) >= tickDueMs(pacing) - 1e-9 ||
            session.stopRequested) {
            return;
        }
    }
}

namespace {

// An export of a song that never ends (a loop that does not count, corrupt data) stops here; its
// file is finished as at any other end. Playing in real time has no such limit.
void stopRunawayExport(Player& player, std::string text) {
    player.session.stopRequested = true;
    MessageBox box;
    box.text = std::move(text);
    box.icon = MessageIcon::Warning;
    player.host->showMessage(box);
}

// Ticks [0, end) that start a beat.
std::int32_t beatStartsBefore(std::int32_t end) {
    return end <= 0 ? 0 : (end - 1) / ticksPerBeat + 1;
}

// Passes over the ticks in which nothing happens, as if each had been stepped: no byte, tempo or
// loop changes in them, so what they leave is their count on the tick and event clock (and the
// clock messages, when `clocked`; the beats are the caller's). The tick cap stops the export in
// the same tick.
[[gnu::always_inline]] inline void skipIdleTicks(Player& player, Engine& engine, bool clocked) {
    PlaybackSession& session = player.session;
    const std::int32_t most = player.exportTickLimit - session.tick - 1;
    if (most <= 0) {
        return;
    }
    const std::int32_t skipped = engine.skipIdleTicks(player, most);
    if (skipped <= 0) {
        return;
    }
    const std::int32_t from = session.tick;
    const std::int32_t to = from + skipped;
    if (clocked) {
        for (std::int32_t tick = from + (from & 1); tick < to; tick += 2) {
            player.midiOut.sendClock();
        }
    }
    session.tick = to;
    player.smfWriter.eventTick = to;
}

bool loopLimitReached(const PlaybackSession& session) {
    return session.loopLimit != 0 && session.loopCount >= session.loopLimit;
}

// The bytes of the track once the export ends here: what it holds, and the note-offs the end
// still owes to the notes sounding. A song may end with thousands of notes on, each a note-off
// after the last check of the limit.
std::int64_t exportTrackBytes(const Player& player) {
    return player.smfWriter.trackLength + player.midiOut.releaseBytesOwed();
}

// An export that reached its cap on ticks or bytes stops, with the cap named.
[[gnu::noinline]] void stopAtExportLimit(Player& player) {
    if (player.session.tick >= player.exportTickLimit) {
        stopRunawayExport(player, "The song did not end within " +
                                      std::to_string(player.exportTickLimit) +
                                      " ticks; the export stopped there.");
    } else {
        stopRunawayExport(player, "The song's MIDI file reached " +
                                      std::to_string(exportTrackBytes(player)) +
                                      " bytes; the export stopped there.");
    }
}

// A track that played bytes the file does not have would run on in zeros: the song stops after
// that tick (and fails at its end).
[[gnu::always_inline]] inline void stopAtReadPastEnd(Player& player) {
    if (player.rom.firstReadPastEnd >= 0) {
        player.session.stopRequested = true;
    }
}

// The end of an export's tick: the caps on ticks and bytes. The bytes are checked once a tick:
// one tick adds tens of MB at most (15 tracks of 100,000 commands), far below the 1 GiB left to
// the 2 GiB the track length can count.
[[gnu::always_inline]] inline void checkExportLimits(Player& player) {
    if (player.session.tick >= player.exportTickLimit ||
        exportTrackBytes(player) >= player.exportByteLimit) {
        stopAtExportLimit(player);
    }
}

// The ticks of an export nobody watches: what showTickStart, paceTick and the song display do
// for such a tick is its clock message, its beat and one yield, and only the ticks in which
// something happens are stepped.
void runHeadlessExportTicks(Player& player, Engine& engine) {
    PlaybackSession& session = player.session;
    Host& host = *player.host;
    // An export neither opens nor closes the device: whether it takes the clock messages is
    // known from the start.
    const bool clocked = player.midiOut.device != nullptr && player.midiOut.deviceOpen;
    const std::int32_t firstTick = session.tick;
    do {
        if (clocked && session.tick % 2 == 0) {
            player.midiOut.sendClock();
        }
        host.yield(std::nullopt);
        engine.stepTracks(player);
        ++session.tick;
        player.smfWriter.eventTick = session.tick;
        checkExportLimits(player);
        stopAtReadPastEnd(player);
        if (!session.stopRequested && !loopLimitReached(session)) {
            skipIdleTicks(player, engine, clocked);
        }
    } while (!loopLimitReached(session) && !session.stopRequested);
    // Nothing reads the beat while the ticks run: the beats started in them are counted once.
    session.beat += beatStartsBefore(session.tick) - beatStartsBefore(firstTick);
}

} // namespace

void runTickLoop(Player& player, Engine& engine) {
    PlaybackSession& session = player.session;
    if (player.midiOut.exporting && !player.displayShown) {
        runHeadlessExportTicks(player, engine);
        return;
    }
    TickSound* sound = player.midiOut.exporting ? nullptr : player.tickSound;
    bool silenced = false;
    do {
        showTickStart(player);
        paceTick(player);
        // A stop raised while the tick waited is a command's, to be heard at once; one the tracks
        // raise is the song's own end, which plays out.
        if (sound != nullptr && !silenced && session.stopRequested) {
            sound->silence(player);
            silenced = true;
        }
        engine.stepTracks(player);
        if (sound != nullptr && !silenced) {
            sound->afterTick(player);
        }
        showSongNumber(player, player.display.song.loop, session.loopCount);
        showSongNumber(player, player.display.song.spd, session.tempo);
        ++session.tick;
        player.smfWriter.eventTick = session.tick;
        // The display sees every tick, also in an export.
        if (player.midiOut.exporting) {
            checkExportLimits(player);
        }
        stopAtReadPastEnd(player);
    } while (!loopLimitReached(session) && !session.stopRequested);
}

namespace {

// A track that plays bytes the file does not have runs on in zeros: the song stops after that
// tick and fails, played or exported; an export's file is not kept.
void refuseTruncatedSong(Player& player) {
    if (player.rom.firstReadPastEnd < 0 || !player.session.failure.empty()) {
        return;
    }
    failSession(player, readPastEndFailure(player.rom.firstReadPastEnd));
}

} // namespace

SessionEnd runSession(Player& player, Engine& engine) {
    const SongRequest& request = player.request;
    player.rom.path = request.romPath;
    player.session.loopLimit = static_cast<std::uint8_t>(request.loopLimit);
    player.midiOut.exporting = request.mode == SessionMode::Export;
    player.session.failure.clear();
    TickSound* sound = player.midiOut.exporting ? nullptr : player.tickSound;
    try {
        if (engine.setUpSong(player) == SongStart::Playable) {
            player.session.startTimeMs = player.host->clockMs();
            startFramePacing(player.session.pacing, player.session.startTimeMs);
            player.midiOut.sendStart();
            // Only the tracks' own reads count: a set-up reads whole tables that may end with
            // the file.
            player.rom.firstReadPastEnd = -1;
            if (sound != nullptr) {
                sound->startSong(player);
            }
            runTickLoop(player, engine);
            refuseTruncatedSong(player);
        }
    } catch (const std::exception& error) {
        // Nothing may leave a session without its clean-up.
        if (sound != nullptr) {
            sound->silence(player);
        }
        failSession(player, std::string("The song stopped: ") + error.what());
    }
    if (sound != nullptr) {
        sound->endSong(player);
    }
    cleanUpSession(player);
    return endSession(player);
}

} // namespace vemmo

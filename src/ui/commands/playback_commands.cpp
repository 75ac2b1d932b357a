// The start of every song goes through startSong, so Play, the restart timer and the navigation
// commands share one set of checks, one title and one status file write.
#include "ui/commands/playback_commands.h"

#include "session/session_loop.h"
#include "ui/commands/console_playback.h"
#include "ui/commands/export_dialog.h"
#include "ui/commands/game_instruments.h"
#include "ui/commands/navigation_commands.h"
#include "ui/commands/song_export.h"
#include "ui/commands/status_file.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/selectors.h"
#include "ui/model/song_lists.h"
#include "util/number_text.h"

#include <cmath>

namespace vemmo {

namespace {

constexpr std::int32_t lastSongNumber = 65535;

void showInformation(Program& program, const std::string& text, const std::string& title) {
    MessageBox box;
    box.text = text;
    box.title = title;
    box.icon = MessageIcon::Information;
    program.host->showMessage(box);
}

void showNoRomMessage(Program& program) {
    showInformation(program, "Please Load A ROM!", "No ROM Loaded");
}

// The song lists and the commands index their tables by song number, so a number outside them
// never reaches a session.
bool refuseSongNumber(Program& program, std::int32_t songNumber) {
    // Both ends belong to the range: 0 and 65535 pass, -1 and 65536 are refused. True means the
    // message has been shown and the caller must return.
    if (songNumber >= 0 && songNumber <= lastSongNumber) {
        return false;
    }
    showInformation(program,
                    "The song number must be from 0 to 65535 (&H0 to &HFFFF); " +
                        program.window.tstart + " is outside that range.",
                    "Invalid Song Number");
    return true;
}

bool refuseLoopLimit(Program& program) {
    // This asks loopLimitValue whether the text converts at all, so 0 passes here; the export adds
    // its own test for a limit of at least 1.
    if (loopLimitValue(program.window)) {
        return false;
    }
    showInformation(program,
                    "The loop limit must be a whole number from 0 to 255 (0 for no limit); " +
                        program.window.tLoops + " is not.",
                    "Invalid Loop Limit");
    return true;
}

const std::string& songTitle(const Program& program, std::int32_t songNumber) {
    // The function returns a reference, so a number without a title needs an empty string that
    // outlives the call. For a known number the reference points into songTitles and holds only
    // until that list changes.
    static const std::string none;
    const auto& titles = program.songList.songTitles;
    if (songNumber < 0 || songNumber >= static_cast<std::int32_t>(titles.size())) {
        return none;
    }
    return titles[songNumber];
}

void showSilenceNoticeOnce(Program& program) {
    std::string& notice = program.window.silenceNotice;
    if (notice.empty()) {
        return;
    }
    MessageBox box;
    box.text = std::move(notice);
    box.icon = MessageIcon::Warning;
    // A moved-from string has no guaranteed content, so it is emptied explicitly. This happens
    // before the box opens, which leaves nothing for a later start to show.
    notice.clear();
    program.host->showMessage(box);
}

void disableLoadButtons(WindowState& window) {
    window.enabled.command10 = false;
    window.enabled.command5Load = false;
}

void enableStopControls(WindowState& window) {
    window.enabled.command3Stop = true;
    window.enabled.mStop = true;
}

// Second half of Export, run at once from idle or from Timer1 after the playing song ended. The
// file and the session are the shared export's; this adds what the window shows.
void runExport(Program& program) {
    WindowState& window = program.window;
    const std::int32_t songNumber = currentSongNumber(window);
    // The limit is checked again because an export that waited for Timer1 runs later than
    // exportSong's own check, and the field may have changed since then.
    if (refuseLoopLimit(program)) {
        return;
    }
    // The controls and title are copied before anything below changes them; the copies are put
    // back only when no session ran.
    const EnabledControls controlsBefore = window.enabled;
    const std::string titleBefore = program.display.song.title;
    selectSongInLists(program, songNumber);
    disableLoadButtons(window);
    enableStopControls(window);
    const std::string caption = songCaption(program, "Exporting Song ", songNumber);
    program.display.song.title = caption;
    writeNowPlayingStatus(program, songNumber);
    clearSongDisplay(program.display);

    ExportRequest request;
    request.romPath = window.tFile;
    request.songTableOffset = readLeadingInteger(window.ttable);
    request.songNumber = songNumber;
    // The optional holds a value here, because refuseLoopLimit returned false above.
    request.loopLimit = *loopLimitValue(window);
    request.outputPath = window.tmidi;
    request.trackName = songTrackName(window.gameName, songTitle(program, songNumber));
    request.engine = currentCatalogEntry(program).engine;
    {
        // The window's success message names the file; the command line's stays as it is.
        ExportReportHost reporting(program, request.outputPath);
        exportSongFile(program, request);
    }
    // Every session ends with "Stopped": the caption still standing means the file could not be
    // created and no session ran to restore the controls.
    if (program.display.song.title == caption) {
        window.enabled = controlsBefore;
        program.display.song.title = titleBefore;
    }
}

} // namespace

// tFile serves both as path and as message line, so a prompt is recognised by comparing text. A
// new prompt written into that field must be added here, or it would be taken for a ROM path.
bool noRomLoaded(const WindowState& window) {
    return window.tFile.empty() || window.tFile == startupRomPrompt ||
           window.tFile == failedLoadRomPrompt;
}

// Reading and writing back changes only the notation: "26" becomes "&H1A", and "&H1A" reads as 26
// again, so repeated calls are harmless to the value.
void normaliseSongNumber(WindowState& window) {
    setSongNumber(window, readLeadingInteger(window.tstart));
}

std::int32_t currentSongNumber(const WindowState& window) {
    return readLeadingInteger(window.tstart);
}

void setSongNumber(WindowState& window, std::int32_t songNumber) {
    window.tstart = hexFieldText(songNumber);
}

std::optional<int> loopLimitValue(const WindowState& window) {
    const double value = readLeadingNumber(window.tLoops);
    // The range test is negated so that a NaN, which fails every comparison, is rejected too.
    // "255" gives 255, "256" fails the range and "2.5" differs from its floor of 2; the last two
    // give nothing.
    if (!(value >= 0 && value <= 255) || value != std::floor(value)) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The number appears without the "&H" of the input field: action "Playing Song " and number 26
// give "Playing Song 1A" on the first line. runExport also compares this text with the title
// later, so it must build it once and keep it.
std::string songCaption(const Program& program, const std::string& action,
                        std::int32_t songNumber) {
    return action + hexText(songNumber) + "\n" + program.window.gameName + " - " +
           songTitle(program, songNumber);
}

void clearSongDisplay(SessionDisplay& display) {
    for (TrackDisplayRow& row : display.rows) {
        // The track number is copied out first because clearTexts empties that cell as well; it is
        // put back once the row is blank.
        std::string number = row.text(TrackCell::Trk);
        row.clearTexts();
        row.lit = {};
        row.setText(TrackCell::Trk, std::move(number));
    }
    display.song.specialEvent.clear();
}

// Both playing and exporting start from this request, so an option added here reaches both, while
// one added in windowSongRequest reaches only the songs the window plays.
SongRequest songRequestWithOptions(const Program& program) {
    SongRequest request;
    request.instrumentMapPath = program.instrumentMap.instrumentMapPath;
    request.ignoreInstrumentMap = program.window.cIMAP;
    request.gbMode = program.window.cGBMode;
    request.showSongLayout = program.window.showChannelPositions;
    request.statusFolder = statusFolder(program);
    return request;
}

SongRequest windowSongRequest(const Program& program, SessionMode mode) {
    const WindowState& window = program.window;
    SongRequest request = songRequestWithOptions(program);
    request.romPath = window.tFile;
    request.songTableOffset = roundHalfEven(readLeadingNumber(window.ttable));
    request.songNumber = currentSongNumber(window);
    // startSong has already refused an unusable limit; for any other caller the fallback is 0,
    // which means no limit.
    request.loopLimit = loopLimitValue(window).value_or(0);
    request.mode = mode;
    return request;
}

void runEngineSession(Program& program) {
    const EngineKind* kind = engineByKeyword(currentCatalogEntry(program).engine);
    if (kind == nullptr) {
        return;
    }
    // The session is handed the program and not a request, so the request must be stored there,
    // and completed with the game's instruments, before the session starts. The call returns only
    // when the song has ended.
    program.request = windowSongRequest(program, SessionMode::Play);
    applyGameInstruments(program, program.request);
    // The session has shown whatever went wrong; the command has nothing to add.
    finishSessionCommand(program, runSessionWithSound(program, program.engines.engine(*kind)));
}

// Played songs and exports both end here, so the controls that startSong, runExport and
// exportSongFile switched off come back in one place.
void finishSessionCommand(Program& program, const SessionEnd& end) {
    WindowState& window = program.window;
    window.enabled.tLoops = true;
    if (end.endedByItself && window.cAuto) {
        // The advance only chooses the song and arms Timer1. Starting it here would nest the new
        // session inside the command of the one that just ended.
        advanceAutomatically(program);
    }
    window.enabled.command10 = true;
    window.enabled.command5Load = true;
    window.enabled.command3Stop = false;
    window.enabled.mStop = false;
    // Quitting comes last, after the session has returned and the window's state is settled.
    if (program.session.quitRequested) {
        program.host->quitProgram();
    }
}

void play(Program& program) {
    // This flag is all that sets Play apart from a restart: onTimer1 calls startSong directly and
    // leaves the flag as it finds it.
    program.session.manualStop = true;
    startSong(program);
}

// Control passes through here twice when a song is interrupted. The first call checks and selects
// the new song, then arms Timer1 and returns; the second, from the timer, finds the player idle
// and runs the session.
void startSong(Program& program) {
    WindowState& window = program.window;
    PlaybackSession& session = program.session;
    if (noRomLoaded(window)) {
        showNoRomMessage(program);
        return;
    }
    normaliseSongNumber(window);
    const std::int32_t songNumber = currentSongNumber(window);
    if (refuseSongNumber(program, songNumber) || refuseLoopLimit(program)) {
        return;
    }
    selectSongInLists(program, songNumber);
    disableLoadButtons(window);
    // The playing song's session is still running further up the call stack, so it can only be
    // asked to end. If it has not ended when the timer fires, this branch arms the timer again.
    if (session.playing) {
        window.Timer1 = true;
        session.stopRequested = true;
        return;
    }
    // A start from idle replaces any restart still waiting; left armed, the timer would fire
    // during this song and interrupt it.
    window.Timer1 = false;
    showSilenceNoticeOnce(program);
    enableStopControls(window);
    program.display.song.title = songCaption(program, "Playing Song ", songNumber);
    writeNowPlayingStatus(program, songNumber);
    clearSongDisplay(program.display);
    // The limit was copied from this field for the request or is about to be, so it is locked
    // until finishSessionCommand opens it again.
    window.enabled.tLoops = false;
    runEngineSession(program);
}

// Nothing ends inside this call: it only sets flags, and the running session winds down after it
// has seen stopRequested.
void stop(Program& program) {
    program.session.manualStop = true;
    program.session.stopRequested = true;
}

void exportSong(Program& program) {
    WindowState& window = program.window;
    SmfWriter& writer = program.smfWriter;
    writer.eventTick = 0;
    writer.lastEventTick = 0;
    writer.trackLength = 0;
    if (noRomLoaded(window)) {
        showNoRomMessage(program);
        return;
    }
    const std::optional<std::string> chosen =
        program.host->chooseSaveFile(exportDialog(program, currentSongNumber(window)));
    // A cancelled dialog and an empty name both leave before tmidi is touched, so the previous
    // export path stays.
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::optional<std::string> path = completeExportPath(program, *chosen);
    if (!path) {
        return;
    }
    // The path travels through the window's state because runExport may run later, from Timer1,
    // when this function's locals are gone.
    window.tmidi = *path;
    // Playing accepts 0 as endless, but an endless song would never complete a file. "0.5" stops
    // here, while "2.5" passes and is refused by refuseLoopLimit below.
    if (readLeadingNumber(window.tLoops) < 1) {
        showInformation(program, "A loop limit MUST be set when exporting to .MID!",
                        "No Loop Limit Set");
        return;
    }
    normaliseSongNumber(window);
    if (refuseSongNumber(program, currentSongNumber(window)) || refuseLoopLimit(program)) {
        return;
    }
    if (program.session.playing) {
        // The playing song must not run on inside the export's session: it is stopped like a
        // song that Play interrupts, and the export follows once it has cleaned up.
        program.session.manualStop = true;
        program.session.stopRequested = true;
        window.exportPending = true;
        window.Timer1 = true;
        return;
    }
    runExport(program);
}

void onTimer1(Program& program) {
    WindowState& window = program.window;
    // Disarming comes first because the calls below may arm the timer again, and clearing it
    // afterwards would lose that request.
    window.Timer1 = false;
    if (!window.exportPending) {
        startSong(program);
        return;
    }
    // The export has no retry of its own, unlike startSong, so the handler waits another interval
    // until the interrupted song has cleaned up.
    if (program.session.playing) {
        window.Timer1 = true;
        return;
    }
    // The mark is cleared before the export runs: its end may arm Timer1 for the next song, and a
    // mark still set would turn that start into a second export.
    window.exportPending = false;
    runExport(program);
}

void runRestartTimer(Program& program) {
    Host& host = *program.host;
    // One pass may play a whole song, whose automatic advance arms the timer again, so the loop
    // goes on until a song ends without a successor.
    while (program.window.Timer1 && !program.session.quitRequested) {
        const std::uint32_t deadline = host.clockMs() + timer1IntervalMs;
        // The signed difference survives the wrap of the 32-bit clock. From 0xFFFFFFF0 the
        // deadline is 4; at 0xFFFFFFFA the difference is -10 and waiting goes on, at 5 it is 1 and
        // waiting ends.
        while (static_cast<std::int32_t>(host.clockMs() - deadline) < 0 &&
               !program.session.quitRequested) {
            host.yield(deadline);
        }
        // Both flags are read again because the host may have handled a quit or other events while
        // it waited.
        if (program.window.Timer1 && !program.session.quitRequested) {
            onTimer1(program);
        }
    }
}

} // namespace vemmo

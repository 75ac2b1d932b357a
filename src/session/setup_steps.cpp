// The steps of a song's set-up that both engines take: the resets at a song's start, the ROM
// opened, the song status file and the instrument map.
#include "session/setup_steps.h"

#include "session/display_texts.h"
#include "session/player.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace vemmo {

namespace {

// Shows a problem in a message box unless it is the one shown last time.
void reportOnce(Player& player, std::string& shown, const std::string& problem) {
    // The caller owns `shown` and clears it when the same work next succeeds, so a problem that
    // returns after a success is shown again. Only the text is compared: a changed wording counts
    // as a new problem.
    if (problem == shown) {
        return;
    }
    // Kept even without a host, so a problem nobody could be shown still counts as shown.
    shown = problem;
    if (player.host != nullptr) {
        MessageBox box;
        box.text = problem;
        box.icon = MessageIcon::Warning;
        player.host->showMessage(box);
    }
}

} // namespace

// Fields such as `noteChannel`, `returnPosition`, `lastExtra` and the chord arrays are left as the
// previous song had them; `chordSize` 0 alone empties the chord.
void resetTrackForSong(TrackState& track) {
    track.position = 0;
    track.waitTicks = 0;
    track.gateTicks = 0;
    track.voice = 0;
    track.chordSize = 0;
    track.sounding = false;
    track.inSubroutine = false;
    track.tied = false;
    track.notesPending = false;
    // Until the song gives a command of its own, a data byte is taken as a volume.
    track.runningStatus = 4;
    track.volume = 127;
    track.noteTicks = 128;
    track.keyShift = 0;
    track.lastVelocity = 127;
    track.waitMode = 2;
}

bool beginSongSetUp(Player& player) {
    resetInstrumentMap(player.instrumentMap);
    player.midiOut.open(-1);
    PlaybackSession& session = player.session;
    session.loopCount = 0;
    session.stopRequested = false;
    // Set before the ROM is opened: after a false return the session still counts as playing until
    // cleanUpSession clears the flag.
    session.playing = true;
    session.tick = 0;
    session.pacing = FramePacing{};
    session.loopMark.reset();
    // Emptied in place: each keeps its memory, where a fresh array is built and moved in.
    for (std::string& name : session.channelNames) {
        name.clear();
    }
    player.midiOut.forgetSoundingNotes();
    return openSessionRom(player);
}

// Shifting a 32-bit unsigned value by 32 or more is undefined; the 17 slots use bits 0 to 16.
static_assert(trackSlotCount <= 32, "a slot's bit in Player::slotsSetUp");

// `slot` is an index from trackSlot, not a track number, and serves as the MIDI channel too. The
// tenth track (index 9) lives in slot 10, so it sets bit 0x400 of `slotsSetUp` and resets channel
// 10.
void resetSlotForSong(Player& player, int slot) {
    resetTrackForSong(player.tracks[static_cast<std::size_t>(slot)]);
    player.slotsSetUp |= 1u << slot;
    player.drumChannelProgram = noDrumChannelProgram;
    if (!player.midiOut.exporting) {
        resetSongChannel(player.midiOut, slot);
    }
}

void finishSongResets(Player& player) {
    player.session.beat = 0;
    if (!player.midiOut.exporting) {
        resetDrumChannel(player.midiOut);
    }
}

void resetSongChannel(MidiOut& midi, int channel) {
    midi.setVolume(channel, 127);
    midi.pitchBend(channel, 8191);
    midi.setBendRange(channel, 2);
    midi.setPan(channel, 64);
    midi.controlChange(channel, 1, 0);
    midi.controlChange(channel, 64, 0);
}

void resetDrumChannel(MidiOut& midi) {
    midi.setVolume(drumChannel, 127);
    midi.pitchBend(drumChannel, 8191);
    midi.setBendRange(drumChannel, 2);
    midi.controlChange(drumChannel, 1, 0);
}

bool openSessionRom(Player& player) {
    std::string error;
    if (openRom(player.rom, error)) {
        return true;
    }
    failSession(player, "The ROM could not be read: " + error);
    return false;
}

// endSession and finishExportFile recognise a failure by this text not being empty, so `text` must
// say something. It is kept with or without a host, and a later failure replaces an earlier one.
void failSession(Player& player, std::string text) {
    player.session.failure = std::move(text);
    if (player.host != nullptr) {
        MessageBox box;
        box.text = player.session.failure;
        box.icon = MessageIcon::Critical;
        player.host->showMessage(box);
    }
}

// The offset is clamped before it is narrowed to 32 bits: 0x80000000 is reported as 0x7FFFFFFF
// instead of turning negative.
std::string readPastEndFailure(std::int64_t offset) {
    return "the song reads past the end of the ROM at " +
           hexFieldText(static_cast<std::int32_t>(std::min<std::int64_t>(offset, INT32_MAX))) +
           "; the image may be truncated";
}

bool failsPastRomEnd(Player& player, std::int64_t offset, std::int64_t length) {
    const std::int64_t past = firstOffsetPastEnd(player.rom, offset, length);
    // A negative result means that no byte of the range is missing.
    if (past < 0) {
        return false;
    }
    failSession(player, readPastEndFailure(past));
    return true;
}

// Two tracks, priority 5, a header at 0x2000 and a voice table at 0x3000 give "2|5|2000|3000" and
// a line end. The byte-sized fields go through std::to_string, which writes them as numbers, not
// characters.
std::string songStatusLine(const SongHeader& header) {
    return std::to_string(header.trackCount) + "|" + std::to_string(header.priority) + "|" +
           hexText(header.headerOffset) + "|" + hexText(header.voiceTableOffset) + "\r\n";
}

void writeSongStatusFile(Player& player) {
    if (!player.songStatusFileWritten) {
        return;
    }
    std::string error;
    if (writeStatusFile(player.request.statusFolder + "vemmo.xtt",
                        songStatusLine(player.songHeader), error)) {
        player.session.shownStatusFileProblem.clear();
        return;
    }
    reportOnce(player, player.session.shownStatusFileProblem,
               "The status file could not be written: " + error);
}

// This and putTables must cover the same fields, and all that reading a map can change: when
// loadInstrumentMap reuses a remembered result, nothing else is restored. Of the envelopes only
// the first entry's first two values are taken.
InstrumentMapTables tablesOf(const InstrumentMap& map) {
    InstrumentMapTables tables;
    tables.voiceTable = map.voiceTable;
    tables.drumKeyMap = map.drumKeyMap;
    tables.drumProgramMap = map.drumProgramMap;
    tables.noiseKeyMap = map.noiseKeyMap;
    tables.noiseProgramMap = map.noiseProgramMap;
    tables.pitchEnvelopeSetting = map.pitchEnvelopeSetting[0];
    tables.pitchEnvelopeStart = {map.pitchEnvelopes[0][0], map.pitchEnvelopes[0][1]};
    tables.volumeEnvelopeStart = {map.volumeEnvelopes[0][0], map.volumeEnvelopes[0][1]};
    return tables;
}

void putTables(const InstrumentMapTables& tables, InstrumentMap& map) {
    map.voiceTable = tables.voiceTable;
    map.drumKeyMap = tables.drumKeyMap;
    map.drumProgramMap = tables.drumProgramMap;
    map.noiseKeyMap = tables.noiseKeyMap;
    map.noiseProgramMap = tables.noiseProgramMap;
    map.pitchEnvelopeSetting[0] = tables.pitchEnvelopeSetting;
    for (std::size_t i = 0; i < 2; ++i) {
        map.pitchEnvelopes[0][i] = tables.pitchEnvelopeStart[i];
        map.volumeEnvelopes[0][i] = tables.volumeEnvelopeStart[i];
    }
}

bool tablesMatch(const InstrumentMapTables& tables, const InstrumentMap& map) {
    return tablesOf(map) == tables;
}

namespace {

// About what comparing and copying the tables costs, in lines of a map read.
constexpr std::size_t memoizedMapLines = 16;

} // namespace

void loadInstrumentMap(Player& player) {
    InstrumentMap& map = player.instrumentMap;
    // Set before the early return, so the path is up to date even when the map is not read.
    map.instrumentMapPath = player.request.instrumentMapPath;
    // The game's own instruments need no map: its voices are the SoundFont's presets.
    if (player.request.ignoreInstrumentMap || map.instrumentMapPath.empty() ||
        player.request.instruments == Instruments::Game) {
        return;
    }
    const std::shared_ptr<const InstrumentMapText>& text = player.instrumentMapText;
    InstrumentMapMemo& memo = player.instrumentMapMemo;
    std::optional<std::string> problem;
    if (text != nullptr && text->path == map.instrumentMapPath) {
        // A map of a few lines is read again faster than its tables are compared.
        const bool worthKeeping = text->lines && text->lines->size() > memoizedMapLines;
        // A map of 16 lines is read each time, one of 17 is remembered. Text without lines also
        // comes this way, leaving readInstrumentMap to deal with it.
        if (!worthKeeping) {
            memo.text = nullptr;
            problem = readInstrumentMap(map, *text);
        } else if (memo.text == text && tablesMatch(memo.before, map)) {
            // A read changes the tables it finds, so its result is reused only for the same text
            // applied to the same starting tables. The problem comes back with them, so a faulty
            // map is reported as if it had been read.
            putTables(memo.after, map);
            problem = memo.problem;
        } else {
            // Cleared first and set last: should the read be left by an exception, the half-filled
            // memo can't match, since a match needs a text that is not null.
            memo.text = nullptr;
            memo.before = tablesOf(map);
            problem = readInstrumentMap(map, *text);
            memo.after = tablesOf(map);
            memo.problem = problem;
            memo.text = text;
        }
    } else {
        // No loaded text belongs to this path, so the map is read by its path and the memo is
        // dropped.
        memo.text = nullptr;
        problem = readInstrumentMap(map);
    }
    if (problem) {
        reportOnce(player, player.session.shownMapProblem, *problem);
    } else {
        player.session.shownMapProblem.clear();
    }
}

bool songLayoutWanted(const Player& player) {
    return player.request.showSongLayout && player.host != nullptr;
}

// Call it once the song header holds its entry and header offsets; the parts, their count, the
// priority and the voice table are still the engine's to fill in.
SongLayout songLayoutStart(const Player& player) {
    SongLayout layout;
    layout.songNumber = player.request.songNumber;
    layout.songTableOffset = player.request.songTableOffset;
    layout.songEntryOffset = player.songHeader.songEntryOffset;
    layout.headerOffset = player.songHeader.headerOffset;
    return layout;
}

void showSongLayout(Player& player, const SongLayout& layout) {
    // Checked here again, so the host is never reached through a null pointer whatever the caller
    // did.
    if (songLayoutWanted(player)) {
        player.host->showSongLayout(layout);
    }
}

} // namespace vemmo

// The song set-up runs once at the start of every playback or export session, always from
// scratch: nothing of the previous song survives in the voice table, the length table or the
// slots of the new song's tracks.
#include "gba/song_setup.h"

#include "gba/voice_mapping.h"
#include "program.h"
#include "util/number_text.h"
#include "util/text_file.h"

namespace vemmo {

namespace {

// Shows a problem in a message box unless it is the one shown last time.
void reportOnce(Program& program, std::string& shown, const std::string& problem) {
    if (problem == shown) {
        return;
    }
    shown = problem;
    if (program.host != nullptr) {
        MessageBox box;
        box.text = problem;
        box.icon = MessageIcon::Warning;
        program.host->showMessage(box);
    }
}

} // namespace

void fillLengthTable(LengthTable& lengths) {
    static constexpr float longLengths[24] = {28, 30, 32, 36, 40, 42, 44, 48, 52, 54, 56, 60,
                                              64, 66, 68, 72, 76, 78, 80, 84, 88, 90, 92, 96};
    for (int i = 0; i <= 24; ++i) {
        lengths[static_cast<std::size_t>(i)] = static_cast<float>(i);
    }
    for (int i = 25; i <= 48; ++i) {
        lengths[static_cast<std::size_t>(i)] = longLengths[i - 25];
    }
}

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
    track.runningStatus = 4;
    track.volume = 127;
    track.noteTicks = 128;
    track.keyShift = 0;
    track.lastVelocity = 127;
    track.waitMode = 2;
}

bool beginSongSetUp(Program& program) {
    resetInstrumentMap(program.instrumentMap);
    program.midiOut.open(-1);
    PlaybackSession& session = program.session;
    session.loopCount = 0;
    session.stopRequested = false;
    session.playing = true;
    session.tick = 0;
    return openSessionRom(program);
}

void resetSlotForSong(Program& program, int slot) {
    resetTrackForSong(program.tracks[static_cast<std::size_t>(slot)]);
    program.drumChannelProgram = noDrumChannelProgram;
    if (!program.midiOut.exporting) {
        resetSongChannel(program.midiOut, slot);
    }
}

void finishSongResets(Program& program) {
    program.session.beat = 0;
    if (!program.midiOut.exporting) {
        resetDrumChannel(program.midiOut);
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

double songTableValue(const Program& program) {
    return readLeadingNumber(program.window.ttable);
}

double songNumberValue(const Program& program) {
    return readLeadingNumber(program.window.tstart);
}

bool openSessionRom(Program& program) {
    std::string error;
    if (openRom(program.rom, error)) {
        return true;
    }
    program.session.failure = "The ROM could not be read: " + error;
    if (program.host != nullptr) {
        MessageBox box;
        box.text = program.session.failure;
        box.icon = MessageIcon::Critical;
        program.host->showMessage(box);
    }
    return false;
}

std::string songStatusLine(const SongHeader& header) {
    return std::to_string(header.trackCount) + "|" + std::to_string(header.priority) + "|" +
           hexText(header.headerOffset) + "|" + hexText(header.voiceTableOffset) + "\r\n";
}

void writeSongStatusFile(Program& program) {
    if (!program.songStatusFileWritten) {
        return;
    }
    std::string error;
    if (writeWholeFile(baseFolder(program) + "vemmo.xtt", songStatusLine(program.songHeader),
                       error)) {
        program.session.shownStatusFileProblem.clear();
        return;
    }
    reportOnce(program, program.session.shownStatusFileProblem,
               "The status file could not be written: " + error);
}

void loadInstrumentMap(Program& program) {
    InstrumentMap& map = program.instrumentMap;
    if (program.window.cIMAP || map.instrumentMapPath.empty()) {
        return;
    }
    const InstrumentMapText* text = program.instrumentMapText.get();
    const std::optional<std::string> problem =
        text != nullptr && text->path == map.instrumentMapPath ? readInstrumentMap(map, *text)
                                                               : readInstrumentMap(map);
    if (problem) {
        reportOnce(program, program.session.shownMapProblem, *problem);
    } else {
        program.session.shownMapProblem.clear();
    }
}

void applyVoiceKinds(Program& program) {
    const std::int32_t table = program.songHeader.voiceTableOffset;
    for (int v = 0; v < 128; ++v) {
        const int type = readByte(program.rom, static_cast<std::int64_t>(table) + 12 * v);
        std::uint8_t& kind = program.instrumentMap.voiceTable[static_cast<std::size_t>(v)].program;
        if (type == 0x80) {
            kind = drumKitProgram;
        } else if ((type & 7) == 4) {
            kind = noiseProgram;
        } else if ((type & 3) == 1) {
            kind = squareWave1Program;
        } else if ((type & 3) == 2) {
            kind = squareWave2Program;
        } else if ((type & 3) == 3) {
            kind = waveProgram;
        }
    }
}

SongStart setUpGbaSong(Program& program) {
    SongHeader& header = program.songHeader;
    SongDisplay& display = program.window.song;
    PlaybackSession& session = program.session;
    RomImage& rom = program.rom;

    header.songEntryOffset =
        roundHalfEven(songTableValue(program) + 8.0 * songNumberValue(program));
    display.def = hexText(header.songEntryOffset);
    fillLengthTable(program.lengths);
    if (!beginSongSetUp(program)) {
        return SongStart::Failed;
    }

    header.priority = readByte(rom, static_cast<std::int64_t>(header.songEntryOffset) + 4);
    display.priority = std::to_string(header.priority);
    header.headerOffset = readGbaPointer(rom, header.songEntryOffset);
    if (header.headerOffset == noPointer) {
        return SongStart::NotPlayable;
    }
    display.loc = hexText(header.headerOffset);
    header.trackCount = readByte(rom, header.headerOffset);
    if (header.trackCount == 0) {
        return SongStart::NotPlayable;
    }

    const int tracks = playedTrackCount(header);
    for (int i = 0; i < tracks; ++i) {
        resetSlotForSong(program, trackSlot(i));
    }
    finishSongResets(program);
    header.voiceTableOffset = readGbaPointer(rom, header.headerOffset + 4);
    display.inst = hexText(header.voiceTableOffset);
    writeSongStatusFile(program);
    loadInstrumentMap(program);
    applyVoiceKinds(program);
    for (int i = 0; i < tracks; ++i) {
        program.tracks[static_cast<std::size_t>(trackSlot(i))].position =
            readGbaPointer(rom, header.headerOffset + 8 + 4 * i);
    }
    session.tempo = 70;
    return SongStart::Playable;
}

} // namespace vemmo

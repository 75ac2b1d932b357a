// Voice kinds come from `program` of the voice entry and are evaluated afresh at every use, so a
// voice change takes effect at the track's next note.
#include "gba/voice_mapping.h"

#include "gba/song_setup.h"
#include "session/display_cells.h"
#include "session/player.h"
#include "util/number_text.h"

#include <algorithm>

namespace vemmo {

namespace {

constexpr int midiDataLimit = 127;

constexpr bool isGenerator(int program) {
    return program >= squareWave1Program;
}

} // namespace

const char* voiceKindText(int program) {
    switch (program) {
    case noiseProgram:
        return "NOI";
    case squareWave1Program:
        return "SQ1";
    case squareWave2Program:
        return "SQ2";
    case waveProgram:
        return "TRI";
    default:
        return "DIR";
    }
}

int volumeValue(int volume, int program) {
    const int value = isGenerator(program) ? roundHalfEven(volume * 1.5) : volume;
    return std::min(value, midiDataLimit);
}

void changeVoice(Player& player, int slot) {
    const TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    MidiOut& midi = player.midiOut;
    const int kind = voiceEntryOf(player.instrumentMap, track.voice).program;
    // A voice whose record the file does not have whole plays what zeros make of it (its kind
    // was read as 0 at the set-up): the song reads past the end of a cut image.
    if (const std::int64_t table = player.songHeader.voiceTableOffset; table >= 0) {
        const std::int64_t past = firstOffsetPastEnd(
            player.rom, table + voiceRecordSize * (track.voice & 0x7F), voiceRecordSize);
        if (past >= 0) {
            noteReadPastEnd(player.rom, past);
        }
    }

    showDecimalCell(player, slot, TrackCell::Voic, track.voice);
    if (playsGameInstruments(player)) {
        // Bank select before every program change: a player that joins midway, or a track whose
        // channel another song used, still finds the right table. Voices above 127 play the entry
        // of their low 7 bits, as the engine reads them.
        midi.controlChange(slot, 0, std::min(player.request.instrumentBank, midiDataLimit));
        midi.controlChange(slot, 32, 0);
        midi.programChange(slot, track.voice & 0x7F);
    } else if (kind < drumKitProgram) {
        if (player.request.gbMode) {
            midi.controlChange(slot, 32, 6);
            midi.programChange(slot, 80);
        } else {
            midi.programChange(slot, kind);
        }
    } else if (kind == squareWave1Program || kind == squareWave2Program) {
        midi.controlChange(slot, 32, 6);
        midi.programChange(slot, 80);
    } else if (kind == waveProgram) {
        midi.controlChange(slot, 32, 6);
        midi.programChange(slot, 81);
    } else {
        // Drum kit, noise and the unnamed kinds select the standard kit on the drum channel.
        midi.programChange(drumChannel, 0);
    }
    showTextCell(player, slot, TrackCell::Chan, voiceKindText(kind));
}

} // namespace vemmo

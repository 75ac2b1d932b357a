// Voice kinds come from `program` of the voice entry and are evaluated afresh at every use, so a
// voice change takes effect at the track's next note.
#include "gba/voice_mapping.h"

#include "program.h"
#include "ui/model/display_cells.h"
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

void changeVoice(Program& program, int slot) {
    const TrackState& track = program.tracks[static_cast<std::size_t>(slot)];
    MidiOut& midi = program.midiOut;
    const int kind = voiceEntryOf(program.instrumentMap, track.voice).program;

    showDecimalCell(program, slot, TrackCell::Voic, track.voice);
    if (kind < drumKitProgram) {
        if (program.window.cGBMode) {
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
    showTextCell(program, slot, TrackCell::Chan, voiceKindText(kind));
}

std::string noteNameText(int key, bool showNoteNumbers) {
    std::string text;
    appendNoteName(text, key, showNoteNumbers);
    return text;
}

void appendNoteName(std::string& text, int key, bool showNoteNumbers, bool joined) {
    if (showNoteNumbers) {
        appendDecimal(text, key, joined);
        return;
    }
    if (key >= 0 && key < 128) {
        const auto i = static_cast<std::size_t>(key);
        const std::size_t skip = joined ? 0 : 1;
        text.append(noteNameTexts.texts[i].data() + skip, noteNameTexts.lengths[i] - skip);
        return;
    }
    if (joined) {
        text += '/';
    }
    text.append(noteNames[key % 12]);
    text.append(decimalDigits(key / 12).view());
}

std::string panText(int pan) {
    return std::string(panDigits(pan).view());
}

NumberDigits panDigits(int pan) {
    NumberDigits text;
    if (pan == 64) {
        text.buffer[0] = 'C';
        text.length = 1;
        return text;
    }
    text.buffer[0] = pan < 64 ? 'L' : 'R';
    const NumberDigits offset = decimalDigits(pan < 64 ? 64 - pan : pan - 64);
    std::copy(offset.buffer.begin(),
              offset.buffer.begin() + static_cast<std::ptrdiff_t>(offset.length),
              text.buffer.begin() + 1);
    text.length = offset.length + 1;
    return text;
}

} // namespace vemmo

// Notes, envelopes and chord starts of the Game Boy Color engine.
#include "gb/gb_chord.h"

#include "gb/gb_tempo.h"
#include "gba/chord.h"
#include "gba/voice_mapping.h"
#include "program.h"
#include "ui/model/display_cells.h"
#include "util/number_text.h"

#include <string>
#include <utility>

namespace vemmo {

namespace {

struct GbChannelKind {
    const char* text;
    int voiceOffset;
};

GbChannelKind channelKind(int slot) {
    switch (slot) {
    case 0:
        return {"SQ1", 0};
    case 1:
        return {"SQ2", 0};
    case gbWaveSlot:
        return {"TRI", 32};
    case gbNoiseSlot:
        return {"NOI", 64};
    default:
        return {"???", 0};
    }
}

const VoiceEntry& currentVoice(const Program& program, int slot) {
    return voiceEntryOf(program.instrumentMap, program.tracks[slot].voice);
}

bool playsDrums(const Program& program, int slot) {
    return slot == gbNoiseSlot || currentVoice(program, slot).program >= 128;
}

// The drum map's key for a raw key, or no key when the raw key lies outside the map.
std::int16_t drumKey(const Program& program, int raw) {
    return isMidiKey(raw) ? program.instrumentMap.drumKeyMap[raw] : gbSilentKey;
}

// The raw key of pitch index `pitch` (0-11) and the key to send. The noise channel's notes
// are drums: the pitch picks one of the twelve drums of the channel's kit.
std::pair<std::int16_t, std::int16_t> noteKeys(const Program& program, int slot, int pitch) {
    const TrackState& track = program.tracks[slot];
    if (slot == gbNoiseSlot) {
        const int raw = 12 * program.gbChannels[slot].drumKit + pitch + 1;
        return {heldKey(raw), drumKey(program, raw)};
    }
    // The wave channel sounds an octave below the square channels at the same octave value.
    const int lowest = slot == gbWaveSlot ? 24 : 36;
    const VoiceEntry& voice = currentVoice(program, slot);
    const int raw =
        lowest + 12 * program.gbChannels[slot].octave + pitch + track.keyShift + voice.keyOffset;
    if (voice.program >= 128) {
        return {heldKey(raw), drumKey(program, raw)};
    }
    return {heldKey(raw), heldKey(raw)};
}

} // namespace

std::uint8_t gbEnvelopeVelocity(int slot, std::uint8_t envelope) {
    const int high = envelope >> 4;
    if (slot == gbWaveSlot) {
        // The wave channel's output level has two bits.
        static constexpr std::uint8_t levels[4] = {0, 127, 64, 32};
        return levels[high & 3];
    }
    return static_cast<std::uint8_t>(roundHalfEven(high * 127.0 / 15.0));
}

void applyGbEnvelope(Program& program, int slot, std::uint8_t envelope) {
    program.gbChannels[slot].envelope = envelope;
    program.tracks[slot].lastVelocity = gbEnvelopeVelocity(slot, envelope);
    if (slot == gbWaveSlot) {
        const int waveVoice = 32 + (envelope & 0x0F);
        if (waveVoice != program.tracks[slot].voice) {
            selectGbVoice(program, slot, waveVoice);
        }
    }
}

GbGate gbChordGate(const Program& program, int slot) {
    const std::uint8_t envelope = program.gbChannels[slot].envelope;
    const int fade = envelope & 0x07;
    const bool rising = (envelope & 0x08) != 0;
    if (slot == gbWaveSlot || fade == 0 || rising) {
        return {true, 0};
    }
    return {false, gbFadeTicks(envelope >> 4, fade, program.gbSong.tempoValue)};
}

void selectGbVoice(Program& program, int slot, int voiceNumber) {
    showDecimalCell(program, slot, TrackCell::Voic, voiceNumber);
    showTextCell(program, slot, TrackCell::Chan, channelKind(slot).text);
    if (voiceNumber > 127) {
        return;
    }
    program.tracks[slot].voice = static_cast<std::uint8_t>(voiceNumber);
    const std::uint8_t midiProgram = program.instrumentMap.voiceTable[voiceNumber].program;
    if (midiProgram < 128) {
        program.midiOut.programChange(slot, midiProgram);
    } else {
        program.midiOut.programChange(drumChannel, 0);
    }
}

void runGbNote(Program& program, int slot, std::uint8_t byte) {
    TrackState& track = program.tracks[slot];
    TrackDisplayRow& row = program.window.rows[slot];
    const int pitchNibble = byte >> 4;
    const int lengthNibble = byte & 0x0F;

    track.waitTicks = (lengthNibble + 1) * program.gbChannels[slot].speed;
    const GbGate gate = gbChordGate(program, slot);
    track.gateTicks = gate.held ? 0 : gate.ticks;

    if (track.newTick) {
        // Without a display the chord cells stay empty: there is nothing to clear.
        if (program.displayShown) {
            beginChordList(program.midiOut, track, row);
        } else {
            beginChordListKeepingTexts(program.midiOut, track);
        }
    }
    track.position += 1;
    // The lists hold 128 notes; a tick with more keeps, and shows, the first 128.
    const int i = track.chordSize;
    if (i >= chordCapacity) {
        return;
    }
    if (program.displayShown) {
        appendNoteName(row.textToWrite(TrackCell::Note), byte, program.window.cM,
                       track.chordSize > 0);
    }
    if (pitchNibble == 0) {
        track.chordRawKeys[i] = gbSilentKey;
        track.chordKeys[i] = gbSilentKey;
    } else {
        const auto [raw, key] = noteKeys(program, slot, pitchNibble - 1);
        // A note of velocity 0 sends nothing, not even its kit program.
        const bool audible = track.lastVelocity > 0;
        track.chordRawKeys[i] = audible ? raw : gbSilentKey;
        track.chordKeys[i] = audible ? key : gbSilentKey;
        track.notesPending = true;
    }
    track.chordVelocities[i] = track.lastVelocity;
    track.chordSize += 1;

    if (program.displayShown) {
        appendDecimal(row.textToWrite(TrackCell::Velocity), track.chordVelocities[i],
                      track.chordSize > 1);
        showTextCell(program, slot, TrackCell::Extra, "---");
    }
}

void startGbChord(Program& program, int slot) {
    TrackState& track = program.tracks[slot];
    const bool drums = playsDrums(program, slot);
    const VoiceEntry& voice = currentVoice(program, slot);
    ChordVoicing voicing;
    voicing.channel = drums ? drumChannel : slot;
    voicing.kitPrograms = drums ? &program.instrumentMap.drumProgramMap : nullptr;
    voicing.interval1 = voice.interval1;
    voicing.interval2 = voice.interval2;
    const GbGate gate = gbChordGate(program, slot);
    track.noteTicks = gate.held ? 0 : gate.ticks;
    startChord(program.midiOut, track, program.drumChannelProgram, voicing,
               [&track](int i) { return track.chordVelocities[static_cast<std::size_t>(i)]; });
    track.tied = gate.held;
}

} // namespace vemmo

// The chord procedures both track interpreters share: notes collected in one tick form a chord
// list, a wait starts them together, and the gate, the next chord list or an end of tie releases
// them. Keys are kept unwrapped; a key outside 0-127 is shown but never sent.
#pragma once

#include "midi/midi_out.h"
#include "session/display.h"
#include "session/track_state.h"

#include <array>
#include <cstdint>

namespace vemmo {

// A chord holds at most this many notes; further notes of the same tick are ignored.
inline constexpr int chordCapacity = 128;

constexpr bool isMidiKey(int key) {
    return key >= 0 && key <= 127;
}

// A key as the chord lists hold it: unwrapped, limited only to what the list entries can hold.
constexpr std::int16_t heldKey(int key) {
    return static_cast<std::int16_t>(key < -32768 ? -32768 : (key > 32767 ? 32767 : key));
}

// The note-offs of a chord that is not empty, its notes' then its harmony notes', written at
// `start`, the place noteRunPlace gave for them. Changes no field.
[[gnu::always_inline]] inline void putChordNoteOffs(MidiOut& midi, const TrackState& track,
                                                    std::uint8_t* start) {
    // Read once: the messages' writes cannot change the chord, but the compiler cannot tell.
    const int count = track.chordSize;
    const int channel = track.noteChannel;
    const int extras = track.extraCount;
    std::uint8_t* out = start;
    for (int j = 0; j < count; ++j) {
        const int key = track.chordKeys[static_cast<std::size_t>(j)];
        if (isMidiKey(key)) {
            midi.putNoteOff(out, channel, key);
        }
    }
    for (int j = 0; j < extras; ++j) {
        const int key = track.extraKeys[static_cast<std::size_t>(j)];
        if (isMidiKey(key)) {
            midi.putNoteOff(out, channel, key);
        }
    }
    midi.endNoteRun(channel, start, out);
}

// The same note-offs one message at a time, where no run can take them.
[[gnu::always_inline]] inline void sendChordNoteOffs(MidiOut& midi, const TrackState& track) {
    const int count = track.chordSize;
    const int channel = track.noteChannel;
    const int extras = track.extraCount;
    for (int j = 0; j < count; ++j) {
        const int key = track.chordKeys[static_cast<std::size_t>(j)];
        if (isMidiKey(key)) {
            midi.noteOff(channel, key);
        }
    }
    for (int j = 0; j < extras; ++j) {
        const int key = track.extraKeys[static_cast<std::size_t>(j)];
        if (isMidiKey(key)) {
            midi.noteOff(channel, key);
        }
    }
}

// Sends the note-offs of the chord's notes, then of its harmony notes. Changes no field.
// Inline, like the other steps of a note below: every note of an export passes through them.
[[gnu::always_inline]] inline void releaseChord(MidiOut& midi, const TrackState& track) {
    const int count = track.chordSize;
    // An empty list sends nothing, not even its harmony notes' note-offs.
    if (count == 0) {
        return;
    }
    if (std::uint8_t* const start =
            midi.noteRunPlace(track.noteChannel, count + track.extraCount)) {
        putChordNoteOffs(midi, track, start);
        return;
    }
    sendChordNoteOffs(midi, track);
}

// The one-message-at-a-time way of releaseChord, out of line.
void sendChordNoteOffsOutOfLine(MidiOut& midi, const TrackState& track);

// releaseChord, with its one-message-at-a-time way out of line, so that the run, the usual way,
// takes no more registers than it needs.
[[gnu::always_inline]] inline void releaseChordInRun(MidiOut& midi, const TrackState& track) {
    const int count = track.chordSize;
    if (count == 0) {
        return;
    }
    if (std::uint8_t* const start =
            midi.noteRunPlace(track.noteChannel, count + track.extraCount)) {
        putChordNoteOffs(midi, track, start);
        return;
    }
    sendChordNoteOffsOutOfLine(midi, track);
}

// Lights or unlights the cells that show the chord: "Note", "Velocity" and "?".
inline void lightChordCells(TrackDisplayRow& row, bool lit) {
    row.setLit(TrackCell::Note, lit);
    row.setLit(TrackCell::Velocity, lit);
    row.setLit(TrackCell::Extra, lit);
}

// The gate's release: the chord's gate has run out.
// Out of line: a gate runs out in few of the ticks that check it.
void endChordGate(MidiOut& midi, TrackState& track, TrackDisplayRow& row);

// The release of a chord that still sounds when the next list begins; out of line, as few do.
void releaseSoundingChord(MidiOut& midi, TrackState& track);

// The gate check at a tick entry: counts the sounding chord's gate down, or releases the chord
// once its gate has run out, unless it is tied or its voice holds it. Inline: it runs for every
// track at every tick. The chord's cells are lit while its gate runs, when a display is shown.
// `voiceHolds()` tells whether the voice holds the chord; asked only when the gate has run out.
// `rowOf()` gives the track's display row, asked only when the row is written.
template <typename RowOf, typename VoiceHolds>
[[gnu::always_inline]] inline void runChordGateOf(MidiOut& midi, TrackState& track, RowOf rowOf,
                                                  bool displayShown, VoiceHolds voiceHolds) {
    if (track.gateTicks > 1) {
        --track.gateTicks;
        if (displayShown) {
            lightChordCells(rowOf(), true);
        }
    } else if (track.sounding && !track.tied && !voiceHolds()) {
        // Without a display the chord's cells were never lit: only the notes end, inline in the
        // headless step, whose loop has the registers for the run.
        if (displayShown) {
            endChordGate(midi, track, rowOf());
        } else {
            track.sounding = false;
            releaseChordInRun(midi, track);
        }
    }
}

// The same with the row at hand.
template <typename VoiceHolds>
[[gnu::always_inline]] inline void runChordGate(MidiOut& midi, TrackState& track,
                                                TrackDisplayRow& row, bool displayShown,
                                                VoiceHolds voiceHolds) {
    runChordGateOf(
        midi, track, [&]() -> TrackDisplayRow& { return row; }, displayShown, voiceHolds);
}

// The first note of a tick: releases a chord that still sounds and empties the chord list.
// The cells' texts are left to the caller.
[[gnu::always_inline]] inline void beginChordListKeepingTexts(MidiOut& midi, TrackState& track) {
    if (track.sounding) {
        releaseSoundingChord(midi, track);
    }
    track.chordSize = 0;
    track.newTick = false;
}

// How the current voice sounds a chord.
struct ChordVoicing {
    int channel = 0;
    // Drum-kit program per raw key, selected on the drum channel before the note; none for voices
    // that have no kit.
    const std::array<std::uint8_t, 128>* kitPrograms = nullptr;
    int interval1 = 0;
    int interval2 = 0;
};

// Selects kit program `kitProgram` on the drum channel unless it is no program (128 or more) or
// already selected there.
inline void selectKitProgram(MidiOut& midi, int& drumChannelProgram, int kitProgram) {
    if (kitProgram < 128 && kitProgram != drumChannelProgram) {
        drumChannelProgram = kitProgram;
        midi.programChange(9, kitProgram);
    }
}

// Records and sends the harmony notes of a key at the voicing's intervals (one of them above 0).
// The intervals come by value, so that the voicing of an inlined chord start stays out of memory.
void soundHarmonyNotes(MidiOut& midi, TrackState& track, int interval1, int interval2, int key,
                       int velocity);

// Starts the chord list: ends the previous sounding of the same list, then sends every note with
// the velocity `velocityOf(i)` gives for note i, and gives the chord its gate time.
template <typename VelocityOf>
[[gnu::always_inline]] inline void startChord(MidiOut& midi, TrackState& track,
                                              int& drumChannelProgram, const ChordVoicing& voicing,
                                              VelocityOf velocityOf) {
    if (track.sounding) {
        // The list was not rebuilt in this tick: the same notes end and start again.
        track.sounding = false;
        track.gateTicks = 0;
        if (track.chordSize > 0) {
            releaseChord(midi, track);
            track.tied = false;
        }
    }
    track.extraCount = 0;
    track.noteChannel = static_cast<std::uint8_t>(voicing.channel);
    track.sounding = true;
    // Read once: the messages' writes change neither the voicing nor the list's size.
    const int count = track.chordSize;
    const int channel = track.noteChannel;
    const std::array<std::uint8_t, 128>* kitPrograms = voicing.kitPrograms;
    const bool harmony = voicing.interval1 > 0 || voicing.interval2 > 0;
    // Without kit programs or harmony notes between them, the notes go into the file as one run.
    std::uint8_t* const start =
        kitPrograms == nullptr && !harmony ? midi.noteRunPlace(channel, count) : nullptr;
    if (start != nullptr) {
        std::uint8_t* out = start;
        for (int i = 0; i < count; ++i) {
            const int key = track.chordKeys[static_cast<std::size_t>(i)];
            const int velocity = velocityOf(i);
            if (isMidiKey(key)) {
                midi.putNoteOn(out, channel, key, velocity);
            }
        }
        midi.endNoteRun(channel, start, out);
    }
    for (int i = start != nullptr ? count : 0; i < count; ++i) {
        const int rawKey = track.chordRawKeys[static_cast<std::size_t>(i)];
        if (kitPrograms != nullptr && isMidiKey(rawKey)) {
            selectKitProgram(midi, drumChannelProgram,
                             (*kitPrograms)[static_cast<std::size_t>(rawKey)]);
        }
        const int key = track.chordKeys[static_cast<std::size_t>(i)];
        const int velocity = velocityOf(i);
        if (isMidiKey(key)) {
            midi.noteOn(channel, key, velocity);
        }
        if (harmony) {
            soundHarmonyNotes(midi, track, voicing.interval1, voicing.interval2, key, velocity);
        }
    }
    track.gateTicks = track.noteTicks;
    track.notesPending = false;
}

} // namespace vemmo

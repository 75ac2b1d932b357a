// Chord release, gate and note-on steps shared by the GBA and GB interpreters.
#include "session/chord.h"

namespace vemmo {

void releaseChord(MidiOut& midi, const TrackState& track) {
    if (track.chordSize == 0) {
        return;
    }
    for (int j = 0; j < track.chordSize; ++j) {
        const int key = track.chordKeys[static_cast<std::size_t>(j)];
        if (isMidiKey(key)) {
            midi.noteOff(track.noteChannel, key);
        }
    }
    for (int j = 0; j < track.extraCount; ++j) {
        const int key = track.extraKeys[static_cast<std::size_t>(j)];
        if (isMidiKey(key)) {
            midi.noteOff(track.noteChannel, key);
        }
    }
}

void endChordGate(MidiOut& midi, TrackState& track, TrackDisplayRow& row) {
    track.sounding = false;
    lightChordCells(row, false);
    releaseChord(midi, track);
}

void beginChordListKeepingTexts(MidiOut& midi, TrackState& track) {
    if (track.sounding) {
        track.sounding = false;
        releaseChord(midi, track);
    }
    track.chordSize = 0;
    track.newTick = false;
}

void selectKitProgram(MidiOut& midi, int& drumChannelProgram, int kitProgram) {
    if (kitProgram < 128 && kitProgram != drumChannelProgram) {
        drumChannelProgram = kitProgram;
        midi.programChange(9, kitProgram);
    }
}

void soundChordNote(MidiOut& midi, TrackState& track, const ChordVoicing& voicing, int key,
                    int velocity) {
    const int channel = track.noteChannel;
    if (isMidiKey(key)) {
        midi.noteOn(channel, key, velocity);
    }
    if (voicing.interval1 <= 0 && voicing.interval2 <= 0) {
        return;
    }
    for (int interval : {voicing.interval1, voicing.interval2}) {
        if (interval <= 0 || track.extraCount >= static_cast<int>(track.extraKeys.size())) {
            continue;
        }
        const int harmony = key + interval;
        track.extraKeys[static_cast<std::size_t>(track.extraCount)] = heldKey(harmony);
        ++track.extraCount;
        if (isMidiKey(harmony)) {
            midi.noteOn(channel, harmony, velocity);
        }
    }
}

} // namespace vemmo

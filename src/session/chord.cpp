// The chord steps shared by the GBA and GB interpreters that are not inline in chord.h: the
// gate's release and the harmony notes.
#include "session/chord.h"

namespace vemmo {

void sendChordNoteOffsOutOfLine(MidiOut& midi, const TrackState& track) {
    sendChordNoteOffs(midi, track);
}

void endChordGate(MidiOut& midi, TrackState& track, TrackDisplayRow& row) {
    track.sounding = false;
    lightChordCells(row, false);
    releaseChordInRun(midi, track);
}

void releaseSoundingChord(MidiOut& midi, TrackState& track) {
    track.sounding = false;
    releaseChordInRun(midi, track);
}

void soundHarmonyNotes(MidiOut& midi, TrackState& track, int interval1, int interval2, int key,
                       int velocity) {
    const int channel = track.noteChannel;
    for (int interval : {interval1, interval2}) {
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

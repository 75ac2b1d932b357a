// The chord steps against the same messages sent one at a time: the notes of a chord go into an
// export file as one run where they share a tick, and the file must not tell.
#include "fixtures/temp_paths.h"
#include "session/chord.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing_support::fileBytes;

// An export in progress: the writer, the message path into it and the file's path.
struct ExportFile {
    SmfWriter writer;
    MidiOut midi;
    std::string path;

    // A test's temporary folder is made anew at each call: both files of a test share one.
    ExportFile(const std::filesystem::path& folder, const std::string& name)
        : path((folder / name).string()) {
        midi.writer = &writer;
        midi.exporting = true;
        EXPECT_TRUE(writer.beginFile(path, 0, 48, 1)) << writer.error();
        writer.beginTrack("");
    }
    // Ends the track; the channels with messages while the file is still held, else 0.
    std::uint16_t end() {
        writer.endTrack();
        const auto held = writer.heldFile();
        const std::uint16_t channels = held ? held->channels : 0;
        EXPECT_TRUE(writer.closeFile()) << writer.error();
        return channels;
    }
};

// The chord's messages one at a time, as the steps sent them before they wrote runs.
void releaseOneByOne(MidiOut& midi, const TrackState& track) {
    if (track.chordSize == 0) {
        return;
    }
    for (int j = 0; j < track.chordSize; ++j) {
        if (isMidiKey(track.chordKeys[static_cast<std::size_t>(j)])) {
            midi.noteOff(track.noteChannel, track.chordKeys[static_cast<std::size_t>(j)]);
        }
    }
    for (int j = 0; j < track.extraCount; ++j) {
        if (isMidiKey(track.extraKeys[static_cast<std::size_t>(j)])) {
            midi.noteOff(track.noteChannel, track.extraKeys[static_cast<std::size_t>(j)]);
        }
    }
}

void startOneByOne(MidiOut& midi, TrackState& track, int channel, const ChordVoicing& voicing) {
    track.noteChannel = static_cast<std::uint8_t>(channel);
    track.extraCount = 0;
    for (int i = 0; i < track.chordSize; ++i) {
        const int key = track.chordKeys[static_cast<std::size_t>(i)];
        const int velocity = track.chordVelocities[static_cast<std::size_t>(i)];
        if (isMidiKey(key)) {
            midi.noteOn(channel, key, velocity);
        }
        for (int interval : {voicing.interval1, voicing.interval2}) {
            if (interval > 0) {
                const int harmony = key + interval;
                track.extraKeys[static_cast<std::size_t>(track.extraCount++)] = heldKey(harmony);
                if (isMidiKey(harmony)) {
                    midi.noteOn(channel, harmony, velocity);
                }
            }
        }
    }
}

// Random chords of keys in and out of the MIDI range, with velocity 0 among them, on the 16
// channels and beyond, with and without harmony notes, several to a tick; the longer song runs
// past the writer's buffer, so that runs meet its end.
TEST(ChordRuns, TheFileAndTheSoundingNotesAreThoseOfOneMessageAtATime) {
    for (const int ticks : {40, 4000}) {
        SCOPED_TRACE(testing::Message() << ticks << " ticks");
        const std::filesystem::path folder = testing_support::testTempDir();
        ExportFile runs(folder, "runs.mid");
        ExportFile single(folder, "single.mid");
        std::mt19937 random(static_cast<unsigned>(ticks));
        int drumProgram = 0;
        for (int tick = 1; tick <= ticks; ++tick) {
            runs.writer.eventTick = tick;
            single.writer.eventTick = tick;
            for (int track = 0; track < 4; ++track) {
                TrackState chord;
                chord.chordSize = static_cast<std::uint8_t>(random() % 6);
                for (int i = 0; i < chord.chordSize; ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    chord.chordKeys[at] = static_cast<std::int16_t>(int(random() % 150) - 10);
                    chord.chordRawKeys[at] = chord.chordKeys[at];
                    chord.chordVelocities[at] = static_cast<std::uint8_t>(random() % 128);
                }
                ChordVoicing voicing;
                voicing.channel = random() % 10 == 0 ? 16 + int(random() % 4) : int(random() % 16);
                if (random() % 4 == 0) {
                    voicing.interval1 = 4;
                    voicing.interval2 = int(random() % 2) * 7;
                }
                TrackState copy = chord;
                startChord(runs.midi, chord, drumProgram, voicing, [&](int i) {
                    return chord.chordVelocities[static_cast<std::size_t>(i)];
                });
                startOneByOne(single.midi, copy, voicing.channel, voicing);
                ASSERT_EQ(chord.extraCount, copy.extraCount);
                if (random() % 2 == 0) {
                    releaseChord(runs.midi, chord);
                    releaseOneByOne(single.midi, copy);
                }
            }
        }
        EXPECT_EQ(runs.writer.trackLength, single.writer.trackLength);
        EXPECT_EQ(runs.midi.soundingNotes, single.midi.soundingNotes);
        // The size limit's count of the note-offs owed follows the counts on either way.
        const auto sounding = std::accumulate(runs.midi.soundingNotes.begin(),
                                              runs.midi.soundingNotes.end(), std::int64_t{0});
        EXPECT_EQ(runs.midi.releaseBytesOwed(), 4 * sounding);
        EXPECT_EQ(single.midi.releaseBytesOwed(), 4 * sounding);
        EXPECT_EQ(runs.end(), single.end());
        const Bytes file = fileBytes(runs.path);
        EXPECT_GT(file.size(), 100u);
        EXPECT_EQ(file, fileBytes(single.path));
    }
}

} // namespace
} // namespace vemmo

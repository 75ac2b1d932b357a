/*
 * Writes small MIDI files with SmfWriter, renders them through an installed SoundFont and checks
 * the WAV that results, both its header fields and how loud its samples are at given times. The
 * fixture holds the paths that the helpers and tests share, so a test writes song.mid first,
 * renders it to song.wav, then reads the bytes back to measure them. Level matching is checked by
 * rendering the song and its reference separately and comparing those files with the matched one
 * and with the numbers the render reports. The failure tests look at the error text and at what is
 * left on disk.
 */
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"
#include "midi/loudness.h"
#include "midi/smf_writer.h"
#include "midi/wav_render.h"
#include "util/text_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed read is recorded as a test failure without ending the test, and gives an empty vector,
// so a caller that indexes the bytes has to check the size first.
Bytes fileBytes(const std::string& path) {
    std::string error;
    const auto text = readWholeFile(path, error);
    EXPECT_TRUE(text) << error;
    return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

// Starts at the highest byte and shifts down to the lowest: the bytes 44 AC 00 00 give 0x0000AC44,
// which is 44100. Nothing checks the range, so `at + size` must lie within `bytes`, and `size` can
// be at most 4.
std::uint32_t littleEndian(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

class WavRenderTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so the tests can rely on `soundFont`
    // being a path that was found.
    void SetUp() override {
        soundFont = findSoundFont(std::nullopt, standardSoundFontPaths()).path;
        if (soundFont.empty()) {
            GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
        }
    }
    // A file at 120 beats per minute whose events `body` writes.
    template <typename Body> void writeMidi(Body body) { writeMidiAt(midiPath, body); }
    // At 48 ticks a beat and 120 beats a minute, 96 ticks last one second. The track ends at
    // whatever `eventTick` the body leaves behind, so the body also decides the song's length. A
    // failing ASSERT here returns from this helper, not from the test that called it.
    template <typename Body> void writeMidiAt(const std::string& path, Body body) {
        SmfWriter writer;
        ASSERT_TRUE(writer.beginFile(path, 0, 48, 1)) << writer.error();
        writer.beginTrack("test");
        writer.writeTempo(60);
        body(writer);
        writer.endTrack();
        ASSERT_TRUE(writer.closeFile()) << writer.error();
    }
    // Two seconds: a piano C5 for one beat, silence, an E5 for one beat.
    void writeSong() {
        // The first note sounds from 0 to 0.5 s and the second from tick 144, which is 1.5 s, to
        // tick 192, which is 2 s. The peak checks of the first test use these times.
        writeMidi([](SmfWriter& writer) {
            writer.writeEvent2(0xC0, 0);
            writer.writeEvent(0x90, 60, 100);
            writer.eventTick = 48;
            writer.writeEvent(0x80, 60, 0);
            writer.eventTick = 144;
            writer.writeEvent(0x90, 64, 100);
            writer.eventTick = 192;
            writer.writeEvent(0x80, 64, 0);
        });
    }
    // The loudest sample between two times, in seconds.
    static int peakBetween(const Bytes& wav, double from, double to) {
        int peak = 0;
        // The time is cut to a whole frame before the multiplication by 4 bytes a frame, so the
        // offset falls on a left sample. For 0.5 s it is 22050 * 4 + 44 = 88244.
        const auto first = static_cast<std::size_t>(from * wavSampleRate) * 4 + 44;
        // Clamped to the file, so a window reaching past the end measures what is there, and one
        // wholly past it gives 0.
        const auto last =
            std::min(wav.size(), static_cast<std::size_t>(to * wavSampleRate) * 4 + 44);
        for (std::size_t at = first; at + 1 < last; at += 2) {
            // The cast to 16 bits brings the sign back: 0xFFFF is read as -1, not 65535. Widening
            // to int before taking the absolute value lets -32768 become 32768.
            const auto sample = static_cast<std::int16_t>(littleEndian(wav, at, 2));
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        return peak;
    }

    // The RMS and the peak of a 16-bit file's samples, in dBFS.
    static std::pair<double, double> levelOf(const Bytes& wav) {
        // Samples of both channels go into one sum, so the RMS is that of the whole file rather
        // than of one side.
        double sum = 0.0;
        int peak = 0;
        std::size_t count = 0;
        for (std::size_t at = 44; at + 1 < wav.size(); at += 2, ++count) {
            const auto sample = static_cast<std::int16_t>(littleEndian(wav, at, 2));
            sum += static_cast<double>(sample) * sample;
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        const double rms = count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
        // Full scale is 32767, so a file that reaches the highest positive sample has a peak of
        // exactly 0 dBFS, and one that reaches -32768 lies a hair above it.
        return {decibelsOf(rms / 32767.0), decibelsOf(peak / 32767.0)};
    }

    std::string soundFont;
    // Declared before the two paths below because their initialisers use it, and members are
    // initialised in the order of declaration.
    std::filesystem::path dir = testing_support::testTempDir();
    std::string midiPath = (dir / "song.mid").string();
    std::string wavPath = (dir / "song.wav").string();
};

TEST_F(WavRenderTest, RendersAValidStereoWavOfTheSongsLengthThatIsNotSilent) {
    writeSong();
    std::vector<double> shares;
    const auto result = renderMidiToWav(midiPath, wavPath, soundFont,
                                        [&](double share) { shares.push_back(share); });
    ASSERT_TRUE(result.ok()) << result.error;

    const Bytes wav = fileBytes(wavPath);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // A RIFF size leaves out the 4-byte tag and the size field itself, hence 8 less than the file.
    EXPECT_EQ(littleEndian(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(littleEndian(wav, 16, 4), 16u);
    EXPECT_EQ(littleEndian(wav, 20, 2), 1u);     // PCM
    EXPECT_EQ(littleEndian(wav, 22, 2), 2u);     // stereo
    EXPECT_EQ(littleEndian(wav, 24, 4), 44100u); // sample rate
    EXPECT_EQ(littleEndian(wav, 28, 4), 44100u * 4);
    EXPECT_EQ(littleEndian(wav, 32, 2), 4u);
    EXPECT_EQ(littleEndian(wav, 34, 2), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(littleEndian(wav, 40, 4), wav.size() - 44);
    EXPECT_EQ(static_cast<std::int64_t>(wav.size() - 44), result.frames * 4);

    // Two seconds of song, then at most three of dying away.
    const double seconds = static_cast<double>(result.frames) / wavSampleRate;
    EXPECT_GE(seconds, 2.0);
    // Two seconds and three of tail make 5; the other 0.2 s is slack.
    EXPECT_LE(seconds, 5.2);
    EXPECT_GT(peakBetween(wav, 0.0, 0.5), 1000);
    EXPECT_GT(peakBetween(wav, 1.5, 2.0), 1000);

    ASSERT_FALSE(shares.empty());
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    // Equal neighbours pass: the progress may stand still but not go back.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_FALSE(std::filesystem::exists(wavPath + ".part"));
}

TEST_F(WavRenderTest, ANoteHeldToTheEndIsLetGoThere) {
    // Strings sound for as long as their note is held: the file ends with the note still on.
    writeMidi([](SmfWriter& writer) {
        writer.writeEvent2(0xC4, 48);
        writer.writeEvent(0x94, 55, 80);
        // Moves the end of the track to 1 s without a note-off for key 55.
        writer.eventTick = 96;
    });

    // The empty function means no progress is reported. The 2.0 bounds the tail, so one second of
    // song gives at most 3 s, plus 0.2 s of slack in the check below.
    const auto result = renderMidiToWav(midiPath, wavPath, soundFont, {}, 2.0);
    ASSERT_TRUE(result.ok()) << result.error;
    const double seconds = static_cast<double>(result.frames) / wavSampleRate;
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 3.2);
    const Bytes wav = fileBytes(wavPath);
    EXPECT_GT(peakBetween(wav, 0.5, 1.0), 1000);
}

TEST_F(WavRenderTest, AFadeTurnsTheSoundDownAndEndsTheRenderWithIt) {
    // Strings held for four seconds, faded out from 1.0 s over 1.5 s.
    writeMidi([](SmfWriter& writer) {
        writer.writeEvent2(0xC4, 48);
        writer.writeEvent(0x94, 55, 100);
        writer.eventTick = 384;
        writer.writeEvent(0x84, 55, 0);
    });
    const auto result = renderMidiToWav(midiPath, wavPath, soundFont, {}, 3.0, WavFade{1.0, 1.5});
    ASSERT_TRUE(result.ok()) << result.error;
    // The fade ends at 1.0 + 1.5 = 2.5 s, which is 110250 frames. Neither the rest of the
    // four-second note nor the 3.0 s tail may add to that.
    EXPECT_EQ(result.frames, static_cast<std::int64_t>(2.5 * wavSampleRate));
    const Bytes wav = fileBytes(wavPath);
    // Measured before the fade starts at 1.0 s, so the later windows are compared with this
    // sound's own level and not with a fixed number.
    const int full = peakBetween(wav, 0.5, 1.0);
    EXPECT_GT(full, 1000);
    EXPECT_LT(peakBetween(wav, 1.7, 1.8), full * 0.6) << "half way down";
    EXPECT_LT(peakBetween(wav, 2.45, 2.5), full * 0.05) << "nearly silent at the end";
}

// Two seconds of four chords, one note a channel for each program of `programs` (the drum
// channel left out), `spread` semitones apart, at `velocity`; a bass and snare drum hit with the
// first `drumHits` chords.
struct TestSong {
    std::vector<int> programs;
    int velocity = 100;
    int drumHits = 0;
    int spread = 3;
};

void writeTestSong(SmfWriter& writer, const TestSong& song) {
    // Indexes 0 to 8 map to themselves and 9 maps to 10, which passes over channel 9. At most 15
    // programs fit: index 15 would give 16, and adding that to 0xC0 changes the kind of event.
    auto channelOf = [](std::size_t c) { return static_cast<int>(c < 9 ? c : c + 1); };
    for (std::size_t c = 0; c < song.programs.size(); ++c) {
        writer.writeEvent2(0xC0 + channelOf(c), song.programs[c]);
    }
    for (int beat = 0; beat < 4; ++beat) {
        const int drum = beat % 2 == 0 ? 36 : 38;
        writer.eventTick = beat * 48;
        for (std::size_t c = 0; c < song.programs.size(); ++c) {
            // The chord climbs a semitone each beat: with a spread of 3, the third program plays
            // 48 + 6 + 1 = 55 on the second beat. A spread of 0 puts every channel on the same
            // key.
            writer.writeEvent(0x90 + channelOf(c), 48 + song.spread * static_cast<int>(c) + beat,
                              song.velocity);
        }
        if (beat < song.drumHits) {
            writer.writeEvent(0x99, drum, song.velocity);
        }
        writer.eventTick = beat * 48 + 40;
        for (std::size_t c = 0; c < song.programs.size(); ++c) {
            // The key must be worked out just as for the note-on, or the note would stay held.
            writer.writeEvent(0x80 + channelOf(c), 48 + song.spread * static_cast<int>(c) + beat,
                              0);
        }
        if (beat < song.drumHits) {
            writer.writeEvent(0x89, drum, 0);
        }
    }
    // The last note-offs are at tick 184; this puts the end of the track at the full two seconds.
    writer.eventTick = 192;
}

TEST_F(WavRenderTest, AMatchedRenderTakesOnTheOtherRendersLoudnessWithoutClipping) {
    struct Case {
        const char* name;
        TestSong song;
        TestSong reference;
        bool limited;
    };
    const Case cases[] = {
        {"a quiet flute raised to a piano", {{73}, 20}, {{0}, 100}, false},
        {"a loud organ chord turned down to a quiet piano", {{19, 19, 19}, 127}, {{0}, 40}, false},
        {"one drum hit raised to a dense string chord",
         {{}, 60, 1},
         {{48, 48, 48, 48, 48}, 127},
         true},
        // The reference file clips and loses loudness there; the render keeps it by limiting.
        {"brass in unison that clips alone, to its own clipped render",
         {std::vector<int>(6, 61), 127, 4, 0},
         {std::vector<int>(6, 61), 127, 4, 0},
         true},
    };
    const std::string referencePath = (dir / "reference.mid").string();
    const std::string referenceWav = (dir / "reference.wav").string();
    const std::string alonePath = (dir / "alone.wav").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMidi([&](SmfWriter& writer) { writeTestSong(writer, c.song); });
        writeMidiAt(referencePath, [&](SmfWriter& writer) { writeTestSong(writer, c.reference); });
        // The two renders as they come out alone.
        const auto reference = renderMidiToWav(referencePath, referenceWav, soundFont);
        ASSERT_TRUE(reference.ok()) << reference.error;
        const auto alone = renderMidiToWav(midiPath, alonePath, soundFont);
        ASSERT_TRUE(alone.ok()) << alone.error;
        // A level is reported just for renders that were asked to match one.
        EXPECT_FALSE(alone.level);
        const auto [referenceRms, referencePeak] = levelOf(fileBytes(referenceWav));
        const auto [aloneRms, alonePeak] = levelOf(fileBytes(alonePath));

        std::vector<double> shares;
        const auto result = renderMidiToWav(
            midiPath, wavPath, soundFont, [&](double share) { shares.push_back(share); }, 3.0,
            std::nullopt, WavLevelMatch{referencePath, soundFont});
        ASSERT_TRUE(result.ok()) << result.error;
        ASSERT_TRUE(result.level);
        EXPECT_EQ(result.frames, alone.frames);
        const auto [rms, peak] = levelOf(fileBytes(wavPath));
        EXPECT_LE(std::fabs(rms - referenceRms), 1.0)
            << "reference " << referenceRms << " dBFS, alone " << aloneRms << ", matched " << rms;
        EXPECT_LE(peak, levelCeilingDecibels + 0.01);
        EXPECT_EQ(result.level->limited, c.limited)
            << "peak alone " << alonePeak << ", gain " << result.level->gain;

        // What the result says is what the files hold.
        EXPECT_NEAR(result.level->referenceRms, referenceRms, 0.05);
        // A peak of 0 dBFS or more means samples reached full scale, where the file may hold less
        // than was measured, so its RMS is no fair comparison.
        if (alonePeak < 0.0) {
            // Beyond full scale the file alone clipped what the render measured.
            EXPECT_NEAR(result.level->renderedRms, aloneRms, 0.05);
        }
        EXPECT_NEAR(result.level->writtenRms, rms, 0.05);
        EXPECT_NEAR(result.level->writtenPeak, peak, 0.05);
        if (!c.limited) {
            // Without limiting, the gain is the plain difference: a reference at -20 dBFS and a
            // render at -35 would need 15 dB.
            EXPECT_NEAR(result.level->gain, referenceRms - aloneRms, 0.05);
        }
        // The passes count into one progress from start to end.
        ASSERT_FALSE(shares.empty());
        // If each pass counted from 0 to 1 by itself, the shares would fall back at the start of
        // the next pass and this would fail.
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        EXPECT_LT(shares.front(), 0.25);
        EXPECT_GT(*std::find_if(shares.begin(), shares.end(), [](double s) { return s > 0.75; }),
                  0.75);
        EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    }
}

TEST_F(WavRenderTest, ASilentReferenceLeavesTheRenderAsItIs) {
    writeSong();
    const std::string silent = (dir / "silent.mid").string();
    // One second with no events but the tempo, so there is no loudness to match.
    writeMidiAt(silent, [](SmfWriter& writer) { writer.eventTick = 96; });
    const std::string alonePath = (dir / "alone.wav").string();
    ASSERT_TRUE(renderMidiToWav(midiPath, alonePath, soundFont).ok());
    const auto result = renderMidiToWav(midiPath, wavPath, soundFont, {}, 3.0, std::nullopt,
                                        WavLevelMatch{silent, soundFont});
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_TRUE(result.level);
    EXPECT_EQ(result.level->gain, 0.0);
    // Byte equality also shows that the matching path adds no rounding or change of length when
    // the gain is 0.
    EXPECT_EQ(fileBytes(wavPath), fileBytes(alonePath));
}

TEST_F(WavRenderTest, AReferenceThatCannotBeRenderedIsNamedAndNoFileIsWritten) {
    writeSong();
    const std::string missing = (dir / "missing.mid").string();
    auto result = renderMidiToWav(midiPath, wavPath, soundFont, {}, 3.0, std::nullopt,
                                  WavLevelMatch{missing, soundFont});
    EXPECT_NE(result.error.find(missing), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(wavPath));
    const std::string noSoundFont = (dir / "none.sf2").string();
    // The reference is now the song itself, which exists, so the SoundFont is what fails.
    result = renderMidiToWav(midiPath, wavPath, soundFont, {}, 3.0, std::nullopt,
                             WavLevelMatch{midiPath, noSoundFont});
    EXPECT_NE(result.error.find(noSoundFont), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(wavPath));
    EXPECT_FALSE(std::filesystem::exists(wavPath + ".part"));
}

TEST_F(WavRenderTest, ErrorsNameTheFileAndLeaveNoFileBehind) {
    const std::string missing = (dir / "missing.mid").string();
    auto result = renderMidiToWav(missing, wavPath, soundFont);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find(missing), std::string::npos) << result.error;

    const std::string text = (dir / "text.mid").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // render opens it.
    std::ofstream(text) << "This is not a MIDI file at all.";
    result = renderMidiToWav(text, wavPath, soundFont);
    EXPECT_NE(result.error.find(text), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(wavPath));

    // A valid song is needed here, so that the error comes from the output path, whose folder is
    // never made.
    writeSong();
    const std::string unwritable = (dir / "no-such-folder" / "song.wav").string();
    result = renderMidiToWav(midiPath, unwritable, soundFont);
    EXPECT_NE(result.error.find(unwritable), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(unwritable + ".part"));
}

TEST_F(WavRenderTest, AFailedRenderKeepsTheFileThatWasThere) {
    // Stands in for an earlier result; the render must not have truncated it by the time the
    // missing input is noticed.
    std::ofstream(wavPath) << "earlier render";
    const auto result = renderMidiToWav((dir / "missing.mid").string(), wavPath, soundFont);
    EXPECT_FALSE(result.ok());
    const Bytes kept = fileBytes(wavPath);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier render");
}

} // namespace
} // namespace vemmo

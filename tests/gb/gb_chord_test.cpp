// Notes, keys, envelopes, voices and chord starts of the GB interpreter.
#include "gb/gb_chord.h"
#include "gb_engine_fixture.h"

namespace vemmo {
namespace {

using testing_support::GbBytes;
using testing_support::MidiTexts;

class GbChordTest : public testing_support::GbEngineTest {
protected:
    VoiceEntry& voice(int number) {
        return program.instrumentMap.voiceTable[static_cast<std::size_t>(number)];
    }
};

GbBytes operator+(GbBytes a, const GbBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Speed 1, full steady envelope, octave 3.
const GbBytes speedOne = {0xD8, 0x01, 0xF0, 0xD4};
// A channel that jumps to an address that does not qualify, and so never sounds.
const GbBytes silent = {0xFC, 0x00, 0x00};

MidiTexts notesOnly(const MidiTexts& messages) {
    MidiTexts notes;
    for (const std::string& message : messages) {
        if (message[0] == '8' || message[0] == '9') {
            notes.push_back(message);
        }
    }
    return notes;
}

TEST_F(GbChordTest, KeysFollowTheChannelKind) {
    struct Case {
        int slot;
        GbBytes stream;
        MidiTexts notes;
    };
    const Case cases[] = {
        {0, {0xD8, 0x01, 0xF0, 0xD4, 0x10}, {"90 48 7F"}}, // octave 3, C: 72
        {1, {0xD8, 0x01, 0xF0, 0xD4, 0x10}, {"91 48 7F"}},
        {0, {0xD8, 0x01, 0xF0, 0xD7, 0x10}, {"90 24 7F"}}, // octave 0: 36
        {0, {0xD8, 0x01, 0xF0, 0xD4, 0xC0}, {"90 53 7F"}}, // pitch B: 83
        {0, {0xD8, 0x01, 0xF0, 0xD4, 0xCF}, {"90 53 7F"}},
        {0, {0xD8, 0x01, 0xF0, 0xD4, 0xB0}, {"90 52 7F"}}, // A#: 82
        {0, {0xD8, 0x01, 0xF0, 0xD0, 0x70}, {"90 7E 7F"}}, // octave 7, F#: 126
        {0, {0xD8, 0x01, 0xF0, 0xD0, 0xC0}, {"90 77 7F"}}, // 131 sounds an octave lower: 119
        {2, {0xD8, 0x01, 0x10, 0xD4, 0x10}, {"92 3C 7F"}}, // the wave channel: an octave lower
        {2, {0xD8, 0x01, 0x10, 0xD0, 0xC0}, {"92 77 7F"}}, // 119
    };
    for (const Case& c : cases) {
        std::vector<GbBytes> streams(4, silent);
        streams[static_cast<std::size_t>(c.slot)] = c.stream;
        startSong(streams);
        EXPECT_EQ(notesOnly(runTicks(1)), c.notes) << ::testing::PrintToString(c.stream);
    }
}

TEST_F(GbChordTest, ChannelKindComesFromTheHeaderEntryNotFromTheSlot) {
    // Three channels numbered 2, 3 and 4: the second square channel, the wave channel and the
    // noise channel sit in slots 0, 1 and 2, their MIDI channels.
    testing_support::GbSongPlan song;
    song.channels = {{{0xDB, 0x05, 0xD8, 0x01, 0xF0, 0xD4, 0x10}, 0, 1},
                     {{0xDB, 0x05, 0xD8, 0x01, 0x10, 0xD4, 0x10}, 0, 2},
                     {{0xDB, 0x05, 0xD8, 0x01, 0xE3, 0x03, 0x40}, 0, 3}};
    startSong(song);
    EXPECT_EQ(runTicks(1), (MidiTexts{
                               "C0 05", "90 48 7F",          // square: octave 3, C is 72
                               "C1 25", "C1 20", "91 3C 7F", // wave: voice 32 + 5, waveform 0
                               "C2 45", "99 24 7F",          // noise: a 2-byte speed, kit 3's kick
                           }));
    const char* texts[3][2] = {{"5", "SQ2"}, {"32", "TRI"}, {"69", "NOI"}};
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(row(slot).text(TrackCell::Voic), texts[slot][0]) << slot;
        EXPECT_EQ(row(slot).text(TrackCell::Chan), texts[slot][1]) << slot;
    }
    // A wave channel in slot 0 has the wave channel's level velocities and octave.
    song.channels = {{{0xD8, 0x01, 0x20, 0xD4, 0x10}, 0, 2}};
    startSong(song);
    EXPECT_EQ(notesOnly(runTicks(1)), MidiTexts{"90 3C 40"});
}

TEST_F(GbChordTest, NotesBeforeAnyOctaveCommandSoundInTheHighestMidiOctave) {
    // A channel starts in the engine's highest octave, C at key 120, and plays five notes there
    // with pitch slides between them before its first octave command; A, B and A# lie above 127
    // and sound an octave lower. The slides' two bytes are stepped over.
    startSong({{0xD8, 0x0C, 0xB2, 0xDB, 0x02, 0x33, 0xE0, 0x03, 0x42, 0xA3, 0xE0,
                0x04, 0x43, 0x13, 0xE0, 0x05, 0x44, 0xC1, 0xB1, 0xD4, 0x53, 0xFF}});
    EXPECT_EQ(runTimedNoteOns(200, "90"),
              (MidiTexts{"0: 90 7A 5D", "48: 90 75 5D", "96: 90 78 5D", "144: 90 77 5D",
                         "168: 90 76 5D", "192: 90 4C 5D"}));
    EXPECT_EQ(row(0).text(TrackCell::Note), "E6");
}

TEST_F(GbChordTest, SoundEffectNotesCarryTheirEnvelopeAndPeriod) {
    // After 0xDF a note is its length byte, an envelope byte and the period value: on square 1
    // x = 0x76B (879.7 Hz, key 81) for 8 units at envelope B2, then x = 0x60B (261.6 Hz, key 60)
    // for 4 at envelope 81; 0xDF again, and the plain note C of octave 3 keeps the last envelope.
    // The wave channel sounds x = 0x672 an octave lower (164.7 Hz, key 52); the noise channel's
    // notes have one setting byte, whose clock shift picks a drum.
    startSong({{0xD8, 0x01, 0xF0, 0xDF, 0x07, 0xB2, 0x6B, 0x07, 0x03, 0x81, 0x0B, 0x06, 0xDF, 0xD4,
                0x10, 0xFF},
               silent,
               {0xD8, 0x01, 0x10, 0xDF, 0x07, 0x25, 0x72, 0x06, 0xFF},
               {0xD8, 0x01, 0xDF, 0x03, 0xA1, 0x31, 0x01, 0x61, 0x11, 0xFF}});
    EXPECT_EQ(runTimedNoteOns(14), (MidiTexts{"0: 90 51 5D", "0: 92 34 40", "0: 99 26 55",
                                              "4: 99 2A 33", "8: 90 3C 44", "12: 90 48 44"}));
    EXPECT_EQ(gbPeriodKey(GbChannelKind::Square1, 0x02C), 36) << "65.4 Hz";
    EXPECT_EQ(gbPeriodKey(GbChannelKind::Wave, 0x02C), 24);
}

TEST_F(GbChordTest, RelCellShowsHowLongTheNoteSounds) {
    // Speed 12: a falling envelope B2 ends the note after 11 x 2 / 64 s, 21 ticks; a held one
    // (B0) sounds its whole wait of 4 units, 48 ticks; a rest leaves the cell as it was.
    startSong({{0xD8, 0x0C, 0xB2, 0xD4, 0x13, 0xDC, 0xB0, 0x13, 0x03, 0xFF}});
    runTicks(1);
    EXPECT_EQ(row(0).text(TrackCell::Rel), "21");
    runTicks(48);
    EXPECT_EQ(row(0).text(TrackCell::Rel), "48");
    runTicks(48);
    EXPECT_EQ(row(0).text(TrackCell::Note), "---");
    EXPECT_EQ(row(0).text(TrackCell::Rel), "48");
}

TEST_F(GbChordTest, VolCellShowsTheEnvelopeOfTheChannel) {
    struct Case {
        int slot;
        GbBytes stream;
        const char* vol;
        const char* note;
        int ticks = 1;
    };
    const Case cases[] = {
        {0, {0xD8, 0x0C, 0xB7, 0xD4, 0x10}, "11-7", "C6"},          // falling, step 7
        {1, {0xD8, 0x0C, 0xB7, 0xDC, 0x80, 0xD4, 0x10}, "8", "C6"}, // steady
        {0, {0xD8, 0x0C, 0x0D, 0xD4, 0x10}, "0+5", "C6"},           // rising from silence
        {2, {0xD8, 0x0C, 0x21, 0xD4, 0x10}, "1/2", "C5"},           // the wave channel's level
        {2, {0xD8, 0x0C, 0x13, 0xD4, 0x10}, "1", "C5"},
        // The noise channel's drums bring their own envelope: kit 3's fourth drum is steady at 8
        // and sounds as key 36; kit 0's first falls from 12 and sounds as 38.
        {3, {0xE3, 0x03, 0xD8, 0x0C, 0x40}, "8", "C3"},
        {3, {0xE3, 0x00, 0xD8, 0x0C, 0x10}, "12-1", "D3"},
        // Without the noise flag the channel's own envelope sounds, full until it sets one.
        {3, {0xDC, 0x60, 0xD8, 0x0C, 0x10}, "6", "D3"},
        {3, {0xD8, 0x0C, 0x10}, "15", "D3"}, // the full, steady start envelope
        // Kit 3's tenth drum plays nothing: no key, and the cell keeps what it had.
        {3, {0xE3, 0x03, 0xD8, 0x0C, 0x40, 0xA0}, "8", "---", 13},
    };
    for (const Case& c : cases) {
        std::vector<GbBytes> streams(4, silent);
        streams[static_cast<std::size_t>(c.slot)] = c.stream;
        startSong(streams);
        runTicks(c.ticks);
        EXPECT_EQ(row(c.slot).text(TrackCell::Vol), c.vol) << ::testing::PrintToString(c.stream);
        EXPECT_EQ(row(c.slot).text(TrackCell::Note), c.note) << ::testing::PrintToString(c.stream);
    }
    EXPECT_EQ(gbEnvelopeText(GbChannelKind::Square2, 0xF9), "15+1");
    EXPECT_EQ(gbEnvelopeText(GbChannelKind::Wave, 0x05), "0");
}

TEST_F(GbChordTest, TransposeIsLowNibbleSemitonesUpAndHighNibbleOctavesDown) {
    struct Case {
        int slot;
        std::uint8_t octave;
        std::uint8_t argument;
        const char* note;
    };
    const Case cases[] = {
        {0, 0xD4, 0x00, "90 48 7F"}, // octave 3, C: 72
        {0, 0xD4, 0x03, "90 4B 7F"},
        {0, 0xD4, 0x10, "90 3C 7F"},
        {0, 0xD4, 0x12, "90 3E 7F"},
        {0, 0xD4, 0x21, "90 31 7F"},
        {0, 0xD6, 0x11, "90 25 7F"}, // octave 1 down by 11 semitones: 37
        // Below the lowest octave the note stays in it: octave 0 down by 11 semitones is 37,
        // not 25, and 15 octaves down from octave 3 leave the 15 semitones up: 51.
        {0, 0xD7, 0x11, "90 25 7F"},
        {0, 0xD4, 0xFF, "90 33 7F"},
        {0, 0xD5, 0x3C, "90 30 7F"},
        {2, 0xD7, 0x11, "92 19 7F"}, // the wave channel, an octave lower: 25
    };
    for (const Case& c : cases) {
        std::vector<GbBytes> streams(4, silent);
        const std::uint8_t envelope = c.slot == 2 ? 0x10 : 0xF0;
        streams[static_cast<std::size_t>(c.slot)] = {0xD8, 0x01,       envelope, c.octave,
                                                     0xD9, c.argument, 0x10};
        startSong(streams);
        EXPECT_EQ(notesOnly(runTicks(1)), MidiTexts{c.note})
            << int{c.octave} << " " << int{c.argument};
    }
}

TEST_F(GbChordTest, VoiceKeyOffsetAndHarmonyNotesAddToTheKey) {
    startSong({speedOne + GbBytes{0xD9, 0x02, 0x10, 0x30}});
    voice(0).keyOffset = 5;
    voice(0).interval1 = 4;
    voice(0).interval2 = 7;
    // 72 + 2 + 5 = 79, harmonies 83 and 86; the next chord's first note ends all three.
    EXPECT_EQ(runTicks(2), (MidiTexts{"90 4F 7F", "90 53 7F", "90 56 7F", "80 4F 00", "80 53 00",
                                      "80 56 00", "90 51 7F", "90 55 7F", "90 58 7F"}));
}

TEST_F(GbChordTest, NoiseChannelPlaysTheDrumsOfItsKit) {
    // Kit 2: pitch nibbles 3 and 4 are drums 27 and 28 of the drum map, both of kit program 25.
    // The voice's own program goes to the noise channel's slot, its notes to the drum channel.
    const GbBytes noise = {0xDB, 0x00, 0xD8, 0x00, 0xE3, 0x02, 0x30,
                           0xD8, 0x01, 0x40, 0xE3, 0x10, 0xFF};
    startSong({silent, silent, silent, noise});
    InstrumentMap& map = program.instrumentMap;
    voice(64).program = 30;
    map.drumKeyMap[27] = 40;
    map.drumKeyMap[28] = 41;
    map.drumProgramMap[27] = 25;
    map.drumProgramMap[28] = 25;
    EXPECT_EQ(runTicks(1), (MidiTexts{"C3 1E", "C9 19", "99 28 7F", "99 29 7F"}));
    EXPECT_EQ(row(3).text(TrackCell::Voic), "64");
    EXPECT_EQ(row(3).text(TrackCell::Chan), "NOI");
    // Switching the noise flag off keeps the kit: pitch nibble 1 is drum 25, kit 2's first drum,
    // without a program.
    EXPECT_EQ(runTicks(1), (MidiTexts{"89 28 00", "89 29 00", "99 26 7F"}));
    EXPECT_FALSE(channel(3).noiseOn);
    EXPECT_EQ(channel(3).drumKit, 2);
}

TEST_F(GbChordTest, EngineKitsSoundAsTheirGeneralMidiDrums) {
    struct Case {
        std::uint8_t kit;
        std::uint8_t drum;
        MidiTexts notes;
    };
    const Case cases[] = {
        {0, 1, {"99 26 7F"}},  // snare 38, not key 1
        {1, 12, {"99 25 7F"}}, // side stick 37
        {3, 4, {"99 24 7F"}},  // kick 36
        {3, 10, {}},           // the kit's empty entry
        {3, 12, {"99 39 7F"}}, // crash 57
        {5, 12, {"99 23 7F"}}, // kick 35
        {6, 1, {"99 49 7F"}},  // beyond the kits the drum map's own key: 73
    };
    for (const Case& c : cases) {
        startSong({silent,
                   silent,
                   silent,
                   {0xD8, 0x01, 0xE3, c.kit, static_cast<std::uint8_t>(c.drum << 4)}});
        EXPECT_EQ(runTicks(1), c.notes) << int{c.kit} << " " << int{c.drum};
    }
}

TEST_F(GbChordTest, DrumsOutsideTheMapAreNotSent) {
    // Kit 10 pitch 12 is drum 132, beyond the map; a drum mapped to key 200 is no MIDI key.
    startSong({silent, silent, silent, {0xD8, 0x01, 0xE3, 0x0A, 0xC0, 0xE3, 0xE3, 0x00, 0x10}});
    program.instrumentMap.drumKeyMap[1] = 200;
    EXPECT_EQ(runTicks(2), MidiTexts{});
}

TEST_F(GbChordTest, VoiceCommandOffsetsByChannelAndSelectsTheProgram) {
    const GbBytes voiceFive = GbBytes{0xDB, 0x05} + silent;
    startSong({voiceFive, voiceFive, voiceFive, voiceFive});
    voice(5).program = 40;
    voice(37).program = 30;
    voice(69).program = 130;
    EXPECT_EQ(runTicks(1), (MidiTexts{"C0 28", "C1 28", "C2 1E", "C9 00"}));
    const char* texts[4][2] = {{"5", "SQ1"}, {"5", "SQ2"}, {"37", "TRI"}, {"69", "NOI"}};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(row(slot).text(TrackCell::Voic), texts[slot][0]);
        EXPECT_EQ(row(slot).text(TrackCell::Chan), texts[slot][1]);
    }
    EXPECT_EQ(track(2).voice, 37);
}

TEST_F(GbChordTest, DrumVoiceOnAToneChannelPlaysTheDrumMap) {
    // Voice 37 of the wave channel is a drum voice; keys 60 and 61 are drums 38 and 39 of one kit.
    const auto startWith = [this](const GbBytes& stream) {
        startSong({silent, silent, stream});
        voice(37).program = 130;
        InstrumentMap& map = program.instrumentMap;
        map.drumKeyMap[60] = 38;
        map.drumKeyMap[61] = 39;
        map.drumProgramMap[60] = 25;
        map.drumProgramMap[61] = 25;
    };
    startWith({0xD8, 0x01, 0x10, 0xDB, 0x05, 0xD4, 0x10, 0x20});
    EXPECT_EQ(runTicks(2),
              (MidiTexts{"C2 20", "C9 00", "C9 19", "99 26 7F", "89 26 00", "99 27 7F"}))
        << "one kit program for both drums";
    // An envelope's waveform then selects voice 32 over the drum voice: the note is a tone.
    startWith({0xDB, 0x05, 0xD8, 0x01, 0x10, 0xD4, 0x10, 0x20});
    EXPECT_EQ(runTicks(1), (MidiTexts{"C9 00", "C2 20", "92 3C 7F"}));
    // A square channel's A before its first octave command, key 129, plays the drum of 117.
    startSong({{0xDB, 0x01, 0xD8, 0x01, 0xF0, 0xA0}});
    voice(1).program = 130;
    program.instrumentMap.drumKeyMap[117] = 45;
    EXPECT_EQ(notesOnly(runTicks(1)), MidiTexts{"99 2D 7F"});
}

TEST_F(GbChordTest, VoiceNumbersAboveTheTableAreShownAndNotSent) {
    startSong({GbBytes{0xDB, 0x80} + silent, silent, silent, GbBytes{0xDB, 0x70} + silent});
    EXPECT_EQ(runTicks(1), MidiTexts{});
    EXPECT_EQ(row(0).text(TrackCell::Voic), "128");
    EXPECT_EQ(row(3).text(TrackCell::Voic), "176");
    EXPECT_EQ(track(3).voice, 0) << "the channel keeps its voice";
}

TEST_F(GbChordTest, EnvelopeVolumeGivesTheVelocity) {
    const int squareVelocities[16] = {0,  8,  17, 25, 34,  42,  51,  59,
                                      68, 76, 85, 93, 102, 110, 119, 127};
    for (int volume = 0; volume < 16; ++volume) {
        for (GbChannelKind kind :
             {GbChannelKind::Square1, GbChannelKind::Square2, GbChannelKind::Noise}) {
            for (int low : {0x03, 0x0B}) {
                EXPECT_EQ(gbEnvelopeVelocity(kind, static_cast<std::uint8_t>(volume << 4 | low)),
                          volume == 0 && low == 0x0B ? 8 : squareVelocities[volume])
                    << volume << " " << low;
            }
        }
    }
    // The wave channel's level code: silent, full, half, quarter; its low nibble is a waveform.
    const std::pair<std::uint8_t, int> waveCases[] = {
        {0x00, 0}, {0x1F, 127}, {0x20, 64}, {0x33, 32}, {0x5A, 127}, {0x80, 0}, {0x0B, 0}};
    for (const auto& [envelope, velocity] : waveCases) {
        EXPECT_EQ(gbEnvelopeVelocity(GbChannelKind::Wave, envelope), velocity) << int{envelope};
    }
}

TEST_F(GbChordTest, FadeInFromSilenceSoundsAndOnlyAnEnvelopeThatStaysAtZeroIsSilent) {
    struct Case {
        std::uint8_t envelope;
        MidiTexts notes;
    };
    const Case cases[] = {
        {0x09, {"0: 90 48 08", "2: 80 48 00", "2: 90 4A 08"}}, // rising from 0, fade 1
        {0x0F, {"0: 90 48 08", "2: 80 48 00", "2: 90 4A 08"}}, // rising from 0, fade 7
        {0x08, {}},                                            // rising with fade 0: stays at 0
        {0x03, {}},                                            // falling from 0
        {0x00, {}},
    };
    for (const Case& c : cases) {
        // Two notes of two ticks each: the fade-in's chord is held until the next one.
        startSong({{0xD8, 0x01, c.envelope, 0xD4, 0x11, 0x30, 0xFF}});
        EXPECT_EQ(runTimedTicks(4), c.notes) << int{c.envelope};
    }
}

TEST_F(GbChordTest, SilentEnvelopeSendsNoNoteAndFallingEnvelopeEndsTheNote) {
    // Volume 0: the note sends nothing. DC A1: velocity 85, fade 10 x 1 / 64 s = 9.33 ticks.
    startSong({{0xD8, 0x01, 0x00, 0xD4, 0x10, 0xDC, 0xA1, 0x3F, 0xFF}});
    EXPECT_EQ(runTimedTicks(17), (MidiTexts{"1: 90 4A 55", "11: 80 4A 00"}));
    EXPECT_EQ(row(0).text(TrackCell::Velocity), "85");
}

TEST_F(GbChordTest, SteadyAndRisingEnvelopesHoldTheChordUntilTheNextOne) {
    struct Case {
        std::uint8_t envelope;
        const char* velocity;
    };
    // Fade 0; rising with fade 1; rising with fade 7.
    const Case cases[] = {{0x80, "44"}, {0x59, "2A"}, {0xFF, "7F"}};
    for (const Case& c : cases) {
        startSong({{0xD8, 0x01, c.envelope, 0xD4, 0x1F, 0x30}});
        const std::string v = c.velocity;
        EXPECT_EQ(runTimedTicks(17), (MidiTexts{"0: 90 48 " + v, "16: 80 48 00", "16: 90 4A " + v}))
            << int{c.envelope};
        EXPECT_TRUE(track(0).tied);
    }
}

TEST_F(GbChordTest, WaveEnvelopeSetsLevelAndWaveformVoiceAndHoldsTheChord) {
    // 0x21: half level, waveform 1 (voice 33). 0x13: full level, waveform 3 (voice 35), given
    // twice: the second time the voice is the same and no program change goes out.
    startSong({silent, silent, {0xD8, 0x01, 0x21, 0xD4, 0x1F, 0xDC, 0x13, 0x30, 0xDC, 0x13, 0x50}});
    EXPECT_EQ(runTimedTicks(18), (MidiTexts{"0: C2 21", "0: 92 3C 40", "16: C2 23", "16: 82 3C 00",
                                            "16: 92 3E 7F", "17: 82 3E 00", "17: 92 40 7F"}));
    EXPECT_EQ(row(2).text(TrackCell::Voic), "35");
    EXPECT_EQ(row(2).text(TrackCell::Chan), "TRI");
}

TEST_F(GbChordTest, RestsInAChordSoundNothing) {
    // Tick 0: the chord C, D. Tick 1: E and a rest, where the list held D before. Tick 3: a rest
    // alone ends the chord.
    startSong({{0xD8, 0x00, 0xF0, 0xD4, 0x10, 0xD8, 0x01, 0xF0, 0x30, 0xD8, 0x00, 0xF0, 0x50, 0xD8,
                0x01, 0xF0, 0x01, 0x00, 0xFF}});
    EXPECT_EQ(runTimedTicks(4), (MidiTexts{"0: 90 48 7F", "0: 90 4A 7F", "1: 80 48 00",
                                           "1: 80 4A 00", "1: 90 4C 7F", "3: 80 4C 00"}));
    EXPECT_EQ(row(0).text(TrackCell::Note), "---");
}

TEST_F(GbChordTest, DisplayJoinsTheNotesAndVelocitiesOfTheChord) {
    startSong({{0xD8, 0x00, 0xF0, 0xD4, 0x35, 0xDC, 0xA0, 0x10, 0xD8, 0x03, 0xF0, 0x00}});
    runTicks(1);
    EXPECT_EQ(row(0).text(TrackCell::Note), "D6/C6/---") << "the keys sent, and a rest";
    EXPECT_EQ(row(0).text(TrackCell::Velocity), "127/85/127");
    EXPECT_EQ(row(0).text(TrackCell::Extra), "---");
    EXPECT_EQ(row(0).text(TrackCell::Len), "3");
    program.display.cM = true;
    startSong({{0xD8, 0x01, 0xF0, 0xD4, 0x35}});
    runTicks(1);
    EXPECT_EQ(row(0).text(TrackCell::Note), "74");
}

TEST_F(GbChordTest, WithoutADisplayTheSameNotesAreSentAndNoCellIsWritten) {
    // A voice command, a chord of two notes and a wait, then a second chord.
    const GbBytes song = {0xD8, 0x00, 0xF0, 0xD4, 0xDB, 0x05, 0x35, 0xDC, 0xA0,
                          0x10, 0xD8, 0x03, 0xF0, 0x00, 0x52, 0x60, 0xFF};
    startSong({song});
    const MidiTexts shown = runTicks(12);
    ASSERT_GE(notesOnly(shown).size(), 3u);
    ASSERT_EQ(row(0).text(TrackCell::Voic), "5");
    ASSERT_FALSE(row(0).text(TrackCell::Note).empty());

    program.display.rows = {};
    program.displayShown = false;
    program.session.tick = 0;
    startSong({song});
    EXPECT_EQ(runTicks(12), shown);
    for (const TrackCell cell : {TrackCell::Voic, TrackCell::Chan, TrackCell::Note,
                                 TrackCell::Velocity, TrackCell::Extra, TrackCell::Len}) {
        EXPECT_EQ(row(0).text(cell), "") << static_cast<int>(cell);
    }
}

TEST_F(GbChordTest, UncheckedRowSendsNoNoteWhileTheRestGoesOn) {
    startSong({speedOne + GbBytes{0xDB, 0x05, 0x10, 0x30, 0xDA, 0x00, 0x90, 0x50}});
    row(0).enabled = false;
    EXPECT_EQ(runTicks(2), (MidiTexts{"C0 05"}));
    EXPECT_EQ(row(0).text(TrackCell::Note), "D6");
    EXPECT_EQ(row(0).text(TrackCell::Voic), "5");
    EXPECT_TRUE(track(0).notesPending);
    row(0).enabled = true;
    EXPECT_EQ(runTicks(1), (MidiTexts{"90 4C 7F"}));
    EXPECT_EQ(program.session.tempo, 61);
}

} // namespace
} // namespace vemmo

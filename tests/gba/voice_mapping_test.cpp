/*
 * Checks how a voice's kind decides what goes out as MIDI: note and pan texts, channel, velocity,
 * volume and program selection. The first tests call pure functions with tables of values. The
 * later ones fill the rig's voice table, set a track's voice number and then call the code that
 * looks the kind up, so the table entry must be written before the call. The last test plays a
 * small song tick by tick, where the drum program selected last carries over from one chord to the
 * next.
 */
#include "fixtures/gba_session_rig.h"
#include "gba/voice_mapping.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::MidiList;
using testing_support::oneSong;

// The octave is the key divided by 12 without an offset, so 60 gives C5 and 255 = 21 x 12 + 3
// gives D#21. Keys above 127 still get a name, because a shifted or raw key can be shown.
TEST(NoteNames, NamesAndNumbers) {
    EXPECT_EQ(noteNameText(60, false), "C5");
    EXPECT_EQ(noteNameText(61, false), "C#5");
    EXPECT_EQ(noteNameText(0, false), "C0");
    EXPECT_EQ(noteNameText(11, false), "B0");
    EXPECT_EQ(noteNameText(127, false), "G10");
    EXPECT_EQ(noteNameText(255, false), "D#21");
    EXPECT_EQ(noteNameText(60, true), "60");
    // A chord's cell: each note after a "/".
    std::string chord;
    appendNoteName(chord, 60, false);
    for (const int key : {64, 127, 255}) {
        appendNoteName(chord, key, false, true);
    }
    // The last argument puts the "/" in front, and the one before it chooses numbers over names. A
    // key of 300 is written out in full.
    appendNoteName(chord, 300, true, true);
    EXPECT_EQ(chord, "C5/E5/G10/D#21/300");
}

// The number is the distance from 64: 48 gives L16 and 80 gives R16. Values above 127 are not
// limited, so 255 gives 255 - 64 = R191.
TEST(PanTexts, CentreLeftAndRight) {
    EXPECT_EQ(panText(64), "C");
    EXPECT_EQ(panText(48), "L16");
    EXPECT_EQ(panText(0), "L64");
    EXPECT_EQ(panText(80), "R16");
    EXPECT_EQ(panText(127), "R63");
    EXPECT_EQ(panText(255), "R191");
}

// Kinds 128 to 251 play on channel index 9, the MIDI drum channel; the others keep the track's own
// channel, here 3. The cases sit on both sides of the borders at 128 and 252.
TEST(VoiceKinds, ChannelTextAndNoteChannel) {
    struct Case {
        int program;
        const char* text;
        int channel;
    };
    const Case cases[] = {{0, "DIR", 3},   {127, "DIR", 3}, {128, "DIR", 9}, {129, "NOI", 9},
                          {130, "DIR", 9}, {251, "DIR", 9}, {252, "SQ1", 3}, {253, "SQ2", 3},
                          {254, "TRI", 3}, {255, "DIR", 3}};
    for (const Case& c : cases) {
        // With a std::string on one side the texts are compared by their characters, not by their
        // addresses.
        EXPECT_EQ(voiceKindText(c.program), std::string(c.text)) << c.program;
        EXPECT_EQ(noteChannelOf(c.program, 3), c.channel) << c.program;
    }
}

// Only kinds from 128 up scale with the volume, and from 252 up the velocity also counts one and a
// half times. Rounding comes before the limit of 127.
TEST(VoiceKinds, VelocitiesScaleWithKindAndVolume) {
    struct Case {
        int velocity;
        int volume;
        int program;
        int sent;
    };
    const Case cases[] = {
        {100, 100, 40, 100},  // sampled: the velocity as it is
        {100, 10, 127, 100},  // whatever the volume
        {100, 100, 128, 79},  // drum kit: 100 x 100 / 127 = 78.7
        {100, 100, 129, 79},  // noise
        {100, 127, 252, 127}, // square: 150 limited
        {100, 64, 253, 76},   // 100 x 1.5 x 64 / 127 = 75.59
        {100, 127, 255, 127}, // the unnamed kind 255 scales like the generators
        {127, 255, 128, 127}, // a volume above 127 is limited too
        {1, 127, 254, 2},     // 1.5 rounds to the even 2
        {5, 127, 254, 8},     // 7.5 rounds to the even 8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noteVelocity(c.velocity, c.volume, c.program), c.sent)
            << c.velocity << " at volume " << c.volume << ", kind " << c.program;
    }
}

// The generators' and drums' velocities are worked out in whole numbers; every velocity and
// volume a track can hold must round as the floating-point scaling does, ties included.
TEST(VoiceKinds, VelocitiesInWholeNumbersRoundAsTheScaledValue) {
    for (const int program : {128, 129, 130, 251, 252, 253, 254, 255}) {
        for (int velocity = 0; velocity <= 255; ++velocity) {
            for (int volume = 0; volume <= 255; ++volume) {
                // Ties arise only for the generators: 3 x velocity x volume / 254 ends in one half
                // when one of the two is 127 and the other is odd. A drum's product divided by 127
                // cannot end in one half, as 127 is odd.
                const double scaled = (program >= 252 ? velocity * 1.5 : velocity) * volume / 127.0;
                const int expected = std::min(roundHalfEven(scaled), 127);
                if (noteVelocity(velocity, volume, program) != expected) {
                    ADD_FAILURE() << velocity << " at volume " << volume << ", kind " << program
                                  << ": " << noteVelocity(velocity, volume, program) << " not "
                                  << expected;
                    // The loops cover 8 x 256 x 256 = 524,288 cases, so the test stops at the
                    // first mismatch instead of reporting every later one.
                    return;
                }
            }
        }
    }
}

TEST(VoiceKinds, VolumeValues) {
    EXPECT_EQ(volumeValue(5, 252), 8);
    EXPECT_EQ(volumeValue(3, 253), 4);
    EXPECT_EQ(volumeValue(85, 254), 127);
    EXPECT_EQ(volumeValue(80, 254), 120);
    EXPECT_EQ(volumeValue(100, 254), 127);
    EXPECT_EQ(volumeValue(100, 128), 100) << "drum and noise voices keep their volume";
    EXPECT_EQ(volumeValue(200, 40), 127);
}

TEST(VoiceKinds, TheVolumeControllerFollowsTheTracksVoiceAndTheInstruments) {
    // Generators' volumes times 1.5 (halves to even), every other kind's as they are, each limited
    // to 127; with the game's instruments every kind's as it is. Voice 135 plays entry 7.
    constexpr std::array<int, 8> volumes = {0, 1, 3, 5, 80, 84, 100, 255};
    constexpr std::array<int, 8> asTheyAre = {0, 1, 3, 5, 80, 84, 100, 127};
    constexpr std::array<int, 8> generators = {0, 2, 4, 8, 120, 126, 127, 127};
    struct Case {
        int program;
        bool gameInstruments;
        std::array<int, 8> values;
    };
    const Case cases[] = {
        {40, false, asTheyAre},   {128, false, asTheyAre},  {129, false, asTheyAre},
        {251, false, asTheyAre},  {252, false, generators}, {253, false, generators},
        {254, false, generators}, {255, false, generators}, {252, true, asTheyAre},
        {40, true, asTheyAre},
    };
    for (const Case& c : cases) {
        // Both numbers reach the same entry, since 135 - 128 = 7, and must therefore give the same
        // values.
        for (const int voice : {7, 135}) {
            SCOPED_TRACE(std::to_string(c.program) + (c.gameInstruments ? " game" : " gm") +
                         " voice " + std::to_string(voice));
            GbaRig rig;
            rig.program->instrumentMap.voiceTable[7].program = static_cast<std::uint8_t>(c.program);
            rig.program->request.instruments =
                c.gameInstruments ? Instruments::Game : Instruments::General;
            rig.track(3).voice = static_cast<std::uint8_t>(voice);
            for (std::size_t i = 0; i < volumes.size(); ++i) {
                EXPECT_EQ(trackVolumeValue(*rig.program, rig.track(3), volumes[i]), c.values[i])
                    << "volume " << volumes[i];
                // With General instruments the track's value must equal volumeValue for the kind
                // in its table entry. With the game's instruments the two differ for generators:
                // volume 80 stays 80 instead of becoming 120.
                if (!c.gameInstruments) {
                    EXPECT_EQ(trackVolumeValue(*rig.program, rig.track(3), volumes[i]),
                              volumeValue(volumes[i], c.program))
                        << "volume " << volumes[i];
                }
            }
        }
    }
}

// The low digit of the status byte is the channel: 2 for the track's own, 9 for drums. Where
// controller 32 is sent it comes before the program change, because a MIDI bank select takes
// effect with the next program change. The Game Boy mode replaces program 40 by 80. Kind 255 gets
// the drum channel's message here, although noteChannelOf keeps its notes on the track's channel.
TEST(VoiceChanges, MessagesAndTextsByKind) {
    struct Case {
        int program;
        bool gbMode;
        MidiList sent;
        const char* chan;
    };
    const Case cases[] = {
        {40, false, {{0xC2, 40, 0}}, "DIR"},
        {40, true, {{0xB2, 32, 6}, {0xC2, 80, 0}}, "DIR"},
        {128, false, {{0xC9, 0, 0}}, "DIR"},
        {129, false, {{0xC9, 0, 0}}, "NOI"},
        {200, false, {{0xC9, 0, 0}}, "DIR"},
        {252, false, {{0xB2, 32, 6}, {0xC2, 80, 0}}, "SQ1"},
        {253, true, {{0xB2, 32, 6}, {0xC2, 80, 0}}, "SQ2"},
        {254, false, {{0xB2, 32, 6}, {0xC2, 81, 0}}, "TRI"},
        {255, false, {{0xC9, 0, 0}}, "DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        GbaRig rig;
        rig.program->instrumentMap.voiceTable[7].program = static_cast<std::uint8_t>(c.program);
        rig.program->request.gbMode = c.gbMode;
        rig.track(2).voice = 7;
        rig.program->midiOut.open(-1);
        changeVoice(*rig.program, 2);
        EXPECT_EQ(rig.takeMessages(), c.sent);
        EXPECT_EQ(rig.row(2).text(TrackCell::Voic), "7");
        EXPECT_EQ(rig.row(2).text(TrackCell::Chan), c.chan);
    }
}

// Only the lookup drops the high bit, 130 - 128 = 2; the cell still shows the stored 130.
TEST(VoiceChanges, AVoiceBeyondTheTableUsesTheEntryOfItsLowBits) {
    GbaRig rig;
    rig.program->instrumentMap.voiceTable[2].program = 33;
    rig.track(0).voice = 130;
    rig.program->midiOut.open(-1);
    changeVoice(*rig.program, 0);
    EXPECT_EQ(rig.takeMessages(), (MidiList{{0xC0, 33, 0}}));
    EXPECT_EQ(rig.row(0).text(TrackCell::Voic), "130");
}

TEST(DrumPrograms, AKitProgramIsSelectedOnlyWhenItChanges) {
    // Voice 0 is a drum kit, voice 1 the noise generator.
    GbaRig rig;
    // The gate of 0xD4 is 2 x 4 + 1 = 9 ticks and the wait 0x81 lasts 2, so a chord still sounds
    // when the next one begins. Its note-offs therefore come from the new key, not from the gate.
    rig.load(oneSong({{0xD4, 0x24, 0x64, 0x00, 0x26, 0x64, 0x00, 0x28, 0x64, 0x00, 0x81, //
                       0xBD, 0x00, 0xD4, 0x24, 0x81,                                     //
                       0xBD, 0x01, 0xD4, 0x24, 0x81}},
                     {{0, 0x80}, {1, 0x04}}));
    // An assertion that ends the test, because the steps below have no meaning without a playable
    // song.
    ASSERT_EQ(rig.setUp(), SongStart::Playable);
    InstrumentMap& map = rig.program->instrumentMap;
    map.drumProgramMap[0x24] = 25;
    map.drumProgramMap[0x26] = 25;
    map.drumProgramMap[0x28] = 128; // no program
    map.noiseProgramMap[0x24] = 40;
    map.noiseKeyMap[0x24] = 42;
    // Keys 0x24 and 0x26 share program 25, so it is sent once, before the first note. Key 0x28 has
    // no program and sends none.
    EXPECT_EQ(rig.step(),
              (MidiList{{0xC9, 25, 0}, {0x99, 36, 100}, {0x99, 38, 100}, {0x99, 40, 100}}));
    rig.step();
    // The voice change selects kit 0, but the chord's kit program equals the one selected last.
    EXPECT_EQ(
        rig.step(),
        (MidiList{{0xC9, 0, 0}, {0x89, 36, 0}, {0x89, 38, 0}, {0x89, 40, 0}, {0x99, 36, 100}}));
    rig.step();
    // The noise voice uses its own maps: key 0x24 sounds as 42, and its program 40 differs from
    // the remembered 25, so it is selected just before the note.
    EXPECT_EQ(rig.step(), (MidiList{{0xC9, 0, 0}, {0x89, 36, 0}, {0xC9, 40, 0}, {0x99, 42, 100}}));
    EXPECT_EQ(rig.program->drumChannelProgram, 40);
}

} // namespace
} // namespace vemmo

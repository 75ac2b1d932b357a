// The engine's own reading of a song for the console's sound, against the engine's figures:
// tempo and ticks, gates, pitch tables, track volume and pan, the LFO, allocation and stealing,
// the legacy channels' envelope writes; and the same note starts as the MIDI reading.
#include "fixtures/gba_rom_builder.h"
#include "gba/gba_sound_player.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vemmo {
namespace {

using namespace testing_support;

void putWord(TrackBytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.emplace_back(static_cast<int>(value >> (8 * i) & 0xFF));
    }
}

// A voice record: type, key, length, pan/sweep, then the pointer (a label) or a parameter word,
// then the envelope.
TrackBytes voiceRecord(int type, TrackItem pointer, std::array<int, 4> envelope) {
    TrackBytes bytes = {type, 60, 0, 0, pointer};
    for (int value : envelope) {
        bytes.emplace_back(value);
    }
    return bytes;
}

TrackBytes psgRecord(int type, std::uint32_t parameter, std::array<int, 4> envelope,
                     int sweep = 0) {
    TrackBytes bytes = {type, 60, 0, sweep};
    putWord(bytes, parameter);
    for (int value : envelope) {
        bytes.emplace_back(value);
    }
    return bytes;
}

// The voices of the tests: 0 a looping sampled voice at full sustain, 1 square 1 (A2 D3 S8 R2),
// 2 square 2 of the game's usual A0 D0 S15 R0, 3 a sampled voice with a release.
GbaRomPlan soundPlan(std::vector<TrackBytes> tracks) {
    GbaRomPlan plan;
    GbaDataBlock sample{"sample", {}};
    TrackBytes& s = sample.bytes;
    s = {0, 0, 0, 0x40};
    putWord(s, 13379 * 1024);
    putWord(s, 0);
    putWord(s, 64);
    for (int i = 0; i < 65; ++i) {
        s.emplace_back(i % 2 == 0 ? 0x40 : 0xC0);
    }
    GbaDataBlock voices{"voices", {}};
    const std::vector<TrackBytes> records = {
        voiceRecord(0x00, pointerTo("sample"), {255, 0, 255, 0}), psgRecord(0x01, 2, {2, 3, 8, 2}),
        psgRecord(0x02, 2, {0, 0, 15, 0}),
        voiceRecord(0x00, pointerTo("sample"), {255, 0, 255, 200})};
    for (const TrackBytes& record : records) {
        voices.bytes.insert(voices.bytes.end(), record.begin(), record.end());
    }
    // 4: a key split, sampled below key 60 and square 2 from there; 5: a drum kit whose key 36
    // plays the sample at key 48, panned.
    const TrackBytes split = {0x40, 0, 0, 0, pointerTo("splitVoices"), pointerTo("splitKeys")};
    const TrackBytes kit = {0x80, 0, 0, 0, pointerTo("kitVoices"), 0, 0, 0, 0};
    voices.bytes.insert(voices.bytes.end(), split.begin(), split.end());
    voices.bytes.insert(voices.bytes.end(), kit.begin(), kit.end());
    // 6: the wave channel, 7: 7-bit noise; both A0 D0 S15 R0.
    const TrackBytes wave = voiceRecord(0x03, pointerTo("wave"), {0, 0, 15, 0});
    const TrackBytes noise = psgRecord(0x04, 1, {0, 0, 15, 0});
    voices.bytes.insert(voices.bytes.end(), wave.begin(), wave.end());
    voices.bytes.insert(voices.bytes.end(), noise.begin(), noise.end());
    voices.bytes.resize(12 * 128, TrackItem(0));
    GbaDataBlock waveData{"wave", {}};
    for (int i = 0; i < 16; ++i) {
        waveData.bytes.emplace_back(0x10 * i + 15 - i);
    }
    GbaDataBlock splitVoices{"splitVoices",
                             voiceRecord(0x00, pointerTo("sample"), {255, 0, 255, 0})};
    const TrackBytes splitSquare = psgRecord(0x02, 1, {0, 0, 15, 0});
    splitVoices.bytes.insert(splitVoices.bytes.end(), splitSquare.begin(), splitSquare.end());
    GbaDataBlock splitKeys{"splitKeys", {}};
    for (int key = 0; key < 128; ++key) {
        splitKeys.bytes.emplace_back(key < 60 ? 0 : 1);
    }
    GbaDataBlock kitVoices{"kitVoices", {}};
    kitVoices.bytes.resize(12 * 36, TrackItem(0));
    const TrackBytes drum = {0x00, 48, 0, 0x80 | 100, pointerTo("sample"), 255, 0, 255, 0};
    kitVoices.bytes.insert(kitVoices.bytes.end(), drum.begin(), drum.end());
    kitVoices.bytes.resize(12 * 128, TrackItem(0));
    plan.blocks = {sample, voices, splitVoices, splitKeys, kitVoices, waveData};
    GbaSongPlan song;
    song.tracks = std::move(tracks);
    song.voiceTable = "voices";
    plan.songs.push_back(std::move(song));
    return plan;
}

struct SoundRig {
    GbaRom built;
    RomImage rom;
    std::unique_ptr<GbaSoundPlayer> player = std::make_unique<GbaSoundPlayer>();
    std::vector<GbaSoundNoteStart> notes;
    std::vector<std::pair<int, std::uint8_t>> writes;
    std::vector<float> out;

    explicit SoundRig(std::vector<TrackBytes> tracks, int reverbByte = 0, int loopLimit = 0) {
        built = buildGbaRom(soundPlan(std::move(tracks)));
        built.bytes[static_cast<std::size_t>(built.songs[0].headerOffset + 3)] =
            static_cast<std::uint8_t>(reverbByte);
        openRomBytes(rom, built.bytes);
        rom.path = "test.gba";
        player->noteStarts = &notes;
        player->registerWrites = &writes;
        std::string error;
        EXPECT_TRUE(startGbaSoundSong(*player, rom, 0x100, 0, {}, loopLimit, error)) << error;
        writes.clear();
    }
    bool frame() { return playGbaSoundFrame(*player, out); }
    GbaSoundTrack& track(int t) { return player->tracks[static_cast<std::size_t>(t)]; }
    GbaMixerChannel& channel(int c) { return player->mixer.channels[static_cast<std::size_t>(c)]; }
};

constexpr int fine = 0xB1; // FINE

TEST(GbaSoundPitch, SampleRatesOfKeysAndFineTune) {
    constexpr std::uint32_t rate = 13379 * 1024;
    struct Case {
        int key, fine;
        std::uint32_t hertz;
    };
    const Case cases[] = {{60, 0, 13379}, {61, 0, 14174}, {72, 0, 26758},   {48, 0, 6689},
                          {69, 0, 22500}, {0, 0, 418},    {127, 0, 641467}, {60, 128, 13776}};
    for (const Case& c : cases) {
        EXPECT_EQ(gbaKeyFrequency(rate, c.key, c.fine), c.hertz) << c.key << " " << c.fine;
    }
    EXPECT_EQ(gbaKeyFrequency(22050 * 1024, 60, 0), 22050u);
    // The steps in 2^-23 input samples per output sample.
    const int divisor = gbaMixerMode(4).divisor;
    EXPECT_EQ(13379u * static_cast<std::uint32_t>(divisor), 8388633u);
    EXPECT_EQ(22050u * static_cast<std::uint32_t>(divisor), 13825350u);
    // Past key 178 the table stops at its last semitone.
    EXPECT_EQ(gbaKeyFrequency(rate, 200, 0), gbaKeyFrequency(rate, 178, 255));
}

TEST(GbaSoundPitch, LegacyRegisterValues) {
    struct Case {
        int key, fine, value;
    };
    const Case cases[] = {{36, 0, 44},   {20, 200, 44},   {48, 0, 1046},
                          {60, 0, 1547}, {69, 0, 1750},   {72, 0, 1797},
                          {84, 0, 1922}, {60, 128, 1561}, {127, 0, 2037}};
    for (const Case& c : cases) {
        EXPECT_EQ(gbaPsgFrequency(c.key, c.fine), c.value) << c.key;
    }
    const struct {
        int key;
        int value;
    } noise[] = {{0, 0xD7},  {21, 0xD7}, {22, 0xD6}, {40, 0x94}, {60, 0x44},
                 {76, 0x04}, {77, 0x03}, {80, 0x00}, {127, 0x00}};
    for (const auto& c : noise) {
        EXPECT_EQ(gbaNoiseValue(c.key), c.value) << c.key;
    }
}

TEST(GbaSoundSequencer, TicksPerFrameFollowTheTempo) {
    // No tempo: one tick a frame. TEMPO 60 in the first tick: 1, 0, 1, 1, 1, 1, then 0 again.
    for (const bool tempo : {false, true}) {
        TrackBytes track;
        if (tempo) {
            track = {0xBB, 60};
        }
        track.insert(track.end(), {label("loop"), 0xB0, 0xB2, pointerTo("loop")});
        SoundRig rig({track});
        std::vector<int> ticks;
        for (int frame = 0; frame < 11; ++frame) {
            const std::uint32_t before = rig.player->clock;
            runGbaSoundSequencer(*rig.player);
            ticks.push_back(static_cast<int>(rig.player->clock - before));
        }
        EXPECT_EQ(ticks, tempo ? (std::vector<int>{1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1})
                               : std::vector<int>(11, 1))
            << tempo;
    }
}

TEST(GbaSoundSequencer, WaitsGatesAndTheirExtraTicks) {
    // Wait 0x99 (28 ticks), then note 0xE7 (24) with 3 extra ticks: note-off 27 ticks later.
    SoundRig rig({{0xBD, 0, 0xBE, 127, 0x99, 0xE7, 60, 100, 3, 0xB0, 0xB0, fine}});
    for (int tick = 0; tick <= 28; ++tick) {
        runGbaSoundTick(*rig.player);
    }
    ASSERT_EQ(rig.notes.size(), 1u);
    EXPECT_EQ(rig.notes[0].tick, 28u);
    EXPECT_EQ(rig.player->links[0].gate, 27);
    for (int tick = 29; tick < 28 + 27; ++tick) {
        runGbaSoundTick(*rig.player);
    }
    EXPECT_FALSE(rig.channel(0).noteOff);
    runGbaSoundTick(*rig.player);
    EXPECT_TRUE(rig.channel(0).noteOff);
}

TEST(GbaSoundSequencer, TieEndsOnlyTheNewestNoteOfItsKey) {
    // Two ties of key 60 and one of 62 on one track; EOT 60 releases the second one only.
    SoundRig rig({{0xBD, 0, 0xCF, 60, 100, 0x81, 0xCF, 60, 0x81, 0xCF, 62, 0x81, 0xCE, 60, 0x81,
                   0xB0, fine}});
    for (int tick = 0; tick < 4; ++tick) {
        runGbaSoundTick(*rig.player);
    }
    EXPECT_FALSE(rig.channel(0).noteOff);
    EXPECT_TRUE(rig.channel(1).noteOff);
    EXPECT_FALSE(rig.channel(2).noteOff);
    // Running status: a bare key byte at a command's place is another note of that length (the
    // 0 after the velocity is the first note's extra gate).
    SoundRig running({{0xBD, 0, 0xD3, 60, 90, 0, 62, 0x81, 64, 0xB0, fine}});
    runGbaSoundTick(*running.player);
    runGbaSoundTick(*running.player);
    ASSERT_EQ(running.notes.size(), 3u);
    EXPECT_EQ(running.notes[1].key, 62);
    EXPECT_EQ(running.notes[2].tick, 1u);
    EXPECT_EQ(running.player->links[2].velocity, 90);
    EXPECT_EQ(running.player->links[2].gate, 4);
    EXPECT_EQ(running.player->links[0].gate, 3);
}

TEST(GbaSoundSequencer, NoteOffInItsStartFrameIsNeverHeard) {
    // Three ticks a frame from frame 1: a one-tick note starts and ends inside frame 1, on a
    // sampled voice and on square 2 alike.
    for (const int voice : {0, 2}) {
        SoundRig rig({{0xBB, 255, 0xBD, voice, 0xBE, 127, 0x81, 0xD0, 60, 127, 0x81, 0xB0, fine}});
        rig.frame();
        rig.writes.clear();
        rig.out.clear();
        rig.frame();
        EXPECT_EQ(rig.notes.size(), 1u);
        EXPECT_FALSE(rig.channel(0).active);
        EXPECT_FALSE(rig.player->psg[1].active);
        EXPECT_EQ(rig.out, std::vector<float>(rig.out.size(), 0.0f)) << voice;
        if (voice == 2) {
            // The oscillator-off writes, and no trigger of the note.
            EXPECT_EQ(rig.writes,
                      (std::vector<std::pair<int, std::uint8_t>>{{0x69, 0x08}, {0x6D, 0x80}}));
        }
    }
}

TEST(GbaSoundSequencer, ScratchMemoryCountsARepeat) {
    // Cell 4 := 3; each pass plays a note and subtracts cell 5 (1) until cell 4 is 0.
    SoundRig rig({{0xB9, 0,    4,    3, 0xB9, 0, 5,    1, 0xBD, 0, label("loop"),     0xD0, 60,
                   100,  0x81, 0xB9, 5, 4,    5, 0xB9, 7, 4,    0, pointerTo("loop"), 0xB9, 18,
                   0,    0,    fine}});
    for (int tick = 0; tick < 10; ++tick) {
        runGbaSoundTick(*rig.player);
    }
    EXPECT_EQ(rig.notes.size(), 3u);
    EXPECT_EQ(rig.player->memory[4], 0);
    EXPECT_FALSE(rig.track(0).inUse);
}

TEST(GbaSoundSequencer, SubVoicesOfSplitsAndKits) {
    // The split's key 50 plays its sampled voice at key 50, key 72 its square; the kit's key 36
    // plays at the drum's own key 48 with its rhythm pan; a kit key with an empty record (a
    // sampled voice without a sample) takes no channel.
    SoundRig rig(
        {{0xBD, 4, 0xBE, 127, 0xCF, 50, 127, 0xCF, 72, 0xBD, 5, 0xCF, 36, 0xCF, 37, 0xB0, fine}});
    runGbaSoundTick(*rig.player);
    EXPECT_EQ(rig.player->links[0].pitchKey, 50);
    EXPECT_EQ(rig.channel(0).frequency, gbaKeyFrequency(13379 * 1024, 50, 0));
    EXPECT_TRUE(rig.player->psg[1].active);
    EXPECT_EQ(rig.player->psg[1].frequency, gbaPsgFrequency(72, 0));
    EXPECT_EQ(rig.player->links[1].midiKey, 36);
    EXPECT_EQ(rig.player->links[1].pitchKey, 48);
    EXPECT_EQ(rig.player->links[1].rhythmPan, 72);
    EXPECT_EQ(rig.channel(1).frequency, gbaKeyFrequency(13379 * 1024, 48, 0));
    // Rhythm pan 72 moves the drum right: right = 127 x 200 x 127 / 16384, left 127 x 55 x 126.
    EXPECT_EQ(rig.channel(1).right, 196);
    EXPECT_EQ(rig.channel(1).left, 53);
    EXPECT_FALSE(rig.channel(2).active);
    EXPECT_EQ(rig.notes.size(), 4u);
}

TEST(GbaSoundSequencer, ExtendedCommandsReachTheNextNotes) {
    // Echo level 20 and length 3, start offset 5, release 99, then a 3-tick exact wait.
    SoundRig rig({{0xBD, 0,  0xCD, 0x08, 20,  0xCD, 0x09, 3, 0xCD, 0x0D, 5,  0,    0,   0, 0xCD,
                   0x07, 99, 0xCF, 60,   100, 0xCD, 0x0C, 3, 0,    0xCF, 62, 0xB0, fine}});
    runGbaSoundTick(*rig.player);
    EXPECT_EQ(rig.channel(0).echoLevel, 20);
    EXPECT_EQ(rig.channel(0).echoLength, 3);
    EXPECT_EQ(rig.channel(0).startOffset, 5u);
    EXPECT_EQ(rig.channel(0).release, 99);
    for (int tick = 1; tick <= 3; ++tick) {
        EXPECT_EQ(rig.notes.size(), 1u) << tick;
        runGbaSoundTick(*rig.player);
    }
    ASSERT_EQ(rig.notes.size(), 2u);
    EXPECT_EQ(rig.notes[1].tick, 3u);
}

TEST(GbaSoundVolume, TrackAndChannelLevelsAndTheFramesGains) {
    // Velocity 127, VOL 127, centre.
    SoundRig rig({{0xBD, 0, 0xBE, 127, 0xBF, 64, 0xCF, 60, 127, 0xB0, fine}});
    rig.frame();
    EXPECT_EQ(rig.track(0).trackRight, 127);
    EXPECT_EQ(rig.track(0).trackLeft, 126);
    EXPECT_EQ(rig.channel(0).right, 126);
    EXPECT_EQ(rig.channel(0).left, 124);
    EXPECT_EQ(rig.channel(0).gainRight, 101);
    EXPECT_EQ(rig.channel(0).gainLeft, 100);
    // Velocity 100, VOL 100: right 78, left 76; PAN 0: right 0, left 253 and 249.
    SoundRig soft({{0xBD, 0, 0xBE, 100, 0xCF, 60, 100, 0xB0, fine}});
    soft.frame();
    EXPECT_EQ(soft.channel(0).right, 78);
    EXPECT_EQ(soft.channel(0).left, 76);
    SoundRig hard({{0xBD, 0, 0xBE, 127, 0xBF, 0, 0xCF, 60, 127, 0xB0, fine}});
    hard.frame();
    EXPECT_EQ(hard.track(0).trackRight, 0);
    EXPECT_EQ(hard.track(0).trackLeft, 253);
    EXPECT_EQ(hard.channel(0).left, 249);
    // A volume change reaches the sounding channel at the frame's push.
    SoundRig change({{0xBD, 0, 0xBE, 127, 0xCF, 60, 127, 0x81, 0xBE, 64, 0xB0, fine}});
    change.frame();
    EXPECT_EQ(change.channel(0).right, 126);
    change.frame();
    EXPECT_EQ(change.track(0).trackRight, 64);
    EXPECT_EQ(change.channel(0).right, 63);
}

TEST(GbaSoundVolume, LegacyGoalRoutingAndFirstWrite) {
    // Square 2 (A0 D0 S15): velocity 100, VOL 100 gives goal 9, written as NR22 = 0x98 with a
    // trigger; hard left routes it to the left output only, at goal 15.
    SoundRig rig({{0xBD, 2, 0xBE, 100, 0xCF, 60, 100, 0xB0, fine}});
    rig.frame();
    EXPECT_EQ(rig.player->psg[1].goal, 9);
    const std::vector<std::pair<int, std::uint8_t>> expected = {
        {0x68, 0x80}, {0x6C, 0x0B}, {0x6D, 0x06}, {0x81, 0x22}, {0x69, 0x98}, {0x6D, 0x86}};
    EXPECT_EQ(rig.writes, expected);
    SoundRig left({{0xBD, 2, 0xBE, 127, 0xBF, 0, 0xCF, 60, 127, 0xB0, fine}});
    left.frame();
    EXPECT_EQ(left.player->psg[1].goal, 15);
    EXPECT_EQ(left.player->psgShadow[0x81 - 0x60], 0x20);
    EXPECT_TRUE(left.player->apu.channels[1].enabled);
}

TEST(GbaSoundLegacy, WaveAndNoiseNoteStartWrites) {
    // The wave is loaded with its DAC off, triggered silent by the pitch write, then turned on
    // and triggered again by the volume write; the same wave is not loaded twice.
    SoundRig wave(
        {{0xBD, 6, 0xBE, 127, 0xCF, 60, 127, 0x81, 0xCE, 60, 0x81, 0xCF, 60, 0xB0, fine}});
    wave.frame();
    std::vector<std::pair<int, std::uint8_t>> expected = {{0x70, 0x40}};
    for (int i = 0; i < 16; ++i) {
        expected.emplace_back(0x90 + i, static_cast<std::uint8_t>(0x10 * i + 15 - i));
    }
    const std::vector<std::pair<int, std::uint8_t>> start = {
        {0x70, 0x00}, {0x72, 0x00}, {0x74, 0x0B}, {0x75, 0x86},
        {0x81, 0x44}, {0x73, 0x20}, {0x70, 0x80}, {0x75, 0x86}};
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_EQ(wave.writes, expected);
    EXPECT_TRUE(wave.player->apu.channels[2].enabled);
    wave.writes.clear();
    wave.frame();
    EXPECT_EQ(wave.writes, (std::vector<std::pair<int, std::uint8_t>>{{0x70, 0x00}})); // off
    wave.writes.clear();
    wave.frame();
    EXPECT_EQ(wave.writes, start);
    // Noise: the width bit from the voice, the clock bits from the key.
    SoundRig noise({{0xBD, 7, 0xBE, 127, 0xCF, 60, 127, 0xB0, fine}});
    noise.frame();
    EXPECT_EQ(noise.writes, (std::vector<std::pair<int, std::uint8_t>>{{0x78, 0x00},
                                                                       {0x7C, 0x08},
                                                                       {0x7C, 0x4C},
                                                                       {0x7D, 0x00},
                                                                       {0x81, 0x88},
                                                                       {0x79, 0xF8},
                                                                       {0x7D, 0x80}}));
    EXPECT_TRUE(noise.player->apu.channels[3].enabled);
    EXPECT_TRUE(noise.player->apu.channels[3].shortWidth);
}

TEST(GbaSoundLegacy, ASquareAtFullVolumeSwingsAsTheGbaWeighsIt) {
    // Goal 15 at NR50 7: a swing of 120 of the 1024 units of DirectSound's full swing.
    SoundRig rig({{0xBD, 2, 0xBE, 127, 0xCF, 60, 127, 0xB0, fine}});
    for (int frame = 0; frame < 30; ++frame) {
        rig.frame();
    }
    // The RMS of a square of half-swing 0.117 is 0.117; the chip's capacitor and band limit
    // move it by a few per cent.
    double energy = 0;
    std::size_t count = 0;
    for (std::size_t i = rig.out.size() / 2; i < rig.out.size(); i += 2) {
        energy += static_cast<double>(rig.out[i]) * rig.out[i];
        ++count;
    }
    const double rms = std::sqrt(energy / static_cast<double>(count));
    EXPECT_NEAR(rms, 60.0 / 512.0, 0.01) << rms;
}

TEST(GbaSoundPitch, TrackOffsetsFromBendAndTune) {
    SoundRig rig({{0xC0, 127, 0xC1, 2, 0xB0, fine}, {0xC8, 0, 0xB0, fine}});
    runGbaSoundSequencer(*rig.player);
    EXPECT_EQ(rig.track(0).keyOffset, 1);
    EXPECT_EQ(rig.track(0).fine, 248);
    EXPECT_EQ(rig.track(1).keyOffset, -1);
    EXPECT_EQ(rig.track(1).fine, 0);
}

TEST(GbaSoundLfo, TriangleOutputsPerTick) {
    struct Case {
        int speed, depth;
        std::vector<int> outputs;
    };
    const Case cases[] = {
        {22, 10, {3, 6, 9, 6, 2, -1, -5, -8, -10, -6, -3, 1, 4, 8}},
        {16, 64, {16, 32, 48, 64, 48, 32, 16, 0, -16, -32, -48, -64, -48, -32, -16, 0}},
    };
    for (const Case& c : cases) {
        SoundRig rig(
            {{0xC2, c.speed, 0xC4, c.depth, label("loop"), 0x81, 0xB2, pointerTo("loop")}});
        std::vector<int> outputs;
        for (std::size_t tick = 0; tick < c.outputs.size(); ++tick) {
            runGbaSoundTick(*rig.player);
            outputs.push_back(rig.track(0).lfoOutput);
        }
        EXPECT_EQ(outputs, c.outputs) << c.speed;
    }
    // A delay holds the LFO at 0 for its ticks after each note.
    SoundRig delayed({{0xC4, 10, 0xC3, 3, 0xBD, 0, 0xCF, 60, 100, label("loop"), 0x81, 0xB2,
                       pointerTo("loop")}});
    std::vector<int> outputs;
    for (int tick = 0; tick < 6; ++tick) {
        runGbaSoundTick(*delayed.player);
        outputs.push_back(delayed.track(0).lfoOutput);
    }
    EXPECT_EQ(outputs, (std::vector<int>{0, 0, 0, 3, 6, 9}));
}

TEST(GbaSoundAllocation, FreeThenReleasingThenLowerPriorityOrHigherTrack) {
    GbaSoundPlayer player;
    resetGbaMixer(player.mixer, {});
    for (int c = 0; c < 5; ++c) {
        player.mixer.channels[static_cast<std::size_t>(c)].active = true;
        player.links[static_cast<std::size_t>(c)].track = 3 + c;
    }
    // A priority-0 note on track 5 takes track 7's channel; on track 8 it is dropped.
    EXPECT_EQ(allocateGbaDirectSound(player, 0, 5), 4);
    EXPECT_EQ(allocateGbaDirectSound(player, 0, 8), -1);
    // Priority 1 may take any; the tie between the equal ones again goes to track 7.
    EXPECT_EQ(allocateGbaDirectSound(player, 1, 8), 4);
    // A channel unlinked by FINE has the lowest track address of all: it loses every tie, and
    // is no candidate for an equal-priority note.
    player.links[1].track = -1;
    EXPECT_EQ(allocateGbaDirectSound(player, 1, 0), 4);
    EXPECT_EQ(allocateGbaDirectSound(player, 0, 0), 4);
    for (int c : {0, 2, 3, 4}) {
        player.links[static_cast<std::size_t>(c)].priority = 2;
    }
    EXPECT_EQ(allocateGbaDirectSound(player, 1, 0), 1);
    player.links[1].track = 4;
    // A releasing channel is taken first, even at a higher priority than the new note's.
    player.links[0].priority = 9;
    player.mixer.channels[0].noteOff = true;
    EXPECT_EQ(allocateGbaDirectSound(player, 0, 8), 0);
    // A free channel before all of them.
    player.mixer.channels[3].active = false;
    EXPECT_EQ(allocateGbaDirectSound(player, 0, 8), 3);
    // Only the mode's channels are used.
    player.mixer.settings.maxChannels = 3;
    EXPECT_EQ(allocateGbaDirectSound(player, 0, 8), 0);
}

TEST(GbaSoundAllocation, StolenChannelsThroughTheSong) {
    // Tracks 0-5 each start a tie in tick 0: five channels, the sixth note (track 5) steals
    // nothing from lower tracks at equal priority and is dropped.
    std::vector<TrackBytes> tracks;
    for (int t = 0; t < 6; ++t) {
        tracks.push_back({0xBD, 0, 0xBE, 100, 0xCF, 60 + t, 100, 0xB0, fine});
    }
    // Track 1 plays again in tick 1: it takes the channel of the highest track, 4.
    tracks[1] = {0xBD, 0, 0xBE, 100, 0xCF, 61, 100, 0x81, 0xCF, 70, 100, 0xB0, fine};
    SoundRig rig(tracks);
    rig.frame();
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(rig.player->links[static_cast<std::size_t>(c)].track, c);
    }
    rig.frame();
    EXPECT_EQ(rig.player->links[4].track, 1);
    EXPECT_EQ(rig.player->links[4].midiKey, 70);
}

TEST(GbaSoundLegacy, SoftwareEnvelopeWritesOfTheFirstSquare) {
    // The note starts in frame 10, where the divider is 4; EOT 30 frames later.
    SoundRig rig({{0xBD, 1, 0xBE, 127, 0x8A, 0xCF, 60, 127, 0x98, 0x86, 0xCE, 60, 0xB0, fine}});
    std::vector<std::pair<int, int>> volumeWrites; // frame, NR12
    std::vector<int> triggerFrames;
    for (int frame = 0; frame < 45; ++frame) {
        rig.writes.clear();
        rig.frame();
        if (frame == 10) {
            EXPECT_EQ(rig.player->divider, 4);
        }
        for (const auto& [address, value] : rig.writes) {
            if (address == 0x63) {
                volumeWrites.emplace_back(frame, value);
            }
            if (address == 0x65 && (value & 0x80) != 0) {
                triggerFrames.push_back(frame);
            }
        }
    }
    ASSERT_GE(volumeWrites.size(), 3u);
    EXPECT_EQ(volumeWrites[0], (std::pair<int, int>{10, 0x0A}));
    EXPECT_EQ(volumeWrites[1], (std::pair<int, int>{38, 0xF3}));
    EXPECT_EQ(volumeWrites[2], (std::pair<int, int>{40, 0xF2}));
    // Sweep off (NR10 bit 3 set): one trigger a rewrite.
    ASSERT_GE(triggerFrames.size(), 3u);
    EXPECT_EQ((std::vector<int>(triggerFrames.begin(), triggerFrames.begin() + 3)),
              (std::vector<int>{10, 38, 40}));
    EXPECT_EQ(rig.player->psg[0].phase, GbaPsgPhase::Release);
}

TEST(GbaSoundSong, ReverbFromTheHeaderAndTheTailAfterTheEnd) {
    // A short note with a long release and reverb 50: the render goes on after the song's end
    // until the release and the reverb have died away, and then stops.
    SoundRig rig({{0xBD, 3, 0xBE, 127, 0xD8, 60, 127, 0x88, fine}}, 0x80 | 50);
    EXPECT_EQ(rig.player->mixer.reverb, 50);
    int frames = 0;
    while (rig.frame() && frames < 2000) {
        ++frames;
    }
    EXPECT_TRUE(rig.player->paused);
    EXPECT_GT(frames, 8 + 19);
    EXPECT_LT(frames, 2000);
    float loudest = 0;
    for (float value : rig.out) {
        loudest = std::max(loudest, std::abs(value));
    }
    // 0x40 at gain 101: 25 of 128.
    EXPECT_GT(loudest, 0.19f);
    // The last frames are silent: the render stopped once nothing sounded.
    for (std::size_t i = rig.out.size() - 448; i < rig.out.size(); ++i) {
        ASSERT_EQ(rig.out[i], 0.0f) << i;
    }
    // Without the reverb byte's bit 7 the reverb stays as it was.
    SoundRig dry({{0xB0, fine}}, 50);
    EXPECT_EQ(dry.player->mixer.reverb, 0);
}

TEST(GbaSoundSong, LoopLimitEndsALoopingSong) {
    SoundRig rig({{0xBD, 0, 0xBE, 127, label("loop"), 0xCF, 60, 127, 0x98, 0xCE, 60, 0x98, 0xB2,
                   pointerTo("loop")}},
                 0, 2);
    int frames = 0;
    while (rig.frame() && frames < 1000) {
        ++frames;
    }
    EXPECT_TRUE(rig.player->stoppedAtLoop);
    // The second jump's tick reads the loop's note once more; the stop releases it unheard.
    EXPECT_EQ(rig.notes.size(), 3u);
    EXPECT_GE(frames, 96);
    EXPECT_LT(frames, 110);
}

TEST(GbaSoundSong, LoopsCountOnTheFirstTrackStillPlaying) {
    // Track 0 ends at once; track 1's loop ends the song.
    SoundRig rig({{fine}, {label("loop"), 0xBD, 0, 0xD0, 60, 127, 0x98, 0xB2, pointerTo("loop")}},
                 0, 1);
    int frames = 0;
    while (rig.frame() && frames < 1000) {
        ++frames;
    }
    EXPECT_TRUE(rig.player->stoppedAtLoop);
    EXPECT_LT(frames, 60);
}

TEST(GbaSoundSong, MutedTracksRunOnAndAddNothing) {
    const TrackBytes sampled = {0xBD, 0, 0xBE, 127, 0xCF, 60, 127, 0x98, 0xCE, 60, 0x90, fine};
    const TrackBytes square = {0xBD, 2, 0xBE, 127, 0xCF, 72, 127, 0x98, 0xCE, 72, 0x90, fine};
    const auto render = [](std::vector<TrackBytes> tracks, std::vector<int> muted) {
        SoundRig rig(std::move(tracks));
        for (int t : muted) {
            rig.track(t).muted = true;
        }
        for (int frame = 0; frame < 60; ++frame) {
            rig.frame();
        }
        return rig.out;
    };
    const std::vector<float> both = render({sampled, square}, {});
    const std::vector<float> sampledOnly = render({sampled, {fine}}, {});
    const std::vector<float> squareOnly = render({{fine}, square}, {});
    EXPECT_EQ(render({sampled, square}, {1}), sampledOnly);
    EXPECT_EQ(render({sampled, square}, {0}), squareOnly);
    EXPECT_EQ(render({sampled, square}, {0, 1}), std::vector<float>(both.size(), 0.0f));
    EXPECT_NE(both, sampledOnly);
    EXPECT_NE(both, squareOnly);
}

TEST(GbaSoundSong, RenderNamesTheRomOfASongWithoutHeader) {
    GbaRom built = buildGbaRom(soundPlan({{fine}}));
    RomImage rom;
    openRomBytes(rom, built.bytes);
    rom.path = "game.gba";
    const GbaSoundRender render = renderGbaSong(rom, 0x100, 5, 1);
    EXPECT_NE(render.error.find("game.gba"), std::string::npos);
    EXPECT_NE(render.error.find("song 5"), std::string::npos);
    EXPECT_TRUE(render.samples.empty());
    const GbaSoundRender good = renderGbaSong(rom, 0x100, 0, 1);
    EXPECT_TRUE(good.error.empty());
    EXPECT_TRUE(good.ended);
    EXPECT_NEAR(good.sampleRate, 13378.96, 0.01);
    EXPECT_EQ(good.samples.size(), static_cast<std::size_t>(good.frames * 224 * 2));
    // Another mode: its rate and samples a frame.
    GbaMixerSettings fast;
    fast.rateIndex = 8;
    const GbaSoundRender other = renderGbaSong(rom, 0x100, 0, 1, fast);
    EXPECT_NEAR(other.sampleRate, 26757.92, 0.01);
    EXPECT_EQ(other.samples.size(), static_cast<std::size_t>(other.frames * 448 * 2));
}

} // namespace
} // namespace vemmo

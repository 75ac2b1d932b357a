// The DirectSound mixer against the engine's own figures: the mode table, gains, the envelope's
// level sequences, the reverb and the 8-bit wrap, compressed blocks, loops, reversed and
// fixed-rate samples, and a whole frame of two channels.
#include "sound/gba_mixer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vemmo {
namespace {

// A sample's 16-byte header and its data, as a cartridge stores it.
std::vector<std::uint8_t> sampleBytes(const std::vector<int>& data, bool looped = false,
                                      std::uint32_t loopStart = 0, std::uint16_t format = 0,
                                      std::uint32_t rate = 13379 * 1024,
                                      std::uint32_t size = 0xFFFFFFFF) {
    std::vector<std::uint8_t> bytes(16);
    bytes[0] = static_cast<std::uint8_t>(format);
    bytes[1] = static_cast<std::uint8_t>(format >> 8);
    bytes[3] = looped ? 0x40 : 0x00;
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put(4, rate);
    put(8, loopStart);
    put(12, size != 0xFFFFFFFF ? size : static_cast<std::uint32_t>(data.size()));
    for (int value : data) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

GbaSample sampleOf(const std::vector<std::uint8_t>& bytes) {
    GbaSample sample;
    EXPECT_TRUE(readGbaSample(bytes, 0, sample));
    return sample;
}

// A channel sounding at full level from its first frame (A 255, sustain 255).
GbaMixerChannel fullChannel(const GbaSample& sample, std::uint8_t type, std::uint32_t frequency,
                            std::uint8_t right = 255, std::uint8_t left = 255) {
    GbaMixerChannel channel;
    channel.active = true;
    channel.start = true;
    channel.type = type;
    channel.sample = sample;
    channel.attack = 255;
    channel.sustain = 255;
    channel.right = right;
    channel.left = left;
    channel.frequency = frequency;
    return channel;
}

TEST(GbaMixerMode, RateTableFromTheSamplesPerFrame) {
    struct Row {
        int index, samples, rate, divisor, segments, period;
    };
    const Row rows[] = {{1, 96, 5734, 1463, 16, 2926}, {2, 132, 7884, 1064, 12, 2128},
                        {3, 176, 10512, 798, 9, 1596}, {4, 224, 13379, 627, 7, 1254},
                        {5, 264, 15768, 532, 6, 1064}, {6, 304, 18157, 462, 5, 924},
                        {7, 352, 21024, 399, 4, 798},  {8, 448, 26758, 313, 3, 627},
                        {9, 528, 31536, 266, 3, 532},  {10, 608, 36314, 231, 2, 462},
                        {11, 672, 40137, 209, 2, 418}, {12, 704, 42048, 200, 2, 399}};
    for (const Row& row : rows) {
        const GbaMixerMode mode = gbaMixerMode(row.index);
        EXPECT_EQ(mode.samplesPerFrame, row.samples) << row.index;
        EXPECT_EQ(mode.nominalRate, row.rate) << row.index;
        EXPECT_EQ(mode.divisor, row.divisor) << row.index;
        EXPECT_EQ(mode.segments, row.segments) << row.index;
        EXPECT_EQ(mode.timerPeriod, row.period) << row.index;
        EXPECT_EQ(gbaRateIndexNear(row.rate), row.index);
    }
    const GbaMixerMode game = gbaMixerMode(4);
    EXPECT_EQ(65536 - game.timerPeriod, 0xFB1A);
    EXPECT_NEAR(game.trueRate, 13378.96, 0.005);
    EXPECT_NEAR(gbaFrameRate, 59.7275, 0.0001);
    EXPECT_EQ(game.segments * game.samplesPerFrame, 1568);
}

TEST(GbaMixerMode, ModeWordFieldsAndTheirZeros) {
    GbaMixerSettings settings{8, 15, 4, false};
    int reverb = 33;
    applyGbaSoundMode(settings, reverb, 0x0094C500);
    EXPECT_EQ(settings.maxChannels, 5);
    EXPECT_EQ(settings.masterVolume, 12);
    EXPECT_EQ(settings.rateIndex, 4);
    EXPECT_EQ(reverb, 33); // bit 7 clear: the reverb stays
    applyGbaSoundMode(settings, reverb, 0x000000B2);
    EXPECT_EQ(reverb, 50);
    EXPECT_EQ(settings.maxChannels, 5); // zero fields leave their settings
    EXPECT_EQ(settings.rateIndex, 4);
    const GbaMixerSettings defaults;
    EXPECT_EQ(defaults.maxChannels, 5);
    EXPECT_EQ(defaults.masterVolume, 12);
    EXPECT_EQ(defaults.rateIndex, 4);
}

TEST(GbaMixerMode, SettingsReadFromText) {
    struct Case {
        const char* text;
        bool valid;
        int channels, volume, rateIndex;
    };
    const Case cases[] = {
        {"", true, 5, 12, 4},
        {"channels=8", true, 8, 12, 4},
        {"rate=22050,volume=15,channels=12", true, 12, 15, 7},
        {"rate=13379", true, 5, 12, 4},
        {"rate=48000", true, 5, 12, 12},
        {"channels=13", false, 5, 12, 4},
        {"channels=0", false, 5, 12, 4},
        {"volume=16", false, 5, 12, 4},
        {"volume=", false, 5, 12, 4},
        {"volume=7x", false, 5, 12, 4},
        {"channels=6,speed=2", false, 5, 12, 4}, // nothing is taken from a refused text
        {"reverb=50", false, 5, 12, 4},
    };
    for (const Case& c : cases) {
        GbaMixerSettings settings;
        std::string error;
        EXPECT_EQ(readGbaMixerSettings(c.text, settings, error), c.valid) << c.text;
        EXPECT_EQ(settings.maxChannels, c.channels) << c.text;
        EXPECT_EQ(settings.masterVolume, c.volume) << c.text;
        EXPECT_EQ(settings.rateIndex, c.rateIndex) << c.text;
        EXPECT_EQ(error.empty(), c.valid) << c.text;
    }
    GbaMixerSettings settings;
    std::string error;
    readGbaMixerSettings("channels=6,speed=2", settings, error);
    EXPECT_NE(error.find("speed=2"), std::string::npos) << error;
}

TEST(GbaMixerGain, FrameGainsOfTheLevels) {
    // Full level, master volume 12: g = 207.
    EXPECT_EQ(gbaChannelGain(255, 12, 126), 101);
    EXPECT_EQ(gbaChannelGain(255, 12, 124), 100);
    EXPECT_EQ(gbaChannelGain(255, 15, 255), 254);
    EXPECT_EQ(gbaChannelGain(0, 15, 255), 0);
    EXPECT_EQ(gbaChannelGain(100, 12, 200), 63); // g = 81
}

// The levels after each frame's step until the channel is freed; note-off before frame
// `noteOffFrame`'s step.
std::vector<int> envelopeLevels(GbaMixerChannel channel, int noteOffFrame, int frames = 200) {
    std::vector<int> levels;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == noteOffFrame) {
            channel.noteOff = true;
        }
        if (!stepGbaEnvelope(channel)) {
            break;
        }
        levels.push_back(channel.level);
    }
    return levels;
}

GbaMixerChannel envelopeChannel(int a, int d, int s, int r, int echoLevel = 0, int echoLength = 0) {
    static const std::vector<std::uint8_t> bytes = sampleBytes(std::vector<int>(64, 0), true, 0);
    GbaMixerChannel channel = fullChannel(sampleOf(bytes), 0, 13379);
    channel.attack = static_cast<std::uint8_t>(a);
    channel.decay = static_cast<std::uint8_t>(d);
    channel.sustain = static_cast<std::uint8_t>(s);
    channel.release = static_cast<std::uint8_t>(r);
    channel.echoLevel = static_cast<std::uint8_t>(echoLevel);
    channel.echoLength = static_cast<std::uint8_t>(echoLength);
    return channel;
}

TEST(GbaMixerEnvelope, LevelSequences) {
    struct Case {
        const char* name;
        GbaMixerChannel channel;
        int noteOffFrame;
        std::vector<int> levels;
    };
    std::vector<int> attackDecaySustainRelease = {
        32,  64,  96,  128, 160, 192, 224, 255, 199, 155, 121, 100, 100, 100, 100, 100, 100,
        100, 100, 100, 78,  60,  46,  35,  27,  21,  16,  12,  9,   7,   5,   3,   2,   1};
    const Case cases[] = {
        {"A32 D200 S100 R200", envelopeChannel(32, 200, 100, 200), 20, attackDecaySustainRelease},
        {"full, no release: freed at note-off",
         envelopeChannel(255, 0, 255, 0),
         5,
         {255, 255, 255, 255, 255}},
        {"pseudo-echo",
         envelopeChannel(255, 0, 255, 200, 20, 3),
         2,
         {255, 255, 199, 155, 121, 94, 73, 57, 44, 34, 26, 20, 20, 20}},
        {"note-off in the start frame: never sounds", envelopeChannel(255, 0, 255, 0), 0, {}},
        {"sustain 0 ends at the decay",
         envelopeChannel(255, 128, 0, 0),
         100,
         {255, 127, 63, 31, 15, 7, 3, 1}},
        {"echo length 0 holds one frame", envelopeChannel(255, 0, 255, 0, 9, 0), 1, {255, 9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(envelopeLevels(c.channel, c.noteOffFrame), c.levels) << c.name;
    }
}

TEST(GbaMixerEnvelope, ReleaseFromFullTakesNineteenFrames) {
    GbaMixerChannel channel = envelopeChannel(255, 0, 255, 200);
    ASSERT_TRUE(stepGbaEnvelope(channel));
    channel.noteOff = true;
    std::vector<int> levels;
    while (stepGbaEnvelope(channel)) {
        levels.push_back(channel.level);
    }
    // The 19th frame reaches 0, which is the echo level: freed there, not mixed.
    EXPECT_EQ(levels, (std::vector<int>{199, 155, 121, 94, 73, 57, 44, 34, 26, 20, 15, 11, 8, 6, 4,
                                        3, 2, 1}));
}

TEST(GbaMixerReverb, StartingValuesMoveNegativeResultsTowardZero) {
    EXPECT_EQ(gbaReverbValue(100, 50), 9);
    EXPECT_EQ(gbaReverbValue(-100, 50), -9);
    EXPECT_EQ(gbaReverbValue(-8, 64), 0);
    EXPECT_EQ(gbaReverbValue(508, 127), 126);
    EXPECT_EQ(gbaReverbValue(-512, 127), -126);
}

TEST(GbaMixerReverb, EchoesTheMonoSumSevenAndSixFramesLater) {
    GbaMixer mixer;
    resetGbaMixer(mixer, {5, 15, 4, false});
    mixer.reverb = 64;
    // One frame of a constant sample on the right only, then silence.
    const std::vector<std::uint8_t> bytes = sampleBytes(std::vector<int>(224, 100));
    mixer.channels[0] = fullChannel(sampleOf(bytes), gbaFixedType, 0, 255, 0);
    std::vector<std::int16_t> out;
    for (int frame = 0; frame < 16; ++frame) {
        mixGbaFrame(mixer, out);
    }
    const auto sampleAt = [&](int frame, int side) {
        return out[static_cast<std::size_t>((frame * 224 + 5) * 2 + side)];
    };
    // 100 x gain (255 x 255 / 256 = 254) / 256 = 99 on the right in frame 0, silent left.
    EXPECT_EQ(sampleAt(0, 1), 99);
    EXPECT_EQ(sampleAt(0, 0), 0);
    // Frame 6 reads frame 0 as the segment after its own (6 frames back): 99 x 64 / 512 = 12.
    EXPECT_EQ(sampleAt(6, 0), 12);
    EXPECT_EQ(sampleAt(6, 1), 12);
    // Frame 7 reads frame 0 in its own segment (7 back) and frame 1 (silent): 12 again.
    EXPECT_EQ(sampleAt(7, 0), 12);
    // Frame 12 reads frame 6 (24 from both sides): 3; frame 13 reads frames 6 and 7: 6.
    EXPECT_EQ(sampleAt(12, 0), 3);
    EXPECT_EQ(sampleAt(13, 0), 6);
    for (int frame = 1; frame < 6; ++frame) {
        EXPECT_EQ(sampleAt(frame, 0), 0) << frame;
    }
}

TEST(GbaMixerAccumulation, ContributionsFloorAndTheByteWraps) {
    GbaMixer mixer;
    resetGbaMixer(mixer, {});
    const std::vector<std::uint8_t> plus = sampleBytes(std::vector<int>(300, 100));
    const std::vector<std::uint8_t> minus = sampleBytes(std::vector<int>(300, -100));
    // Gain 101 on the right: +39 and -40.
    mixer.channels[0] = fullChannel(sampleOf(plus), gbaFixedType, 0, 126, 0);
    std::vector<std::int16_t> out;
    mixGbaFrame(mixer, out);
    EXPECT_EQ(out[1], 39);
    resetGbaMixer(mixer, {});
    mixer.channels[0] = fullChannel(sampleOf(minus), gbaFixedType, 0, 126, 0);
    out.clear();
    mixGbaFrame(mixer, out);
    EXPECT_EQ(out[1], -40);
    // Four channels of +99 wrap: 396 - 512 = -116 as a byte; smooth keeps 396.
    for (bool smooth : {false, true}) {
        GbaMixerSettings settings;
        settings.masterVolume = 15;
        settings.smooth = smooth;
        resetGbaMixer(mixer, settings);
        for (std::size_t c = 0; c < 4; ++c) {
            mixer.channels[c] = fullChannel(sampleOf(plus), gbaFixedType, 0, 255, 255);
        }
        out.clear();
        mixGbaFrame(mixer, out);
        EXPECT_EQ(out[0], smooth ? 396 : -116);
        EXPECT_EQ(out[1], smooth ? 396 : -116);
    }
}

TEST(GbaMixerAccumulation, OnlyTheModesChannelsAreMixed) {
    GbaMixerSettings settings;
    settings.maxChannels = 2;
    GbaMixer mixer;
    resetGbaMixer(mixer, settings);
    const std::vector<std::uint8_t> plus = sampleBytes(std::vector<int>(300, 100));
    mixer.channels[2] = fullChannel(sampleOf(plus), gbaFixedType, 0);
    std::vector<std::int16_t> out;
    mixGbaFrame(mixer, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(mixer.channels[2].start); // never stepped
}

TEST(GbaSampleData, CompressedBlocksDecodeWithTheDeltaTable) {
    std::array<std::uint8_t, 33> block{};
    block[0] = 0x10;
    block[1] = 0x53;
    block[2] = 0x8F;
    block[3] = 0x77;
    const auto values = decodeGbaSampleBlock(block);
    EXPECT_EQ((std::vector<int>(values.begin(), values.begin() + 6)),
              (std::vector<int>{16, 25, -39, -40, 9, 58}));
    // The rest of the block holds code 0: the value stays.
    EXPECT_EQ(values[63], 58);
    std::array<std::uint8_t, 33> wrapping{};
    wrapping[0] = 0x7F;
    wrapping[1] = 0x07;
    const auto wrapped = decodeGbaSampleBlock(wrapping);
    EXPECT_EQ(wrapped[0], 127);
    EXPECT_EQ(wrapped[1], -80);
    // Through a sample header: block 1 starts afresh at its own first byte.
    std::vector<int> data(66, 0);
    data[0] = 0x10;
    data[1] = 0x53;
    data[33] = -5;
    data[34] = 0x01;
    const std::vector<std::uint8_t> bytes = sampleBytes(data, false, 0, 1, 13379 * 1024, 128);
    const GbaSample sample = sampleOf(bytes);
    EXPECT_TRUE(sample.compressed);
    EXPECT_EQ(gbaSampleValue(sample, 1), 25);
    EXPECT_EQ(gbaSampleValue(sample, 63), 25);
    EXPECT_EQ(gbaSampleValue(sample, 64), -5);
    EXPECT_EQ(gbaSampleValue(sample, 65), -4);
}

// Right-side contributions of one channel over frames, at master volume 15: gain 255 x 255 /
// 256 = 254.
std::vector<int> rightSide(GbaMixerChannel channel, int frames) {
    const GbaMixerSettings settings{5, 15, 4, false};
    GbaMixer mixer;
    resetGbaMixer(mixer, settings);
    mixer.channels[0] = channel;
    std::vector<std::int16_t> out;
    for (int frame = 0; frame < frames; ++frame) {
        mixGbaFrame(mixer, out);
    }
    std::vector<int> right;
    for (std::size_t i = 1; i < out.size(); i += 2) {
        right.push_back(out[i]);
    }
    return right;
}

int scaled(int value) {
    return (254 * value) >> 8;
}

TEST(GbaMixerChannels, LoopsReverseAndFixedRate) {
    // A fixed-rate voice plays one sample per output sample whatever its frequency, and loops.
    std::vector<int> ramp;
    for (int i = 0; i < 10; ++i) {
        ramp.push_back(10 * i);
    }
    const std::vector<std::uint8_t> looped = sampleBytes(ramp, true, 6);
    const std::vector<int> fixed =
        rightSide(fullChannel(sampleOf(looped), gbaFixedType, 999999), 1);
    ASSERT_EQ(fixed.size(), 224u);
    for (int j = 0; j < 224; ++j) {
        const int index = j < 10 ? j : 6 + (j - 10) % 4;
        ASSERT_EQ(fixed[static_cast<std::size_t>(j)], scaled(10 * index)) << j;
    }
    // Twice the rate, interpolating: even samples land on the data, the wrap overshoots into
    // the loop by what the step carried past the end.
    const std::vector<int> doubled = rightSide(fullChannel(sampleOf(looped), 0, 2 * 13379), 1);
    EXPECT_EQ(doubled[0], scaled(0));
    EXPECT_EQ(doubled[1], scaled(20));
    EXPECT_EQ(doubled[4], scaled(80));
    EXPECT_EQ(doubled[5], scaled(60)); // 10 -> loop start 6
    EXPECT_EQ(doubled[6], scaled(80));
    // Reversed: from the last sample down, and freed at the start instead of looping.
    const std::vector<int> reversed =
        rightSide(fullChannel(sampleOf(looped), gbaReverseType | gbaFixedType, 13379), 1);
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(reversed[static_cast<std::size_t>(j)], scaled(90 - 10 * j)) << j;
    }
    EXPECT_EQ(reversed[10], 0);
    EXPECT_EQ(reversed[200], 0);
    // A non-looping sample ends: the channel is freed inside the frame and adds nothing after.
    const std::vector<std::uint8_t> once = sampleBytes(ramp);
    const std::vector<int> single = rightSide(fullChannel(sampleOf(once), gbaFixedType, 0), 2);
    EXPECT_EQ(single[9], scaled(90));
    EXPECT_EQ(single[10], 0);
    EXPECT_EQ(single[300], 0);
    // The compressed path over plain data without the reverse bit mixes nothing.
    const std::vector<int> silent =
        rightSide(fullChannel(sampleOf(looped), gbaCompressedType, 13379), 1);
    EXPECT_EQ(silent, std::vector<int>(224, 0));
}

TEST(GbaMixerChannels, CompressedSamplesForwardAndReversed) {
    // Two blocks: 16, 25, -39, -40, 9, 58, then 58 to the block's end; block 1 from -5 rising 1.
    std::vector<int> data(66, 0);
    data[0] = 0x10;
    data[1] = 0x53;
    data[2] = 0x8F;
    data[3] = 0x77;
    data[33] = -5;
    data[34] = 0x01;
    for (std::size_t i = 35; i < 66; ++i) {
        data[i] = 0x11;
    }
    const std::vector<std::uint8_t> bytes = sampleBytes(data, false, 0, 1, 13379 * 1024, 128);
    const GbaSample sample = sampleOf(bytes);
    std::vector<int> decoded;
    for (int i = 0; i < 128; ++i) {
        decoded.push_back(gbaSampleValue(sample, i));
    }
    EXPECT_EQ(decoded[127], -5 + 63);
    // One sample per output sample (compressed and fixed), forwards then backwards.
    const std::vector<int> forward =
        rightSide(fullChannel(sample, gbaCompressedType | gbaFixedType, 0), 1);
    const std::vector<int> backward =
        rightSide(fullChannel(sample, gbaCompressedType | gbaReverseType | gbaFixedType, 0), 1);
    for (int j = 0; j < 128; ++j) {
        ASSERT_EQ(forward[static_cast<std::size_t>(j)],
                  scaled(decoded[static_cast<std::size_t>(j)]))
            << j;
        ASSERT_EQ(backward[static_cast<std::size_t>(j)],
                  scaled(decoded[static_cast<std::size_t>(127 - j)]))
            << j;
    }
    EXPECT_EQ(forward[128], 0);
    EXPECT_EQ(backward[128], 0);
}

TEST(GbaMixerChannels, InterpolationReadsPastTheLastSample) {
    // Size 2 with a third byte behind it: the last index interpolates toward that byte, not
    // toward the loop start.
    const std::vector<std::uint8_t> bytes =
        sampleBytes({0, 100, -100}, true, 0, 0, 13379 * 1024, 2);
    // Half speed: frequency x 627 just below 2^22.
    GbaMixerChannel channel = fullChannel(sampleOf(bytes), 0, 6689);
    const std::vector<int> right = rightSide(channel, 1);
    // Positions 0, just under 0.5, then index 1 just under half-way toward -100.
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], scaled(49));
    EXPECT_EQ(right[3], scaled(0)); // 100 + floor(~0.5 x -200) = 0
}

// Two channels of one frame, worked out sample by sample: one fixed-rate, one at 1.5 times the
// output rate, loud enough together to wrap the byte.
TEST(GbaMixerFrame, TwoChannelsByteForByte) {
    std::vector<int> a;
    std::vector<int> b;
    for (int i = 0; i < 400; ++i) {
        a.push_back((i * 37) % 256 - 128);
        b.push_back(i % 2 == 0 ? 120 : -120);
    }
    const std::vector<std::uint8_t> first = sampleBytes(a);
    const std::vector<std::uint8_t> second = sampleBytes(b);
    GbaMixer mixer;
    resetGbaMixer(mixer, {});
    // Right gains: 255 x 207 / 256 = 206 and 200 x 207 / 256 = 161; left 100 and 0.
    mixer.channels[0] = fullChannel(sampleOf(first), gbaFixedType, 0, 255, 124);
    mixer.channels[1] = fullChannel(sampleOf(second), 0, 20069, 200, 0);
    std::vector<std::int16_t> out;
    mixGbaFrame(mixer, out);
    ASSERT_EQ(out.size(), 448u);
    EXPECT_EQ(mixer.channels[0].gainRight, 206);
    EXPECT_EQ(mixer.channels[0].gainLeft, 100);
    EXPECT_EQ(mixer.channels[1].gainRight, 161);
    // Step 20069 x 627 = 12583263 = 1.5 x 2^23 + 351.
    constexpr std::int64_t step = 20069LL * 627;
    ASSERT_EQ(step, 12583263);
    for (int j = 0; j < 224; ++j) {
        const std::int64_t travelled = step * j;
        const auto i = static_cast<std::size_t>(travelled >> 23);
        const std::int64_t fraction = travelled & ((1 << 23) - 1);
        const int here = b[i];
        const int interpolated = here + static_cast<int>((fraction * (b[i + 1] - here)) >> 23);
        const int fixedValue = a[static_cast<std::size_t>(j)];
        const int right = ((206 * fixedValue) >> 8) + ((161 * interpolated) >> 8);
        const auto wrapped = static_cast<std::int8_t>(static_cast<std::uint8_t>(right));
        const int left = (100 * fixedValue) >> 8;
        ASSERT_EQ(out[static_cast<std::size_t>(2 * j + 1)], wrapped) << j;
        ASSERT_EQ(out[static_cast<std::size_t>(2 * j)], left) << j;
    }
    // The first samples by hand: a = -128, -91, -54; b at 0, then 1.5 (fraction 2^22 + 351).
    // Right 0: floor(206 x -128 / 256) + floor(161 x 120 / 256) = -103 + 75 = -28.
    EXPECT_EQ(out[1], -28);
    // Right 1: floor(206 x -91 / 256) = -74, and b = -120 + floor((2^22 + 351) x 240 / 2^23)
    // = -120 + 120 = 0 adds nothing.
    EXPECT_EQ(out[3], -74);
    // Left 2: floor(100 x -54 / 256) = -22.
    EXPECT_EQ(out[4], -22);
}

TEST(GbaLegacyRegisters, GbaAddressesReachTheChipsRegisters) {
    GbApu apu(48000);
    writeGbaLegacySound(apu, 0x84, 0x80);
    writeGbaLegacySound(apu, 0x80, 0x77);
    writeGbaLegacySound(apu, 0x81, 0x12);
    writeGbaLegacySound(apu, 0x63, 0xF0);
    writeGbaLegacySound(apu, 0x64, 0x0B);
    writeGbaLegacySound(apu, 0x65, 0x86);
    writeGbaLegacySound(apu, 0x92, 0xAB);
    EXPECT_EQ(readGbApu(apu, NR50), 0x77);
    EXPECT_EQ(readGbApu(apu, NR51), 0x12);
    EXPECT_EQ(readGbApu(apu, NR12), 0xF0);
    EXPECT_EQ(readGbApu(apu, waveRam + 2), 0xAB);
    EXPECT_TRUE(apu.channels[0].enabled);
    EXPECT_EQ(apu.channels[0].frequency, 0x60B);
    // Addresses of the DirectSound side and holes are left alone.
    writeGbaLegacySound(apu, 0x82, 0xFF);
    writeGbaLegacySound(apu, 0x66, 0xFF);
    EXPECT_EQ(readGbApu(apu, NR50), 0x77);
}

TEST(GbaLegacyRegisters, WaveAtThreeQuartersOnAGbaOnly) {
    for (bool gba : {false, true}) {
        GbApu apu(48000);
        apu.gbaWaveLevels = gba;
        writeGbApu(apu, NR30, 0x00);
        for (int i = 0; i < 16; ++i) {
            writeGbApu(apu, static_cast<std::uint8_t>(waveRam + i), 0xFF);
        }
        writeGbApu(apu, NR30, 0x80);
        writeGbApu(apu, NR32, 0x80); // bits 5-6 mute, bit 7 the GBA's 75 %
        writeGbApu(apu, NR33, 0x00);
        writeGbApu(apu, NR34, 0x87);
        runGbApu(apu, 4096);
        EXPECT_EQ(gbChannelDigitalOutput(apu, 2), gba ? 11 : 0) << gba;
    }
}

} // namespace
} // namespace vemmo

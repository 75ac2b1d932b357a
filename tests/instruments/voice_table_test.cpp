/*
 * Builds small ROM images in memory and checks how voice tables in them are read and how a
 * SoundFont build refuses unusable ones. One shared image holds seven good voices that must read
 * without a warning. Each bad-input case damages a fresh copy of it in one place, then expects
 * exactly one warning and the right number of voices left. Problems come back as warning texts
 * beside the result, so the tests compare both.
 */
#include "instruments/soundfont_builder.h"
#include "instruments/voice_table.h"

#include <functional>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

// A small image with one voice table at 0x100 and the data its voices point at.
constexpr std::int32_t table = 0x100;
// Blocks must not overlap. The table's 128 records of 12 bytes fill 0x100 to 0x6FF, a sample takes
// 16 + 65 bytes (0x800 to 0x850), and the kit's 128 records end at 0xFFF, just below voice 0's own
// sample.
constexpr std::int32_t sampleAt = 0x800;
// Voice 0's own sample, so that damage to it touches no other voice.
constexpr std::int32_t ownSampleAt = 0x1010;
constexpr std::int32_t waveAt = 0x880;
constexpr std::int32_t splitVoicesAt = 0x900;
constexpr std::int32_t keyMapAt = 0x940;
constexpr std::int32_t kitAt = 0xA00;
constexpr std::uint32_t sampleLength = 64;
const std::string context = "Song 0003, voice table 0x100";

// The buffer starts as zeros, and the tests rely on that: an all-zero record is left out without a
// warning, so only the voices written here count.
struct TestImage {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x1100, 0);

    // Stores the value low byte first, so 0x80F0C8FF lies in memory as FF C8 F0 80.
    void word(std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    // Turns a file offset into the address form that records hold: 0x10F8 is stored as 0x080010F8,
    // which the warnings print as 0x80010F8.
    void pointer(std::size_t at, std::int32_t offset) {
        word(at, 0x08000000u + static_cast<std::uint32_t>(offset));
    }
    // Writes a 16-byte header (form, pitch, loop start, length), then the data right behind it.
    // The reader's dataOffset is therefore the sample's offset plus 16.
    void sample(std::size_t at) {
        word(at, 0x40000000); // looped
        word(at + 4, 13379 * 1024 + 512);
        word(at + 8, 16);
        word(at + 12, sampleLength);
        // The bound is inclusive, so 65 bytes are written for a length of 64. An image must have
        // room for that extra byte.
        for (std::uint32_t i = 0; i <= sampleLength; ++i) {
            bytes[at + 16 + i] = static_cast<std::uint8_t>(i * 4 - 128);
        }
    }
    // Fills only the first four of a record's 12 bytes. The words at +4 and +8 keep their old
    // content until they are set separately.
    void record(int voice, std::initializer_list<std::uint8_t> first4) {
        std::size_t at = static_cast<std::size_t>(table + 12 * voice);
        for (const std::uint8_t b : first4) {
            bytes[at++] = b;
        }
    }
};

// Voice 0 a looped sample, voice 1 the same sample fixed-pitch and panned, voice 2 square 1,
// voice 3 a wave, voice 4 noise, voice 5 a key split (sample below key 60, square 2 from 60),
// voice 6 a drum kit of two keys.
TestImage goodImage() {
    TestImage image;
    image.sample(sampleAt);
    image.sample(ownSampleAt);
    for (int i = 0; i < 16; ++i) {
        image.bytes[static_cast<std::size_t>(waveAt + i)] = static_cast<std::uint8_t>(0x0F + i);
    }
    image.record(0, {0x00, 60, 0, 0});
    image.pointer(table + 4, ownSampleAt);
    // The envelope as one word, low byte first: attack 0xFF, decay 0xC8, sustain 0xF0, release
    // 0x80.
    image.word(table + 8, 0x80F0C8FF);
    // In the fourth byte the top bit says that a pan is set and the low seven bits hold it, here
    // 20. With the top bit clear, as in voice 0, the voice is not panned.
    image.record(1, {0x08, 60, 0, 0x80 | 20});
    image.pointer(table + 12 + 4, sampleAt);
    image.record(2, {0x01, 60, 0, 0x17});
    image.bytes[table + 24 + 4] = 2;
    image.word(table + 24 + 8, 0x02070300);
    image.record(3, {0x03, 60, 0, 0});
    image.pointer(table + 36 + 4, waveAt);
    image.record(4, {0x0C, 60, 0, 0});
    image.bytes[table + 48 + 4] = 1;
    // A key split has two pointers: at +4 the records of its voices, at +8 a map with one byte per
    // key that gives the index of the voice to use.
    image.record(5, {0x40, 0, 0, 0});
    image.pointer(table + 60 + 4, splitVoicesAt);
    image.pointer(table + 60 + 8, keyMapAt);
    image.bytes[splitVoicesAt] = 0x00;
    image.pointer(splitVoicesAt + 4, sampleAt);
    image.bytes[splitVoicesAt + 12] = 0x02;
    // Keys 0 to 59 keep the map's zero and so use split voice 0. Neighbouring keys with the same
    // index come back as one zone, which makes two zones in all.
    for (int k = 60; k < 128; ++k) {
        image.bytes[static_cast<std::size_t>(keyMapAt + k)] = 1;
    }
    image.record(6, {0x80, 0, 0, 0});
    image.pointer(table + 72 + 4, kitAt);
    // A kit has no key map: the key itself is the index, so key 36 has its record at 0xA00 + 12 *
    // 36 = 0xBB0. Keys whose records stay zero give no zone.
    image.bytes[kitAt + 12 * 36] = 0x00;
    image.bytes[kitAt + 12 * 36 + 1] = 48;
    image.pointer(kitAt + 12 * 36 + 4, sampleAt);
    image.bytes[kitAt + 12 * 42] = 0x04;
    image.bytes[kitAt + 12 * 42 + 1] = 90;
    return image;
}

// The RomImage ends with this call, so callers can use only what the returned table holds, such as
// a sample's offset in the file.
GameVoiceTable read(const TestImage& image, std::vector<std::string>& warnings,
                    std::int32_t at = table) {
    RomImage rom;
    openRomBytes(rom, image.bytes);
    return readGameVoiceTable(rom, at, context, warnings);
}

// Searches by voice number because skipped voices leave no entry, so position and number can
// differ. The pointer leads into the given table and is valid only as long as that table lives.
const GameInstrument* find(const GameVoiceTable& voices, int number) {
    for (const GameInstrument& instrument : voices.instruments) {
        if (instrument.voiceNumber == number) {
            return &instrument;
        }
    }
    return nullptr;
}

TEST(GameVoiceTable, EveryKindIsReadWithItsSettings) {
    std::vector<std::string> warnings;
    const GameVoiceTable voices = read(goodImage(), warnings);
    // GoogleTest evaluates the streamed part only when the check fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // Must be an ASSERT: the lines below dereference what find returns without a null check.
    // Voices 7 to 127 are zero records and add neither an instrument nor a warning.
    ASSERT_EQ(voices.instruments.size(), 7u);

    const GameVoice& sampled = find(voices, 0)->zones.at(0).voice;
    EXPECT_EQ(sampled.kind, GameVoiceKind::Sampled);
    EXPECT_FALSE(sampled.fixedPitch);
    EXPECT_TRUE(sampled.sample.looped);
    EXPECT_EQ(sampled.sample.pitchValue, 13379u * 1024 + 512);
    EXPECT_EQ(sampled.sample.loopStart, 16u);
    EXPECT_EQ(sampled.sample.length, sampleLength);
    // 0x1010 plus the 16-byte header gives 0x1020.
    EXPECT_EQ(sampled.sample.dataOffset, ownSampleAt + 16);
    EXPECT_EQ(sampled.envelope.attack, 0xFF);
    EXPECT_EQ(sampled.envelope.decay, 0xC8);
    EXPECT_EQ(sampled.envelope.sustain, 0xF0);
    EXPECT_EQ(sampled.envelope.release, 0x80);
    EXPECT_FALSE(sampled.panned);

    const GameVoice& fixed = find(voices, 1)->zones.at(0).voice;
    EXPECT_TRUE(fixed.fixedPitch);
    EXPECT_TRUE(fixed.panned);
    EXPECT_EQ(fixed.pan, 20);

    // Square 1's third byte is its sweep, not a pan.
    const GameVoice& square = find(voices, 2)->zones.at(0).voice;
    EXPECT_EQ(square.kind, GameVoiceKind::Square1);
    EXPECT_EQ(square.sweep, 0x17);
    EXPECT_FALSE(square.panned);
    EXPECT_EQ(square.duty, 2);
    EXPECT_EQ(square.envelope.decay, 3);
    EXPECT_EQ(square.envelope.sustain, 7);

    const GameVoice& wave = find(voices, 3)->zones.at(0).voice;
    EXPECT_EQ(wave.kind, GameVoiceKind::ProgrammableWave);
    EXPECT_EQ(wave.wave[0], 0x0F);
    EXPECT_EQ(wave.wave[15], 0x1E);

    const GameVoice& noise = find(voices, 4)->zones.at(0).voice;
    EXPECT_EQ(noise.kind, GameVoiceKind::Noise);
    EXPECT_EQ(noise.noisePeriod, 1);

    const auto& split = find(voices, 5)->zones;
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].lowKey, 0);
    EXPECT_EQ(split[0].highKey, 59);
    EXPECT_EQ(split[0].voice.kind, GameVoiceKind::Sampled);
    EXPECT_EQ(split[1].lowKey, 60);
    EXPECT_EQ(split[1].highKey, 127);
    EXPECT_EQ(split[1].voice.kind, GameVoiceKind::Square2);

    const auto& kit = find(voices, 6)->zones;
    ASSERT_EQ(kit.size(), 2u);
    EXPECT_EQ(kit[0].lowKey, 36);
    EXPECT_EQ(kit[0].highKey, 36);
    EXPECT_TRUE(kit[0].atBaseKey);
    // The base key comes from the second byte of the kit's own record, not from the key that
    // selects it: key 36 has base key 48.
    EXPECT_EQ(kit[0].voice.baseKey, 48);
    EXPECT_EQ(kit[1].lowKey, 42);
    EXPECT_EQ(kit[1].voice.kind, GameVoiceKind::Noise);
    EXPECT_EQ(kit[1].voice.baseKey, 90);
}

struct BadInput {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(TestImage&)> damage;
    // The voice that goes, and what its warning says.
    int voice;
    // Only a fragment of the message. The song and voice in front of it are checked separately.
    std::string warning;
    // A key split or kit that keeps its other keys.
    bool keepsTheVoice = false;
};

class GameVoiceTableBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(GameVoiceTableBadInput, TheVoiceIsSkippedWithAWarningNamingSongAndVoice) {
    const BadInput& bad = GetParam();
    TestImage image = goodImage();
    bad.damage(image);
    std::vector<std::string> warnings;
    const GameVoiceTable voices = read(image, warnings);
    // Exactly one warning also shows that the damage reached no other voice. That is why the
    // sample cases harm voice 0's own sample and not the one that voices 1, 5 and 6 share.
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(warnings[0].rfind(context + ": voice " + std::to_string(bad.voice), 0), 0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find(bad.warning), std::string::npos) << warnings[0];
    EXPECT_EQ(find(voices, bad.voice) != nullptr, bad.keepsTheVoice);
    // The other voices stay.
    EXPECT_EQ(voices.instruments.size(), bad.keepsTheVoice ? 7u : 6u);
}

// Several cases sit right at a limit of the 0x1100-byte image. Sample data at 0x1020 leaves 224
// bytes, so a length of 225 is one too many. A loop start of 64 equals the length and is refused.
// The wave at 0x10F8 needs 16 bytes and would end at 0x1108; the key map at 0x10A0 needs 128 and
// would end at 0x1120. Split voice 255 would lie at 0x900 + 12 * 255 = 0x14F4. Where one key or
// zone of a split or kit is bad, the voice stays with the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameVoiceTableBadInput,
    ::testing::Values(
        BadInput{"SamplePointerIsNoPointer", [](TestImage& i) { i.word(table + 4, 0x12345678); }, 0,
                 "voice 0 (sample) skipped: its sample pointer 0x12345678 points nowhere in the "
                 "ROM"},
        BadInput{"SamplePastTheFile", [](TestImage& i) { i.pointer(table + 4, 0xFFFFF0); }, 0,
                 "its sample at 0xFFFFF0 lies outside the file"},
        BadInput{"SampleLongerThanTheFile",
                 [](TestImage& i) { i.word(ownSampleAt + 12, 0xFFFFFFF0); }, 0,
                 "is 4294967280 samples long, longer than the rest of the file"},
        BadInput{"SampleJustLongerThanTheFile",
                 [](TestImage& i) { i.word(ownSampleAt + 12, 0x1100 - (ownSampleAt + 16) + 1); }, 0,
                 "longer than the rest of the file"},
        BadInput{"LoopPastTheEnd", [](TestImage& i) { i.word(ownSampleAt + 8, sampleLength); }, 0,
                 "the loop of its sample at 0x1010 starts at 64, past the sample's end (64 "
                 "samples)"},
        BadInput{"EmptySample", [](TestImage& i) { i.word(ownSampleAt + 12, 0); }, 0,
                 "holds no data"},
        BadInput{"UnknownSampleForm", [](TestImage& i) { i.bytes[ownSampleAt] = 1; }, 0,
                 "unknown form"},
        BadInput{"UnknownKind", [](TestImage& i) { i.bytes[table + 24] = 0x05; }, 2,
                 "voice 2 skipped: its kind 0x5 is not known"},
        BadInput{"WavePastTheFile", [](TestImage& i) { i.pointer(table + 36 + 4, 0x10F8); }, 3,
                 "voice 3 (wave) skipped: its wave pointer 0x80010F8 points outside the file"},
        BadInput{"KeyMapPastTheFile", [](TestImage& i) { i.pointer(table + 60 + 8, 0x10A0); }, 5,
                 "voice 5 skipped: its key split's key map 0x80010A0 lies outside the file"},
        BadInput{"SplitVoicesNowhere", [](TestImage& i) { i.word(table + 60 + 4, 7); }, 5,
                 "its key split's voices 0x7 lie outside the file"},
        BadInput{"SplitNamesAVoiceBeyondTheFile",
                 [](TestImage& i) { i.bytes[keyMapAt + 127] = 0xFF; }, 5,
                 "voice 5, key 127 (split voice 255) skipped: its record at 0x14F4 lies outside "
                 "the file",
                 true},
        BadInput{"SplitVoiceIsADrumKit", [](TestImage& i) { i.bytes[splitVoicesAt + 12] = 0x80; },
                 5,
                 "voice 5, keys 60-127 (split voice 1) skipped: a key split or drum kit cannot "
                 "stand inside another one",
                 true},
        BadInput{"KitPastTheFile", [](TestImage& i) { i.pointer(table + 72 + 4, 0x2000); }, 6,
                 "voice 6 skipped: its drum kit 0x8002000 lies outside the file"},
        BadInput{"KitKeyWithABadSample",
                 [](TestImage& i) { i.pointer(kitAt + 12 * 36 + 4, 0x1000000 - 8); }, 6,
                 "voice 6, drum key 36 skipped: its sample at 0xFFFFF8 lies outside the file",
                 true}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST(GameVoiceTable, ATableRunningPastTheFileKeepsTheVoicesInside) {
    TestImage image = goodImage();
    // Three records and a part of the fourth before the end of the file.
    const auto at = static_cast<std::int32_t>(image.bytes.size()) - 3 * 12 - 5;
    // Makes voice 0 a square 2. Voices 1 and 2 fit in the file but are zero, so one instrument
    // remains, and the 125 voices from 3 on share a single warning.
    image.bytes[static_cast<std::size_t>(at)] = 0x02;
    std::vector<std::string> warnings;
    const GameVoiceTable voices = read(image, warnings, at);
    ASSERT_EQ(voices.instruments.size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], context + ": voices 3-127 skipped: the voice table runs past the end "
                                     "of the file");

    // The list is compared as a whole below, so the first read's warning has to go.
    warnings.clear();
    // The negative offset appears in the message as its unsigned 32-bit form, 0xFFFFFFFC.
    EXPECT_TRUE(read(image, warnings, -4).instruments.empty());
    EXPECT_EQ(warnings, std::vector<std::string>{context + ": the voice table at 0xFFFFFFFC lies "
                                                           "outside the file"});
}

// The SoundFont of the image's table, which must be refused without a file.
GameSoundFont refusedSoundFont(const TestImage& image) {
    RomImage rom;
    openRomBytes(rom, image.bytes);
    GameSoundFont built = buildGameSoundFont(rom, std::vector<std::int32_t>{table});
    // EXPECT lets the function go on after a failure, so the caller still gets the result and can
    // check its warnings or error.
    EXPECT_FALSE(built.ok());
    EXPECT_TRUE(built.files.empty());
    return built;
}

TEST(GameSoundFontBuild, NoVoiceThatSoundsGivesAnErrorAndNoBytes) {
    TestImage image;
    image.record(0, {0x00, 60, 0, 0});
    // Offset 0xFFF0 lies beyond the 0x1100 bytes of the image, so the table's only voice is
    // skipped and nothing is left to build from.
    image.word(table + 4, 0x0800FFF0);
    const GameSoundFont built = refusedSoundFont(image);
    ASSERT_EQ(built.warnings.size(), 1u);
    EXPECT_EQ(built.warnings[0].rfind("Voice table 0x100: voice 0 (sample) skipped", 0), 0u);
}

TEST(GameSoundFontBuild, ATableThatAloneExceedsTheCountsIsRefusedWithoutAFile) {
    // 128 drum kits of 128 keys, each kit panned its own way: ten generators a key.
    constexpr std::int32_t kits = 0x1000;
    constexpr std::int32_t kitSize = 128 * 12;
    constexpr std::int32_t sample = kits + 128 * kitSize;
    TestImage image;
    // Has to come before the first write, since it replaces the default buffer, which is too small
    // for the kits. The final + 1 is the extra byte that sample() writes.
    image.bytes.assign(static_cast<std::size_t>(sample + 16 + sampleLength + 1), 0);
    image.sample(sample);
    for (int kit = 0; kit < 128; ++kit) {
        const std::int32_t at = kits + kit * kitSize;
        image.record(kit, {0x80, 0, 0, 0});
        image.pointer(static_cast<std::size_t>(table + 12 * kit + 4), at);
        for (int key = 0; key < 128; ++key) {
            const auto entry = static_cast<std::size_t>(at + 12 * key);
            image.bytes[entry + 1] = static_cast<std::uint8_t>(key);
            // The kit number, 0 to 127, just fits the seven pan bits beside the flag, so no two
            // kits have the same pan.
            image.bytes[entry + 3] = static_cast<std::uint8_t>(0x80 | kit);
            image.pointer(entry + 4, sample);
            image.word(entry + 8, 0xC0FFC8FF);
        }
    }
    // 128 kits * 128 keys * 10 generators = 163,840. The text is compared in full, including the
    // commas in the numbers.
    EXPECT_EQ(refusedSoundFont(image).error,
              "Voice table 0x100 alone holds more voices than a SoundFont file can: "
              "instrument generators (163,840) where a file holds at most 65,535");
}

} // namespace
} // namespace vemmo

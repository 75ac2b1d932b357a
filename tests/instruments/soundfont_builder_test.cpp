/*
 * Builds SoundFonts from the demo cartridge and from two generated games, then checks the bytes in
 * two independent ways. readSf2 decodes them so that presets, zones and samples can be compared
 * with values read straight from the ROM, and FluidSynth loads them and, for the demo, renders
 * notes whose level and pitch are measured. The demo tests share one build per suite through
 * static pointers, so they must leave it unchanged. The generated games exercise what the demo is
 * too small for: sharing instruments between banks and splitting a game into several files.
 */
#include "fixtures/instrument_game.h"
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "instruments/sf2_reader.h"
#include "instruments/soundfont_builder.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <cmath>
#include <fluidsynth.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace vemmo {
namespace {

using testing_support::Sf2File;
using testing_support::Sf2Zone;

const std::string demoGba = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gba";
// The console maps the cartridge at this address, so a pointer stored in the ROM minus this base
// is an offset in the file.
constexpr int busBase = 0x08000000;
// Generators by their SF2 numbers.
constexpr int genPan = 17;
constexpr int genAttack = 34;
constexpr int genSustain = 37;
// In semitones, whereas scale tuning is in cents per key: 100 if absent, and 0 makes each key
// sound at the same pitch.
constexpr int genCoarseTune = 51;
constexpr int genSampleModes = 54;
constexpr int genScaleTuning = 56;

// The demo cartridge's bytes and its one voice table, found the way the format says: song 0's
// header pointer at the song table (0x100), the voice table pointer at header + 4.
struct DemoCartridge {
    RomImage rom;
    std::int32_t table = 0;

    std::uint32_t word(std::int64_t at) const {
        // Little-endian, as the console stores its words. The top byte is cast before the shift to
        // keep it out of an int's sign bit.
        return readByte(rom, at) | readByte(rom, at + 1) << 8 | readByte(rom, at + 2) << 16 |
               static_cast<std::uint32_t>(readByte(rom, at + 3)) << 24;
    }
    // A voice record is 12 bytes long, so voice 20 lies 240 bytes into the table.
    std::int32_t record(int voice) const { return table + 12 * voice; }
};

DemoCartridge loadDemo() {
    DemoCartridge demo;
    demo.rom.path = demoGba;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
    // void.
    EXPECT_TRUE(openRom(demo.rom, error)) << error;
    const auto header = static_cast<std::int32_t>(demo.word(0x100) - busBase);
    demo.table = static_cast<std::int32_t>(demo.word(header + 4) - busBase);
    return demo;
}

// The result points into `file` and is valid as long as its preset list is; null if the file has
// no such preset.
const testing_support::Sf2Preset* findPreset(const Sf2File& file, int bank, int program) {
    for (const auto& preset : file.presets) {
        if (preset.bank == bank && preset.program == program) {
            return &preset;
        }
    }
    return nullptr;
}

// Follows a bank 0 preset to the instrument of its first zone and returns that instrument's zones,
// without the global one. A missing preset is reported here and gives an empty list, a static one
// so that the reference stays valid after the return; callers check the size or the keys they
// find.
const std::vector<Sf2Zone>& zonesOf(const Sf2File& file, int program) {
    const auto* preset = findPreset(file, 0, program);
    EXPECT_NE(preset, nullptr) << "no preset for voice " << program;
    static const std::vector<Sf2Zone> none;
    if (preset == nullptr || preset->zones.empty()) {
        return none;
    }
    return file.instruments.at(static_cast<std::size_t>(preset->zones.front().link)).zones;
}

class DemoSoundFont : public ::testing::Test {
protected:
    // Runs once per suite, since loading and building are the slow part. The order matters: the
    // build reads the loaded ROM and the reader takes the built bytes. The FluidSynth fixture
    // below inherits this, so its suite makes objects of its own after the tear-down of the suite
    // before it.
    static void SetUpTestSuite() {
        demo_ = new DemoCartridge(loadDemo());
        built_ =
            new GameSoundFont(buildGameSoundFont(demo_->rom, {SongVoiceTable{demo_->table, 0}}));
        file_ = new Sf2File(testing_support::readSf2(built_->files.at(0).bytes));
    }
    static void TearDownTestSuite() {
        delete file_;
        delete built_;
        delete demo_;
    }
    static DemoCartridge* demo_;
    static GameSoundFont* built_;
    static Sf2File* file_;
};

DemoCartridge* DemoSoundFont::demo_ = nullptr;
GameSoundFont* DemoSoundFont::built_ = nullptr;
Sf2File* DemoSoundFont::file_ = nullptr;

TEST_F(DemoSoundFont, EveryVoiceOfTheTableIsAPresetAndNothingIsSkipped) {
    ASSERT_TRUE(built_->ok()) << built_->error;
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(built_->warnings.empty()) << built_->warnings.front();
    std::set<int> expected;
    // The expected programs come from the ROM itself: a record whose 12 bytes are all zero is an
    // empty voice and must give no preset.
    for (int v = 0; v < 128; ++v) {
        bool empty = true;
        for (int i = 0; i < 12; ++i) {
            empty = empty && readByte(demo_->rom, demo_->record(v) + i) == 0;
        }
        if (!empty) {
            expected.insert(v);
        }
    }
    std::set<int> programs;
    for (const auto& preset : file_->presets) {
        EXPECT_EQ(preset.bank, 0);
        programs.insert(preset.program);
    }
    EXPECT_EQ(programs, expected);
    EXPECT_EQ(built_->presetCount, static_cast<int>(expected.size()));
    EXPECT_NE(file_->comment.find("Bank 0: voice table at 0x" + hexText(demo_->table) +
                                  " (first used by Song 0000)"),
              std::string::npos)
        << file_->comment;
}

TEST_F(DemoSoundFont, TablesKeepTheBanksTheyAreGivenUpToTheLastBankOfTheFormat) {
    SoundFontOptions options;
    // The first table takes bank 127 and the second would need bank 128, so one bank is built and
    // one warning given. Passing the same table twice shows that each entry of the list asks for a
    // bank of its own.
    options.firstBank = 127;
    const SongVoiceTable table{demo_->table, 0};
    const GameSoundFont built = buildGameSoundFont(demo_->rom, {table, table}, options);
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(built.bankCount, 1);
    ASSERT_EQ(built.warnings.size(), 1u);
    EXPECT_NE(built.warnings[0].find("left out: a SoundFont holds 128 banks"), std::string::npos);
    for (const auto& preset : testing_support::readSf2(built.files.at(0).bytes).presets) {
        EXPECT_EQ(preset.bank, 127);
    }
    // Here not even the first table has a bank left, which is an error and not a warning.
    options.firstBank = 130;
    EXPECT_FALSE(buildGameSoundFont(demo_->rom, {table}, options).ok());
}

TEST_F(DemoSoundFont, SampledVoicesCarryTheCartridgesSamplesRatesAndLoops) {
    // The sampled voices and the fixed-pitch one; together they use all four synthesized sounds.
    std::set<std::uint32_t> seen;
    for (const int voice : {0, 3, 10, 18, 22}) {
        SCOPED_TRACE("voice " + std::to_string(voice));
        const std::int32_t record = demo_->record(voice);
        const auto sample = static_cast<std::int32_t>(demo_->word(record + 4) - busBase);
        seen.insert(static_cast<std::uint32_t>(sample));
        // The shift binds tighter than the &, so this tests bit 30 of the sample's first word, the
        // same flag as the mask 0x40000000 further down.
        const bool looped = (demo_->word(sample) >> 16 & 0x4000) != 0;
        // The sample header is four words: flags, pitch, loop start and length. The data points
        // follow at offset 16. The pitch word is the rate in hertz times 1024.
        const std::uint32_t pitch = demo_->word(sample + 4);
        const std::uint32_t loopStart = demo_->word(sample + 8);
        const std::uint32_t length = demo_->word(sample + 12);

        const auto& zones = zonesOf(*file_, voice);
        ASSERT_EQ(zones.size(), 1u);
        const auto& written = file_->samples.at(static_cast<std::size_t>(zones[0].link));
        ASSERT_EQ(written.data.size(), length);
        for (std::uint32_t i = 0; i < length; ++i) {
            const auto byte = static_cast<std::int8_t>(readByte(demo_->rom, sample + 16 + i));
            // Signed 8-bit points become 16-bit ones by a factor of 256, so -128 gives -32768 and
            // the comparison is exact.
            ASSERT_EQ(written.data[i], byte * 256) << "at sample " << i;
        }
        EXPECT_EQ(written.rate, pitch >> 10);
        // The rate field holds whole hertz, so the fraction has to go into the correction. A pitch
        // word of 1024512 is 1000.5 Hz: the rate is 1000, and 1200 x log2(1.0005) = 0.87 rounds to
        // 1 cent.
        EXPECT_EQ(written.pitchCorrection,
                  std::lround(1200.0 * std::log2(pitch / 1024.0 / (pitch >> 10))));
        EXPECT_EQ(written.rootKey, 60);
        EXPECT_EQ(zones[0].value(genSampleModes).value_or(0), looped ? 1 : 0);
        if (looped) {
            EXPECT_EQ(written.loopStart, loopStart);
            EXPECT_EQ(written.loopEnd, length);
        }
        // Fixed pitch: every key sounds the sample at its own rate.
        EXPECT_EQ(zones[0].value(genScaleTuning),
                  readByte(demo_->rom, record) == 0x08 ? std::optional<int>(0) : std::nullopt);
    }
    // Five voices but four different samples, so two of them share one.
    EXPECT_EQ(seen.size(), 4u);
    // The pluck's rate is no whole number of hertz, and the pad loops.
    const auto pluck = static_cast<std::int32_t>(demo_->word(demo_->record(0) + 4) - busBase);
    // Checks on the cartridge: without a fractional rate and a looped sample, the correction and
    // loop checks above could pass without testing anything.
    EXPECT_NE(demo_->word(pluck + 4) % 1024, 0u);
    const auto pad = static_cast<std::int32_t>(demo_->word(demo_->record(22) + 4) - busBase);
    EXPECT_NE(demo_->word(pad) & 0x40000000u, 0u);
}

TEST_F(DemoSoundFont, EverySampleIsFollowedByTheZerosTheFormatAsks) {
    for (std::size_t s = 0; s < file_->samples.size(); ++s) {
        const std::uint32_t end = file_->sampleEnds[s];
        // Stops before the loop would index past the chunk when the last sample has too few points
        // after it.
        ASSERT_LE(end + 46, file_->sampleChunk.size()) << file_->samples[s].name;
        for (std::uint32_t i = end; i < end + 46; ++i) {
            ASSERT_EQ(file_->sampleChunk[i], 0) << file_->samples[s].name;
        }
    }
}

TEST_F(DemoSoundFont, TheKeySplitsZonesFollowItsKeyMap) {
    const std::int32_t record = demo_->record(20);
    // A key split's record holds at offset 8 a pointer to a map with one byte per key, the number
    // of the split voice that plays it.
    const auto keyMap = static_cast<std::int32_t>(demo_->word(record + 8) - busBase);
    const auto& zones = zonesOf(*file_, 20);
    // Each zone covers a run of keys that the map gives one split voice.
    int next = 0;
    for (const Sf2Zone& zone : zones) {
        // Each zone has to start right after the one before it and the last has to end at 127, so
        // the zones leave no key out and cover none twice.
        EXPECT_EQ(zone.lowKey, next);
        for (int k = zone.lowKey; k <= zone.highKey; ++k) {
            EXPECT_EQ(readByte(demo_->rom, keyMap + k), readByte(demo_->rom, keyMap + zone.lowKey));
        }
        next = zone.highKey + 1;
    }
    EXPECT_EQ(next, 128);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].highKey, 59);
    // The upper keys play a square wave: a generated 32-sample loop.
    const auto& square = file_->samples.at(static_cast<std::size_t>(zones[1].link));
    EXPECT_EQ(square.data.size(), 32u);
    EXPECT_EQ(zones[1].value(genSampleModes), 1);
}

TEST_F(DemoSoundFont, DrumKitKeysPlayTheirVoicesAtTheirOwnBaseKey) {
    const std::int32_t record = demo_->record(40);
    // A drum kit's record points at offset 4 to a table of further 12-byte records, indexed by the
    // key.
    const auto kit = static_cast<std::int32_t>(demo_->word(record + 4) - busBase);
    const auto& zones = zonesOf(*file_, 40);
    std::set<int> keys;
    for (const Sf2Zone& zone : zones) {
        SCOPED_TRACE("key " + std::to_string(zone.lowKey));
        EXPECT_EQ(zone.lowKey, zone.highKey);
        keys.insert(zone.lowKey);
        const std::int32_t entry = kit + 12 * zone.lowKey;
        const int baseKey = readByte(demo_->rom, entry + 1);
        const auto& sample = file_->samples.at(static_cast<std::size_t>(zone.link));
        EXPECT_EQ(zone.value(genScaleTuning), 0);
        // With the scale tuning at 0 the key no longer moves the pitch, so the coarse tuning
        // carries the sample from its root to the entry's base key: base key 60 on a root of 69
        // gives -9. A shift of 0 may be left out, as it is the default.
        EXPECT_EQ(zone.value(genCoarseTune).value_or(0), baseKey - sample.rootKey);
        const std::uint8_t third = readByte(demo_->rom, entry + 3);
        // Bit 7 says that the low seven bits hold a pan position, with 64 as the centre. In the
        // format's tenths of a percent 0 becomes -500, 64 becomes 0, and 127 gives 492.19, rounded
        // to 492. Entries of type 1 are not compared.
        if ((third & 0x80) != 0 && readByte(demo_->rom, entry) != 0x01) {
            EXPECT_EQ(zone.value(genPan), roundHalfEven(((third & 0x7F) - 64) * 500.0 / 64.0));
        }
    }
    // The kit's keys: kick C4 (48) to tambourine C5 (60), the TR-808 corner 72, 74, 75, 77.
    std::set<int> expected = {72, 74, 75, 77};
    for (int k = 48; k <= 60; ++k) {
        expected.insert(k);
    }
    EXPECT_EQ(keys, expected);
}

TEST(SoundFontEnvelopeTest, GameEnvelopesBecomeTimesAndLevels) {
    // Sampled: an attack of 255 is at once; 17 a frame reaches 255 in 15 frames.
    EXPECT_DOUBLE_EQ(soundFontEnvelope(255, 0, 255, 0, true).attackSeconds, 0.0);
    // Frames become seconds through the console's frame rate of 59.7275 Hz.
    EXPECT_NEAR(soundFontEnvelope(17, 0, 255, 0, true).attackSeconds, 15 / 59.7275, 1e-9);
    // A decay of 128 halves the level each frame: 6.02 dB a frame, 96 dB in 15.9 frames.
    EXPECT_NEAR(soundFontEnvelope(255, 128, 0, 0, true).decaySeconds,
                96.0 / (20 * std::log10(2.0)) / 59.7275, 1e-9);
    // Half the level as sustain is 6 dB down; nothing at all the format's deepest.
    EXPECT_NEAR(soundFontEnvelope(255, 200, 128, 0, true).sustainCentibels,
                -200 * std::log10(128 / 255.0), 1e-9);
    EXPECT_DOUBLE_EQ(soundFontEnvelope(255, 200, 0, 0, true).sustainCentibels, 1440.0);
    // The hardware's units: 15 steps of n/64 s.
    EXPECT_NEAR(soundFontEnvelope(2, 0, 15, 3, false).attackSeconds, 30 / 64.0, 1e-12);
    EXPECT_NEAR(soundFontEnvelope(2, 0, 15, 3, false).releaseSeconds, 45 / 64.0, 1e-12);
    // A sustain at the full 15 leaves nothing to decay to, so the time is 0 in spite of the decay
    // value 4; with a sustain of 8 the same value takes time.
    EXPECT_DOUBLE_EQ(soundFontEnvelope(0, 4, 15, 0, false).decaySeconds, 0.0);
    EXPECT_GT(soundFontEnvelope(0, 4, 8, 0, false).decaySeconds, 0.0);
}

// FluidSynth with the demo cartridge's SoundFont loaded, without effects, so that the output is
// the voices alone.
class DemoSoundFontInFluidSynth : public DemoSoundFont {
protected:
    void SetUp() override {
        path_ = (testing_support::testTempDir() / "demo.sf2").string();
        std::string error;
        ASSERT_TRUE(writeGameSoundFont(path_, *built_, error)) << error;
        // The settings come before the synthesizer is made, because it takes its sample rate from
        // them at that point. The sample counts in render, rms and frequency assume these 44100
        // Hz.
        settings_ = new_fluid_settings();
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setnum(settings_, "synth.sample-rate", 44100.0);
        synth_ = new_fluid_synth(settings_);
        soundFontId_ = fluid_synth_sfload(synth_, path_.c_str(), 1);
        ASSERT_NE(soundFontId_, FLUID_FAILED) << "FluidSynth does not load " << path_;
    }
    // Also runs after a failed assertion in SetUp, when either pointer may still be null. The
    // synthesizer uses the settings, so it goes first.
    void TearDown() override {
        if (synth_ != nullptr) {
            delete_fluid_synth(synth_);
        }
        if (settings_ != nullptr) {
            delete_fluid_settings(settings_);
        }
    }
    // Half a second of one held note.
    std::vector<float> render(int program, int key, int velocity = 110, int volume = 100) {
        // Voices of the demo's one table are in bank 0. Program and volume stay set on channel 0
        // between calls, so both are given anew for each note.
        EXPECT_EQ(fluid_synth_program_select(synth_, 0, soundFontId_, 0, program), FLUID_OK);
        fluid_synth_cc(synth_, 0, 7, volume);
        fluid_synth_noteon(synth_, 0, key, velocity);
        std::vector<float> left(22050), right(22050);
        fluid_synth_write_float(synth_, 22050, left.data(), 0, 1, right.data(), 0, 1);
        fluid_synth_noteoff(synth_, 0, key);
        // Let it die away before the next note.
        std::vector<float> rest(44100 * 3);
        // Three seconds, both channels into one buffer because the output is thrown away. Without
        // this pause the tail of a note would add to the level measured for the next.
        fluid_synth_write_float(synth_, 44100 * 3, rest.data(), 0, 1, rest.data(), 0, 1);
        return left;
    }
    // The loudest twentieth of a second: drums are short, pads slow to come in.
    static double rms(const std::vector<float>& wave) {
        // 44100 / 20 points. The half second from render gives ten windows side by side; a wave
        // shorter than one window would measure 0.
        constexpr std::size_t window = 2205;
        double loudest = 0;
        for (std::size_t from = 0; from + window <= wave.size(); from += window) {
            double sum = 0;
            for (std::size_t i = from; i < from + window; ++i) {
                sum += static_cast<double>(wave[i]) * wave[i];
            }
            loudest = std::max(loudest, std::sqrt(sum / window));
        }
        return loudest;
    }
    // The pitch by rising zero crossings over the last 0.4 s.
    static double frequency(const std::vector<float>& wave) {
        int crossings = 0;
        // 17640 points are 0.4 s at 44100 Hz, so the first 0.1 s with the attack is left out; the
        // wave must be at least that long. One crossing more or less changes the result by 2.5 Hz,
        // which fits in the 2 percent that the pitch test allows, 4.4 Hz at 220 Hz.
        const std::size_t from = wave.size() - 17640;
        for (std::size_t i = from + 1; i < wave.size(); ++i) {
            crossings += wave[i - 1] < 0 && wave[i] >= 0 ? 1 : 0;
        }
        return crossings / 0.4;
    }

    std::string path_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int soundFontId_ = FLUID_FAILED;
};

TEST_F(DemoSoundFontInFluidSynth, EveryKindOfPresetSounds) {
    struct Case {
        const char* kind;
        int program;
        int key;
    };
    const Case cases[] = {
        {"sample", 0, 60},
        {"looped sample", 22, 60},
        {"fixed-pitch sample", 18, 40},
        {"key split, low", 20, 48},
        {"key split, high", 20, 72},
        {"drum kit: kick", 40, 48},
        {"drum kit: noise", 40, 52},
        {"drum kit: square", 40, 77},
        {"square 1", 48, 72},
        {"square 2", 49, 72},
        {"wave", 50, 72},
        {"noise, long", 51, 84},
        {"sweep", 52, 60},
    };
    for (const Case& c : cases) {
        // The limit only tells sound from silence; the level itself is not judged here.
        EXPECT_GT(rms(render(c.program, c.key)), 0.005) << c.kind << " is silent";
    }
    // A key the drum kit does not have stays silent, which shows the measure tells.
    EXPECT_LT(rms(render(40, 30)), 1e-6);
}

TEST_F(DemoSoundFontInFluidSynth, VelocityAndVolumeScaleTheLevelAsTheSoundEngineDoes) {
    // The engine multiplies by velocity / 127 and volume / 127: half of each is 6 dB down, where
    // a SoundFont player's own rule would take 12 dB.
    struct Case {
        const char* kind;
        int program;
        int key;
    };
    for (const Case& c : {Case{"looped sample", 22, 60}, Case{"square 2", 49, 72}}) {
        SCOPED_TRACE(c.kind);
        // Each comparison halves one factor and keeps the other at 127. 64/127 is -5.95 dB, and a
        // squared rule would give -11.9 dB, far outside the tolerance of 0.7.
        const double full = rms(render(c.program, c.key, 127, 127));
        const double halfVelocity = rms(render(c.program, c.key, 64, 127));
        const double halfVolume = rms(render(c.program, c.key, 127, 64));
        EXPECT_NEAR(20 * std::log10(halfVelocity / full), 20 * std::log10(64 / 127.0), 0.7);
        EXPECT_NEAR(20 * std::log10(halfVolume / full), 20 * std::log10(64 / 127.0), 0.7);
    }
    // Every instrument carries the two modulators in its global zone.
    for (const auto& instrument : file_->instruments) {
        // Fatal, since the next line dereferences the global zone.
        ASSERT_TRUE(instrument.global) << instrument.name;
        EXPECT_EQ(instrument.global->modulators.size(), 2u) << instrument.name;
    }
}

TEST_F(DemoSoundFontInFluidSynth, TheConsolesTonesSoundAtTheirKeysPitch) {
    // Key 69 is 440 Hz, key 57 an octave lower.
    EXPECT_NEAR(frequency(render(48, 69)), 440.0, 440.0 * 0.02);
    EXPECT_NEAR(frequency(render(49, 57)), 220.0, 220.0 * 0.02);
    EXPECT_NEAR(frequency(render(50, 69)), 440.0, 440.0 * 0.02);
}

// The generated game of real size: 65 voice tables of 128 voices that share most of them.
struct BuiltGame {
    testing_support::InstrumentGame game;
    RomImage rom;
    GameSoundFont built;
};

BuiltGame buildGame(const testing_support::InstrumentGamePlan& plan) {
    BuiltGame result;
    result.game = testing_support::buildInstrumentGame(plan);
    openRomBytes(result.rom, result.game.rom.bytes);
    std::vector<std::string> warnings;
    // The songs are given by first and last index, hence the - 1. The order of the tables found
    // becomes the order of the banks.
    const auto tables =
        songVoiceTables(result.rom, result.game.songTableOffset, 0, plan.songs - 1, warnings);
    EXPECT_TRUE(warnings.empty());
    result.built = buildGameSoundFont(result.rom, tables);
    return result;
}

// FluidSynth's own verdict on a file: it loads, or it refuses.
bool fluidSynthLoads(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // FluidSynth opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    const bool loaded = fluid_synth_sfload(synth, path.c_str(), 0) != FLUID_FAILED;
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return loaded;
}

// Compares the counts the builder reports with what the reader finds in the bytes, and expects
// none of them to be beyond the format's limits.
void expectCountsOfTheFile(const GameSoundFontFile& file, const Sf2File& read) {
    EXPECT_EQ(file.counts.presets, static_cast<int>(read.presets.size()));
    EXPECT_EQ(file.counts.instruments, static_cast<int>(read.instruments.size()));
    EXPECT_EQ(file.counts.samples, static_cast<int>(read.samples.size()));
    EXPECT_EQ(countBeyondLimit(file.counts), std::nullopt);
}

// Each ROM sample once, with its data, rate, fraction and loop exact.
void expectEveryRomSampleOnce(const RomImage& rom, const std::vector<std::int32_t>& samples,
                              const Sf2File& read) {
    std::map<std::string, const testing_support::Sf2Sample*> byName;
    for (const auto& sample : read.samples) {
        // emplace refuses a name that is already there, which is how a sample written twice shows
        // up.
        EXPECT_TRUE(byName.emplace(sample.name, &sample).second) << sample.name << " twice";
    }
    for (const std::int32_t at : samples) {
        // The builder names a ROM sample after its offset, and that leads from the ROM back to the
        // sample in the file. Generated waves have other names and are not looked at here.
        const auto found = byName.find("sample 0x" + hexText(at));
        ASSERT_NE(found, byName.end()) << hexText(at);
        const auto& sample = *found->second;
        const auto word = [&](int offset) {
            // Reads a little-endian word from its top byte down; the offsets are those of the
            // sample header: flags, pitch, loop start, length.
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i) {
                value = value << 8 | readByte(rom, at + offset + i);
            }
            return value;
        };
        const std::uint32_t pitch = word(4);
        const std::uint32_t length = word(12);
        ASSERT_EQ(sample.data.size(), length);
        for (std::uint32_t i = 0; i < length; ++i) {
            ASSERT_EQ(sample.data[i], static_cast<std::int8_t>(readByte(rom, at + 16 + i)) * 256);
        }
        EXPECT_EQ(sample.rate, pitch >> 10);
        EXPECT_EQ(sample.pitchCorrection,
                  std::lround(1200.0 * std::log2(pitch / 1024.0 / (pitch >> 10))));
        if ((word(0) & 0x40000000u) != 0) {
            EXPECT_EQ(sample.loopStart, word(8));
            EXPECT_EQ(sample.loopEnd, length);
        }
    }
}

TEST(GeneratedGameSoundFont, OneFileThatFluidSynthLoadsWithSharedInstrumentsAndEachSampleOnce) {
    const testing_support::InstrumentGamePlan plan;
    const BuiltGame game = buildGame(plan);
    ASSERT_TRUE(game.built.ok()) << game.built.error;
    ASSERT_EQ(game.built.files.size(), 1u);
    const GameSoundFontFile& file = game.built.files[0];
    EXPECT_TRUE(
        fluidSynthLoads(file.bytes, (testing_support::testTempDir() / "game.sf2").string()));
    const Sf2File read = testing_support::readSf2(file.bytes);
    expectCountsOfTheFile(file, read);
    EXPECT_EQ(game.built.bankCount, 65);
    EXPECT_EQ(read.presets.size(), 65u * 128u);

    // A voice that is the same record in every table is one instrument for all banks; the voices
    // of a table's own are one each.
    std::map<std::pair<int, int>, int> instrumentOf;
    for (const auto& preset : read.presets) {
        ASSERT_EQ(preset.zones.size(), 1u);
        // Maps bank and program to an instrument index: two presets share an instrument when their
        // indexes are equal.
        instrumentOf[{preset.bank, preset.program}] = preset.zones[0].link;
    }
    // Voices below ownVoices belong to one table alone, so ownVoices is the first shared one. The
    // others pick a plain shared voice, a key split, a console tone and a drum kit.
    for (const int voice : {plan.ownVoices, 50, testing_support::instrumentGameSplitVoices,
                            testing_support::instrumentGameToneVoices + 4,
                            testing_support::instrumentGameKitVoices + 3}) {
        for (int bank = 1; bank < 65; ++bank) {
            EXPECT_EQ((instrumentOf[{bank, voice}]), (instrumentOf[{0, voice}]))
                << "voice " << voice << ", bank " << bank;
        }
    }
    // Voice 0 is one of each table's own, so the set must hold as many instruments as there are
    // banks.
    std::set<int> own;
    for (int bank = 0; bank < 65; ++bank) {
        own.insert(instrumentOf[{bank, 0}]);
    }
    EXPECT_EQ(own.size(), 65u);
    // Without sharing there would be an instrument for each of the 65 x 128 = 8320 presets.
    EXPECT_LT(read.instruments.size(), 2u * 128u + 65u * static_cast<unsigned>(plan.ownVoices));

    expectEveryRomSampleOnce(game.rom, game.game.samples, read);
}

TEST(GeneratedGameSoundFont, VoicesBeyondOneFilesCountsGoIntoFilesOfBankRangesThatEachLoad) {
    testing_support::InstrumentGamePlan plan;
    // With drum kits of its own in each table, the kits can no longer be shared, which pushes the
    // generators beyond what one file can index.
    plan.ownKits = true;
    plan.kitKeys = 93;
    const BuiltGame game = buildGame(plan);
    ASSERT_TRUE(game.built.ok()) << game.built.error;
    ASSERT_GT(game.built.files.size(), 1u);
    int nextBank = 0;
    int generators = 0;
    for (std::size_t i = 0; i < game.built.files.size(); ++i) {
        const GameSoundFontFile& file = game.built.files[i];
        SCOPED_TRACE("banks " + std::to_string(file.firstBank) + "-" +
                     std::to_string(file.lastBank));
        // The files must cover the banks in order without gap or overlap; the count ends at 65
        // once the last file is read.
        EXPECT_EQ(file.firstBank, nextBank);
        nextBank = file.lastBank + 1;
        generators += file.counts.instrumentGenerators;
        EXPECT_TRUE(fluidSynthLoads(
            file.bytes, (testing_support::testTempDir() / ("part" + std::to_string(i))).string()));
        const Sf2File read = testing_support::readSf2(file.bytes);
        expectCountsOfTheFile(file, read);
        for (const auto& preset : read.presets) {
            EXPECT_GE(preset.bank, file.firstBank);
            EXPECT_LE(preset.bank, file.lastBank);
        }
    }
    EXPECT_EQ(nextBank, 65);
    // Confirms that the split was needed: the generators of the files together exceed the limit of
    // one.
    EXPECT_GT(generators, soundFontIndexLimit);
}

TEST(LargeGbaGameSoundFont, TheWholeGameIsOneFileThatFluidSynthLoadsWithSharedInstruments) {
    const testing_support::LargeGbaGame game = testing_support::buildLargeGbaGame();
    RomImage rom;
    openRomBytes(rom, game.rom.bytes);
    std::vector<std::string> warnings;
    const auto tables = songVoiceTables(rom, testing_support::largeGbaSongTableOffset, 0,
                                        testing_support::largeGbaEntryCount - 1, warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(tables.size(), static_cast<std::size_t>(testing_support::largeGbaVoiceTableCount));
    const GameSoundFont built = buildGameSoundFont(rom, tables);
    ASSERT_TRUE(built.ok()) << built.error;
    ASSERT_EQ(built.files.size(), 1u);
    EXPECT_TRUE(fluidSynthLoads(built.files[0].bytes,
                                (testing_support::testTempDir() / "large.sf2").string()));
    const Sf2File read = testing_support::readSf2(built.files[0].bytes);
    expectCountsOfTheFile(built.files[0], read);
    expectEveryRomSampleOnce(rom, game.sampleOffsets, read);

    // The voices a music table shares with table 0 are table 0's instruments; its own are not.
    std::map<std::pair<int, int>, int> instrumentOf;
    for (const auto& preset : read.presets) {
        instrumentOf[{preset.bank, preset.program}] = preset.zones.at(0).link;
    }
    int shared = 0;
    for (int bank = 1; bank < testing_support::largeGbaVoiceTableCount; ++bank) {
        // The bank is the index in `tables`, while the generator's table number is found through
        // the first song that uses the table. That number tells which voices the table does not
        // share.
        const int table =
            testing_support::largeGbaVoiceTableOf(tables[static_cast<std::size_t>(bank)].firstSong);
        const std::vector<int> own = testing_support::largeGbaOwnVoices(table);
        for (int voice = 0; voice < 128; ++voice) {
            // Table 0 has no such voice, so there is nothing to compare with.
            if (!instrumentOf.count({0, voice})) {
                continue;
            }
            const bool isOwn = std::find(own.begin(), own.end(), voice) != own.end();
            if (!isOwn) {
                EXPECT_EQ((instrumentOf[{bank, voice}]), (instrumentOf[{0, voice}]))
                    << "bank " << bank << ", voice " << voice;
                ++shared;
            }
        }
    }
    // Makes sure that the loop compared something: a fault that skipped most voices would
    // otherwise pass unseen.
    EXPECT_GT(shared, 64 * 100);
    // Room for one set of 128 voices plus three more for each of 64 tables, 320 in all; presets
    // that did not share would go far beyond it.
    EXPECT_LT(read.instruments.size(), 128u + 3u * 64u);
}

} // namespace
} // namespace vemmo

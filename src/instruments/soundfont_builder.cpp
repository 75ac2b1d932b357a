// Turns read voice tables into SF2 files: samples once each, one instrument per distinct voice,
// one preset per voice of each bank, each file laid out in memory chunk by chunk.
#include "instruments/soundfont_builder.h"

#include "instruments/voice_table.h"
#include "util/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace vemmo {

namespace {

// The GBA sound engine steps its envelopes once a frame.
constexpr double framesPerSecond = 59.7275;
// FluidSynth's volume envelope falls this far over an SF2 decay or release time.
constexpr double envelopeRangeDb = 96.0;
// Silence has no finite value in centibels, so levelCentibels gives this, 144 dB down, in its
// place.
constexpr double maxSustainCentibels = 1440.0;
// Timecents are 1200 times the base-2 logarithm of seconds: -12000 is 2^-10 s, about 1 ms, and
// stands here for "at once".
constexpr int minTimecents = -12000;
// The longest time a zone gets, 2^(8000/1200) or about 102 seconds.
constexpr int maxTimecents = 8000;
// Banks are numbered from 0, so the last one given out is 127.
constexpr int maxBanks = 128;

// The console's tone voices are generated one period of 32 samples long, played at this rate by
// key 69: 440 Hz.
constexpr int tonePeriod = 32;
constexpr int toneRate = 440 * tonePeriod;
constexpr int toneRootKey = 69;
// The noise voice steps its shift register at this rate for key 60, doubling each octave up.
constexpr int noiseRate = 8192;
constexpr int sampleRootKey = 60;
constexpr int toneAmplitude = 16384;
// The SF2 generators the SoundFont sets, by their numbers in the format.
enum Sf2Generator : int {
    panGenerator = 17,
    attackGenerator = 34,
    decayGenerator = 36,
    sustainGenerator = 37,
    releaseGenerator = 38,
    instrumentGenerator = 41,
    keyRangeGenerator = 43,
    coarseTuneGenerator = 51,
    sampleIdGenerator = 53,
    sampleModesGenerator = 54,
    scaleTuningGenerator = 56,
};
constexpr int attenuationGenerator = 48;
constexpr int loopedSampleMode = 1;

// The sound engine's level is the product of the track's volume and the note's velocity, each
// out of 127. A SoundFont player's own rule takes both squared (40 log10 of each, its default
// modulators of 960 cB), so a track at volume 64 and velocity 64 would sound 24 dB down instead
// of the engine's 12 dB. Each instrument's global zone replaces those two modulators with the
// same ones at half the amount: 20 log10, the engine's own law.
struct LevelModulator {
    // Concave, negative, unipolar: the note-on velocity, and controller 7.
    int source = 0;
    int amount = 0;
};
constexpr std::array<LevelModulator, 2> levelModulators = {{{0x0502, 480}, {0x0587, 480}}};
// Every sample is followed by this many zero points, as the format asks.
constexpr std::size_t sampleGap = 46;

// One second gives 0, half a second -1200, two seconds 1200. Zero and negative times have no
// logarithm and become the shortest time instead.
int timecents(double seconds) {
    if (seconds <= 0.0) {
        return minTimecents;
    }
    const int value = roundHalfEven(1200.0 * std::log2(seconds));
    return std::clamp(value, minTimecents, maxTimecents);
}

// The SF2 time of a fall by `envelopeRangeDb` when the level is multiplied by `factor` a frame.
double frameFallSeconds(std::uint8_t factor) {
    // A factor of 0 silences the note within one frame, and its logarithm would be infinite.
    if (factor == 0) {
        return 0.0;
    }
    // Since the factor is at most 255, the loss per frame is above zero and the division below is
    // sound. A factor of 128 loses 6.02 dB a frame, so 96 dB take 15.9 frames or 0.267 s; 255
    // loses 0.034 dB and takes about 47 s.
    const double dbPerFrame = -20.0 * std::log10(factor / 256.0);
    return envelopeRangeDb / dbPerFrame / framesPerSecond;
}

// Takes a level as a fraction of full volume and gives its attenuation: 1.0 gives 0, 0.5 about 60,
// 1/15 about 235. A level above 1 would come out negative, so callers keep to 0 to 1.
double levelCentibels(double level) {
    return level <= 0.0 ? maxSustainCentibels
                        : std::min(maxSustainCentibels, -200.0 * std::log10(level));
}

std::string hex(std::int64_t value) {
    return "0x" + hexText(static_cast<std::int32_t>(value));
}

// The SoundFont is planned first, as plain records: every zone's sample and generators, every
// distinct instrument once, every bank's presets. The plan tells which voices are equal (the same
// zones with the same generators sound the same), what each file will count, and where the banks
// must go into another file, before a byte is written.
struct PlannedGenerator {
    int generator = 0;
    // The key range packs its low key into the low byte and its high key into the high one.
    int amount = 0;
};

struct PlannedZone {
    std::string sampleKey;
    std::vector<PlannedGenerator> generators;
};

struct PlannedInstrument {
    std::string name;
    std::vector<PlannedZone> zones;
    // The zones' generators and their sample links.
    int generatorCount = 0;
    std::vector<std::string> sampleKeys;
};

struct PlannedPreset {
    int program = 0;
    std::string name;
    std::size_t instrument = 0;
};

struct PlannedBank {
    int bank = 0;
    std::int32_t offset = 0;
    std::int32_t firstSong = -1;
    std::vector<PlannedPreset> presets;
};

// What a sample is made from: the voice that first used it, how zones tune it.
struct PlannedSample {
    GameVoice voice;
    // The key that plays the data at its stored rate: 60 for recorded samples and noise, 69 for
    // tones.
    int rootKey = sampleRootKey;
    bool looped = false;
};

struct SoundFontPlan {
    std::map<std::string, PlannedSample> samples;
    std::vector<PlannedInstrument> instruments;
    std::vector<PlannedBank> banks;
    // An instrument by what it sounds, for the next voice that sounds the same.
    std::unordered_map<std::string, std::size_t> instrumentsBySound;
};

// The key a sample is known by: the ROM offset of a sample, or the generator's settings.
std::string sampleKeyOf(const GameVoice& voice) {
    switch (voice.kind) {
    case GameVoiceKind::Sampled:
        return "sample " + hex(voice.sample.offset);
    case GameVoiceKind::Square1:
    case GameVoiceKind::Square2:
        return "square " + std::string(std::array{"12.5%", "25%", "50%", "75%"}[voice.duty]);
    case GameVoiceKind::ProgrammableWave: {
        std::string key = "wave";
        for (const std::uint8_t byte : voice.wave) {
            key += " " + hexText(byte);
        }
        return key;
    }
    default:
        return voice.noisePeriod == 1 ? "noise 7-bit" : "noise 15-bit";
    }
}

const PlannedSample& planSample(SoundFontPlan& plan, const std::string& key,
                                const GameVoice& voice) {
    const auto found = plan.samples.find(key);
    if (found != plan.samples.end()) {
        return found->second;
    }
    PlannedSample sample;
    sample.voice = voice;
    const bool tone = voice.kind == GameVoiceKind::Square1 ||
                      voice.kind == GameVoiceKind::Square2 ||
                      voice.kind == GameVoiceKind::ProgrammableWave;
    sample.rootKey = tone ? toneRootKey : sampleRootKey;
    sample.looped = voice.kind != GameVoiceKind::Sampled || voice.sample.looped;
    return plan.samples.emplace(key, sample).first->second;
}

PlannedZone planZone(const GameZone& gameZone, const std::string& sampleKey,
                     const PlannedSample& sample) {
    const GameVoice& voice = gameZone.voice;
    PlannedZone zone;
    zone.sampleKey = sampleKey;
    auto& generators = zone.generators;
    if (gameZone.lowKey != 0 || gameZone.highKey != 127) {
        generators.push_back({keyRangeGenerator, gameZone.lowKey | gameZone.highKey << 8});
    }
    generators.push_back({sampleModesGenerator, sample.looped ? loopedSampleMode : 0});
    if (voice.fixedPitch) {
        generators.push_back({scaleTuningGenerator, 0});
    } else if (gameZone.atBaseKey) {
        // Every key of a drum kit plays its voice as the voice's own base key would.
        generators.push_back({scaleTuningGenerator, 0});
        generators.push_back({coarseTuneGenerator, voice.baseKey - sample.rootKey});
    }
    if (voice.panned) {
        generators.push_back({panGenerator, roundHalfEven((voice.pan - 64) * 500.0 / 64.0)});
    }
    const GameEnvelope& e = voice.envelope;
    const SoundFontEnvelope envelope = soundFontEnvelope(e.attack, e.decay, e.sustain, e.release,
                                                         voice.kind == GameVoiceKind::Sampled);
    generators.push_back({attackGenerator, timecents(envelope.attackSeconds)});
    generators.push_back({decayGenerator, timecents(envelope.decaySeconds)});
    generators.push_back({sustainGenerator, roundHalfEven(envelope.sustainCentibels)});
    generators.push_back({releaseGenerator, timecents(envelope.releaseSeconds)});
    return zone;
}

std::string kindName(const GameInstrument& instrument) {
    switch (instrument.kind) {
    case GameVoiceKind::KeySplit:
        return "split";
    case GameVoiceKind::DrumKit:
        return "drums";
    default:
        return gameVoiceKindName(instrument.zones.front().voice);
    }
}

// SF2 names hold 20 characters.
std::string voiceName(const GameInstrument& instrument, int bank) {
    return ("b" + std::to_string(bank) + " v" + std::to_string(instrument.voiceNumber) + " " +
            kindName(instrument))
        .substr(0, 20);
}

// The instrument that sounds as `instrument` does, made when no voice before sounded so.
std::size_t planInstrument(SoundFontPlan& plan, const GameInstrument& instrument, int bank) {
    PlannedInstrument planned;
    std::string sound;
    for (const GameZone& gameZone : instrument.zones) {
        const std::string sampleKey = sampleKeyOf(gameZone.voice);
        PlannedZone zone =
            planZone(gameZone, sampleKey, planSample(plan, sampleKey, gameZone.voice));
        sound += sampleKey;
        sound += '\0';
        for (const PlannedGenerator& generator : zone.generators) {
            sound +=
                std::to_string(generator.generator) + ":" + std::to_string(generator.amount) + " ";
        }
        sound += '\n';
        planned.generatorCount += static_cast<int>(zone.generators.size()) + 1;
        if (std::find(planned.sampleKeys.begin(), planned.sampleKeys.end(), sampleKey) ==
            planned.sampleKeys.end()) {
            planned.sampleKeys.push_back(sampleKey);
        }
        planned.zones.push_back(std::move(zone));
    }
    const auto [found, added] = plan.instrumentsBySound.emplace(sound, plan.instruments.size());
    if (added) {
        planned.name = voiceName(instrument, bank);
        plan.instruments.push_back(std::move(planned));
    }
    return found->second;
}

// The banks of one file and what they hold together.
struct FilePlan {
    std::vector<std::size_t> banks;
    std::set<std::size_t> instruments;
    std::set<std::string> samples;
    SoundFontCounts counts;
};

// Adds bank `index` to `file` when everything still fits; leaves `file` as it was otherwise and
// names the count that would not fit in `beyond`.
bool addBank(const SoundFontPlan& plan, std::size_t index, FilePlan& file, std::string& beyond) {
    FilePlan grown = file;
    const PlannedBank& bank = plan.banks[index];
    grown.banks.push_back(index);
    for (const PlannedPreset& preset : bank.presets) {
        // One zone, linked to its instrument.
        ++grown.counts.presets;
        ++grown.counts.presetZones;
        ++grown.counts.presetGenerators;
        if (!grown.instruments.insert(preset.instrument).second) {
            continue;
        }
        const PlannedInstrument& instrument = plan.instruments[preset.instrument];
        ++grown.counts.instruments;
        // The zones and the global one that holds the level modulators.
        grown.counts.instrumentZones += static_cast<int>(instrument.zones.size()) + 1;
        grown.counts.instrumentModulators += static_cast<int>(levelModulators.size());
        grown.counts.instrumentGenerators += instrument.generatorCount;
        for (const std::string& sample : instrument.sampleKeys) {
            if (grown.samples.insert(sample).second) {
                ++grown.counts.samples;
            }
        }
    }
    if (const auto count = countBeyondLimit(grown.counts)) {
        beyond = *count;
        return false;
    }
    file = std::move(grown);
    return true;
}

// `duty` indexes the table unchecked and must be 0 to 3; readPlainVoice masks it to that. Duty 2
// gives 16 high samples, then 16 low ones.
std::vector<std::int16_t> squareWave(int duty) {
    // Duty 0-3: high for 1/8, 1/4, 1/2, 3/4 of the period.
    static constexpr int highParts[] = {4, 8, 16, 24};
    std::vector<std::int16_t> data(tonePeriod);
    for (int i = 0; i < tonePeriod; ++i) {
        data[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(i < highParts[duty] ? toneAmplitude : -toneAmplitude);
    }
    return data;
}

// Each byte holds two 4-bit steps, the high one first. `2 * nibble - 15` centres them on zero: 0
// gives -16384, 7 gives -1092, 8 gives 1092 and 15 gives 16384.
std::vector<std::int16_t> programmableWave(const std::array<std::uint8_t, gameWaveSize>& wave) {
    std::vector<std::int16_t> data;
    data.reserve(tonePeriod);
    for (const std::uint8_t byte : wave) {
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            data.push_back(static_cast<std::int16_t>((2 * nibble - 15) * toneAmplitude / 15));
        }
    }
    return data;
}

// The sound hardware's noise: a 15-bit shift register fed back from its two lowest bits, in the
// short period kind also into bit 6; the output is the inverted lowest bit. One whole period.
std::vector<std::int16_t> noise(int periodKind) {
    // A register of n bits repeats after 2^n - 1 steps: 127 for 7 bits, 32767 for 15. Looping
    // exactly that many samples continues the sequence without a seam.
    const int length = periodKind == 1 ? 127 : 32767;
    std::vector<std::int16_t> data(static_cast<std::size_t>(length));
    // The start must not be 0: the feedback of an all-zero register is 0, and it would stay silent
    // for good.
    std::uint16_t shift = 0x7FFF;
    for (int i = 0; i < length; ++i) {
        data[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>((shift & 1) != 0 ? -toneAmplitude : toneAmplitude);
        const int feedback = (shift ^ (shift >> 1)) & 1;
        shift = static_cast<std::uint16_t>((shift >> 1) | (feedback << 14));
        if (periodKind == 1) {
            // Bit 6 is replaced by the feedback, so the lowest seven bits run as a register of
            // their own, whatever the higher bits hold. That gives the short period.
            shift = static_cast<std::uint16_t>((shift & ~0x40) | (feedback << 6));
        }
    }
    return data;
}

std::string tableContext(const SongVoiceTable& use) {
    return use.firstSong >= 0 ? songLabel(use.firstSong) + ", voice table " + hex(use.offset)
                              : "Voice table " + hex(use.offset);
}

// The bytes of one SF2 file, little-endian as the format keeps them.
class ByteWriter {
public:
    void u8(int value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }
    void u16(int value) {
        u8(value & 0xFF);
        u8(value >> 8 & 0xFF);
    }
    void u32(std::uint32_t value) {
        u16(static_cast<int>(value & 0xFFFF));
        u16(static_cast<int>(value >> 16));
    }
    void tag(const char* id) {
        for (int i = 0; i < 4; ++i) {
            u8(id[i]);
        }
    }
    // A name field of `size` bytes, always ended by a zero byte.
    void name(const std::string& text, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            u8(i + 1 < size && i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
        }
    }
    // Starts a chunk (or, with `list`, a LIST or RIFF of that form) and gives the place of its
    // size.
    std::size_t open(const char* id, const char* form = nullptr) {
        tag(id);
        const std::size_t at = bytes_.size();
        u32(0);
        if (form != nullptr) {
            tag(form);
        }
        return at;
    }
    void close(std::size_t at) {
        if ((bytes_.size() - at) % 2 != 0) {
            u8(0);
        }
        const auto size = static_cast<std::uint32_t>(bytes_.size() - at - 4);
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
    }
    // A text chunk of the INFO list: zero-ended, padded to an even size.
    void text(const char* id, const std::string& value) {
        const std::size_t at = open(id);
        for (const char c : value) {
            u8(static_cast<unsigned char>(c));
        }
        u8(0);
        close(at);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A sample as the file holds it.
struct WrittenSample {
    std::string name;
    std::vector<std::int16_t> data;
    int rate = 0;
    int fineTune = 0;
    int rootKey = sampleRootKey;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
};

WrittenSample makeSample(const RomImage& rom, const std::string& key,
                         const PlannedSample& planned) {
    const GameVoice& voice = planned.voice;
    WrittenSample made;
    made.name = key;
    made.rootKey = planned.rootKey;
    switch (voice.kind) {
    case GameVoiceKind::Sampled: {
        const GameSample& sample = voice.sample;
        made.data.resize(sample.length);
        const std::uint8_t* bytes = rom.view.data() + sample.dataOffset;
        for (std::uint32_t i = 0; i < sample.length; ++i) {
            made.data[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[i]) * 256);
        }
        // The whole hertz as the rate, the rest of it as the sample's pitch correction.
        made.rate = static_cast<int>(sample.pitchValue >> 10);
        const double cents = 1200.0 * std::log2(sample.pitchValue / 1024.0 / made.rate);
        made.fineTune = std::clamp(roundHalfEven(cents), -128, 127);
        made.loopStart = sample.looped ? sample.loopStart : 0;
        made.loopEnd = sample.length;
        return made;
    }
    case GameVoiceKind::Square1:
    case GameVoiceKind::Square2:
        made.data = squareWave(voice.duty);
        made.rate = toneRate;
        break;
    case GameVoiceKind::ProgrammableWave:
        made.name = "wave " + hex(voice.waveOffset);
        made.data = programmableWave(voice.wave);
        made.rate = toneRate;
        break;
    default:
        made.data = noise(voice.noisePeriod);
        made.rate = noiseRate;
        break;
    }
    made.loopEnd = static_cast<std::uint32_t>(made.data.size());
    return made;
}

// The SoundFont sets no modulators: a list of the terminal record alone.
void modulatorList(ByteWriter& out, const char* id) {
    const std::size_t chunk = out.open(id);
    for (int i = 0; i < 10; ++i) {
        out.u8(0);
    }
    out.close(chunk);
}

void putGenerator(ByteWriter& out, const PlannedGenerator& generator) {
    out.u16(static_cast<int>(generator.generator));
    out.u16(generator.amount & 0xFFFF);
}

// The whole SF2 file of the banks `file` holds: its samples and instruments in order of first
// use, the presets bank by bank.
std::vector<std::uint8_t> writeFile(const RomImage& rom, const SoundFontPlan& plan,
                                    const FilePlan& file, const std::string& name,
                                    const std::string& comment) {
    std::vector<std::size_t> instruments;
    std::map<std::size_t, int> instrumentIndex;
    std::vector<std::string> samples;
    std::map<std::string, int> sampleIndex;
    for (const std::size_t bank : file.banks) {
        for (const PlannedPreset& preset : plan.banks[bank].presets) {
            if (!instrumentIndex.emplace(preset.instrument, static_cast<int>(instruments.size()))
                     .second) {
                continue;
            }
            instruments.push_back(preset.instrument);
            for (const PlannedZone& zone : plan.instruments[preset.instrument].zones) {
                if (sampleIndex.emplace(zone.sampleKey, static_cast<int>(samples.size())).second) {
                    samples.push_back(zone.sampleKey);
                }
            }
        }
    }

    ByteWriter out;
    const std::size_t riff = out.open("RIFF", "sfbk");
    const std::size_t info = out.open("LIST", "INFO");
    const std::size_t version = out.open("ifil");
    out.u16(2);
    out.u16(1);
    out.close(version);
    out.text("isng", "EMU8000");
    out.text("INAM", name.substr(0, 255));
    out.text("ICMT", comment.substr(0, 65535));
    out.text("ISFT", "Vemmo");
    out.close(info);

    // The sample data, each sample followed by its zeros; the headers come in the pdta list.
    std::vector<WrittenSample> written;
    std::vector<std::uint32_t> starts;
    const std::size_t sdta = out.open("LIST", "sdta");
    const std::size_t smpl = out.open("smpl");
    std::uint32_t position = 0;
    for (const std::string& key : samples) {
        written.push_back(makeSample(rom, key, plan.samples.at(key)));
        starts.push_back(position);
        for (const std::int16_t point : written.back().data) {
            out.u16(static_cast<std::uint16_t>(point));
        }
        for (std::size_t i = 0; i < sampleGap; ++i) {
            out.u16(0);
        }
        position += static_cast<std::uint32_t>(written.back().data.size() + sampleGap);
        written.back().data.clear();
    }
    out.close(smpl);
    out.close(sdta);

    const std::size_t pdta = out.open("LIST", "pdta");
    std::size_t chunk = out.open("phdr");
    int bag = 0;
    for (const std::size_t bank : file.banks) {
        for (const PlannedPreset& preset : plan.banks[bank].presets) {
            out.name(preset.name, 20);
            out.u16(preset.program);
            out.u16(plan.banks[bank].bank);
            out.u16(bag++);
            out.u32(0);
            out.u32(0);
            out.u32(0);
        }
    }
    out.name("EOP", 20);
    out.u16(0);
    out.u16(0);
    out.u16(bag);
    out.u32(0);
    out.u32(0);
    out.u32(0);
    out.close(chunk);
    // One zone a preset, one generator a zone: the instrument.
    chunk = out.open("pbag");
    for (int i = 0; i <= bag; ++i) {
        out.u16(i);
        out.u16(0);
    }
    out.close(chunk);
    modulatorList(out, "pmod");
    chunk = out.open("pgen");
    for (const std::size_t bank : file.banks) {
        for (const PlannedPreset& preset : plan.banks[bank].presets) {
            putGenerator(out, {instrumentGenerator, instrumentIndex.at(preset.instrument)});
        }
    }
    out.u32(0);
    out.close(chunk);

    chunk = out.open("inst");
    int zoneCount = 0;
    for (const std::size_t index : instruments) {
        out.name(plan.instruments[index].name, 20);
        out.u16(zoneCount);
        zoneCount += static_cast<int>(plan.instruments[index].zones.size()) + 1;
    }
    out.name("EOI", 20);
    out.u16(zoneCount);
    out.close(chunk);
    chunk = out.open("ibag");
    int generatorCount = 0;
    int modulatorCount = 0;
    for (const std::size_t index : instruments) {
        // The global zone first: no generators, the level modulators.
        out.u16(generatorCount);
        out.u16(modulatorCount);
        modulatorCount += static_cast<int>(levelModulators.size());
        for (const PlannedZone& zone : plan.instruments[index].zones) {
            out.u16(generatorCount);
            out.u16(modulatorCount);
            generatorCount += static_cast<int>(zone.generators.size()) + 1;
        }
    }
    out.u16(generatorCount);
    out.u16(modulatorCount);
    out.close(chunk);
    chunk = out.open("imod");
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        for (const LevelModulator& modulator : levelModulators) {
            out.u16(modulator.source);
            out.u16(attenuationGenerator);
            out.u16(modulator.amount);
            out.u16(0);
            out.u16(0);
        }
    }
    for (int i = 0; i < 10; ++i) {
        out.u8(0);
    }
    out.close(chunk);
    // The key range first, the sample last, as the format orders them.
    chunk = out.open("igen");
    for (const std::size_t index : instruments) {
        for (const PlannedZone& zone : plan.instruments[index].zones) {
            for (const PlannedGenerator& generator : zone.generators) {
                putGenerator(out, generator);
            }
            putGenerator(out, {sampleIdGenerator, sampleIndex.at(zone.sampleKey)});
        }
    }
    out.u32(0);
    out.close(chunk);

    chunk = out.open("shdr");
    for (std::size_t i = 0; i < written.size(); ++i) {
        const WrittenSample& sample = written[i];
        const std::uint32_t start = starts[i];
        const std::uint32_t end = (i + 1 < starts.size() ? starts[i + 1] : position) -
                                  static_cast<std::uint32_t>(sampleGap);
        out.name(sample.name, 20);
        out.u32(start);
        out.u32(end);
        out.u32(start + sample.loopStart);
        out.u32(start + sample.loopEnd);
        out.u32(static_cast<std::uint32_t>(sample.rate));
        out.u8(sample.rootKey);
        out.u8(sample.fineTune & 0xFF);
        out.u16(0);
        // A mono sample.
        out.u16(1);
    }
    out.name("EOS", 20);
    for (int i = 0; i < 26; ++i) {
        out.u8(0);
    }
    out.close(chunk);
    out.close(pdta);
    out.close(riff);
    return std::move(out.bytes());
}

// Makes one file of the banks `file` holds and checks its counts as a reader will read them.
GameSoundFontFile makeFile(const RomImage& rom, const SoundFontPlan& plan, const FilePlan& file,
                           const std::string& name, std::string& error) {
    std::string comment = "Made by Vemmo from the cartridge's voice tables.\n";
    for (const std::size_t index : file.banks) {
        const PlannedBank& bank = plan.banks[index];
        comment +=
            "Bank " + std::to_string(bank.bank) + ": voice table at " + hex(bank.offset) +
            (bank.firstSong >= 0 ? " (first used by " + songLabel(bank.firstSong) + ")" : "") +
            "\n";
    }
    GameSoundFontFile made;
    made.firstBank = plan.banks[file.banks.front()].bank;
    made.lastBank = plan.banks[file.banks.back()].bank;
    made.bytes = writeFile(rom, plan, file, name, comment);
    const std::optional<SoundFontCounts> counts = readSoundFontCounts(made.bytes);
    if (!counts) {
        error = "the SoundFont written is no whole SF2 file";
    } else if (const auto beyond = countBeyondLimit(*counts)) {
        error = "the SoundFont of banks " + std::to_string(made.firstBank) + "-" +
                std::to_string(made.lastBank) + " would hold more " + *beyond +
                " than a SoundFont file can";
    } else {
        made.counts = *counts;
    }
    if (!error.empty()) {
        made.bytes.clear();
    }
    return made;
}

} // namespace

SoundFontEnvelope soundFontEnvelope(std::uint8_t attack, std::uint8_t decay, std::uint8_t sustain,
                                    std::uint8_t release, bool sampled) {
    SoundFontEnvelope envelope;
    if (sampled) {
        // The level climbs by `attack` a frame to 255; 255 (and 0, which would never sound) is
        // at once.
        if (attack != 0 && attack != 255) {
            // An attack of 64 needs 255 / 64 = 3.98 frames, rounded up to 4, which is 0.067 s.
            envelope.attackSeconds = std::ceil(255.0 / attack) / framesPerSecond;
        }
        envelope.decaySeconds = frameFallSeconds(decay);
        envelope.sustainCentibels = levelCentibels(sustain / 255.0);
        envelope.releaseSeconds = frameFallSeconds(release);
        return envelope;
    }
    // The hardware's envelope moves one of 15 volume steps every n/64 s; 0 stops it, which at the
    // note's start and end the SoundFont takes as at once.
    const double step = 1.0 / 64.0;
    // The hardware volume has 15 steps. A larger byte counts as 15, so the level never exceeds 1
    // and its centibels never turn negative.
    const int level = std::min<int>(sustain, 15);
    // The low three bits count. The slowest attack, 7, takes 7 * 15 / 64 = 1.64 s.
    envelope.attackSeconds = (attack & 7) * 15 * step;
    envelope.sustainCentibels = levelCentibels(level / 15.0);
    // At level 15 there is nothing to fall, and the division below would be by 0 centibels.
    if (level < 15 && (decay & 7) != 0) {
        // The steps down to the sustain level take this long; the SoundFont's decay time is that
        // of its whole range.
        const double fall = (15 - level) * (decay & 7) * step;
        // Stretches the fall to the sustain level to the full 96 dB at the same slope. Level 8
        // with decay 2 falls 7 steps in 0.219 s and loses 54.6 centibels, so the decay time is
        // 0.219 * 960 / 54.6 = 3.85 s.
        envelope.decaySeconds = fall * envelopeRangeDb * 10.0 / envelope.sustainCentibels;
    }
    envelope.releaseSeconds = (release & 7) * 15 * step;
    return envelope;
}

GameSoundFont buildGameSoundFont(const RomImage& rom, const std::vector<SongVoiceTable>& tables,
                                 const SoundFontOptions& options) {
    GameSoundFont result;
    SoundFontPlan plan;
    int bank = std::max(options.firstBank, 0);
    for (const SongVoiceTable& use : tables) {
        if (bank >= maxBanks) {
            result.warnings.push_back("The voice tables from " + hex(use.offset) +
                                      " on are left out: a SoundFont holds 128 banks");
            break;
        }
        const GameVoiceTable table =
            readGameVoiceTable(rom, use.offset, tableContext(use), result.warnings);
        PlannedBank planned{bank, use.offset, use.firstSong, {}};
        for (const GameInstrument& instrument : table.instruments) {
            planned.presets.push_back({instrument.voiceNumber, voiceName(instrument, bank),
                                       planInstrument(plan, instrument, bank)});
        }
        result.presetCount += static_cast<int>(planned.presets.size());
        plan.banks.push_back(std::move(planned));
        ++bank;
    }
    result.bankCount = static_cast<int>(plan.banks.size());
    result.instrumentCount = static_cast<int>(plan.instruments.size());
    result.sampleCount = static_cast<int>(plan.samples.size());
    if (result.presetCount == 0) {
        result.error = "No voice of the cartridge could be read, so there is no SoundFont to make";
        return result;
    }
    // Banks in order, each file as many as fit; a bank that fits no file alone cannot be written.
    std::vector<FilePlan> files;
    for (std::size_t index = 0; index < plan.banks.size(); ++index) {
        std::string beyond;
        if (files.empty() || !addBank(plan, index, files.back(), beyond)) {
            files.emplace_back();
            if (!addBank(plan, index, files.back(), beyond)) {
                const PlannedBank& alone = plan.banks[index];
                result.error = tableContext({alone.offset, alone.firstSong}) +
                               " alone holds more voices than a SoundFont file can: " + beyond +
                               " where a file holds at most 65,535";
                return result;
            }
        }
    }
    const std::string name = options.name.empty() ? "Vemmo game instruments" : options.name;
    for (const FilePlan& file : files) {
        GameSoundFontFile made = makeFile(rom, plan, file, name, result.error);
        if (!result.error.empty()) {
            result.files.clear();
            return result;
        }
        result.files.push_back(std::move(made));
    }
    return result;
}

GameSoundFont buildGameSoundFont(const RomImage& rom,
                                 const std::vector<std::int32_t>& voiceTableOffsets,
                                 const SoundFontOptions& options) {
    std::vector<SongVoiceTable> tables;
    for (const std::int32_t offset : voiceTableOffsets) {
        // -1 marks the song as unknown, so messages and the comment text leave it out.
        tables.push_back({offset, -1});
    }
    return buildGameSoundFont(rom, tables, options);
}

} // namespace vemmo

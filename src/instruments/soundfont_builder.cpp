// Turns read voice tables into SF2 files through libinstpatch: samples once each, one instrument
// per distinct voice, one preset per voice of each bank, each file written into memory.
#include "instruments/soundfont_builder.h"

#include "instruments/voice_table.h"
#include "util/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <libinstpatch/libinstpatch.h>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace vemmo {

namespace {

// The GBA sound engine steps its envelopes once a frame.
constexpr double framesPerSecond = 59.7275;
// FluidSynth's volume envelope falls this far over an SF2 decay or release time.
constexpr double envelopeRangeDb = 96.0;
constexpr double maxSustainCentibels = 1440.0;
constexpr int minTimecents = -12000;
constexpr int maxTimecents = 8000;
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
// Mono signed 16-bit in the machine's byte order; libinstpatch's flags are of several enum types.
constexpr int sampleFormat =
    static_cast<int>(IPATCH_SAMPLE_16BIT) | static_cast<int>(IPATCH_SAMPLE_MONO) |
    static_cast<int>(IPATCH_SAMPLE_SIGNED) | static_cast<int>(IPATCH_SAMPLE_ENDIAN_HOST);

// Owns one reference to a GObject.
template <class T> class ObjectRef {
public:
    explicit ObjectRef(T* object = nullptr) : object_(object) {}
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~ObjectRef() {
        if (object_ != nullptr) {
            g_object_unref(object_);
        }
    }
    T* get() const { return object_; }

private:
    T* object_;
};

void initInstpatch() {
    static std::once_flag once;
    std::call_once(once, [] { ipatch_init(); });
}

int timecents(double seconds) {
    if (seconds <= 0.0) {
        return minTimecents;
    }
    const int value = roundHalfEven(1200.0 * std::log2(seconds));
    return std::clamp(value, minTimecents, maxTimecents);
}

// The SF2 time of a fall by `envelopeRangeDb` when the level is multiplied by `factor` a frame.
double frameFallSeconds(std::uint8_t factor) {
    if (factor == 0) {
        return 0.0;
    }
    const double dbPerFrame = -20.0 * std::log10(factor / 256.0);
    return envelopeRangeDb / dbPerFrame / framesPerSecond;
}

double levelCentibels(double level) {
    return level <= 0.0 ? maxSustainCentibels
                        : std::min(maxSustainCentibels, -200.0 * std::log10(level));
}

// A memory file for libinstpatch's writer: the handle's data points at the bytes.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

constexpr const char* memoryKey = "vemmo-memory-file";

gboolean memoryOpen(IpatchFileHandle* handle, const char*, GError**) {
    handle->data = g_object_get_data(G_OBJECT(handle->file), memoryKey);
    return handle->data != nullptr ? TRUE : FALSE;
}

void memoryClose(IpatchFileHandle*) {}

GIOStatus memoryRead(IpatchFileHandle* handle, gpointer buffer, guint size, guint* count,
                     GError**) {
    auto& file = *static_cast<MemoryFile*>(handle->data);
    const std::size_t available =
        file.position < file.bytes.size() ? file.bytes.size() - file.position : 0;
    const std::size_t n = std::min<std::size_t>(size, available);
    std::memcpy(buffer, file.bytes.data() + file.position, n);
    file.position += n;
    *count = static_cast<guint>(n);
    return n == 0 && size > 0 ? G_IO_STATUS_EOF : G_IO_STATUS_NORMAL;
}

GIOStatus memoryWrite(IpatchFileHandle* handle, gconstpointer buffer, guint size, GError**) {
    auto& file = *static_cast<MemoryFile*>(handle->data);
    if (file.position + size > file.bytes.size()) {
        file.bytes.resize(file.position + size);
    }
    std::memcpy(file.bytes.data() + file.position, buffer, size);
    file.position += size;
    return G_IO_STATUS_NORMAL;
}

GIOStatus memorySeek(IpatchFileHandle* handle, int offset, GSeekType type, GError**) {
    auto& file = *static_cast<MemoryFile*>(handle->data);
    const std::int64_t base = type == G_SEEK_SET   ? 0
                              : type == G_SEEK_CUR ? static_cast<std::int64_t>(file.position)
                                                   : static_cast<std::int64_t>(file.bytes.size());
    const std::int64_t target = base + offset;
    if (target < 0) {
        return G_IO_STATUS_ERROR;
    }
    file.position = static_cast<std::size_t>(target);
    return G_IO_STATUS_NORMAL;
}

int memoryDescriptor(IpatchFileHandle*) {
    return -1;
}

int memorySize(IpatchFile* ipatchFile, GError**) {
    auto* file = static_cast<MemoryFile*>(g_object_get_data(G_OBJECT(ipatchFile), memoryKey));
    return file != nullptr ? static_cast<int>(file->bytes.size()) : -1;
}

IpatchFileIOFuncs memoryFunctions = {memoryOpen, memoryClose,      memoryRead, memoryWrite,
                                     memorySeek, memoryDescriptor, memorySize};

std::string hex(std::int64_t value) {
    return "0x" + hexText(static_cast<std::int32_t>(value));
}

// The SoundFont is planned first, as plain records: every zone's sample and generators, every
// distinct instrument once, every bank's presets. The plan tells which voices are equal (the same
// zones with the same generators sound the same), what each file will count, and where the banks
// must go into another file, before libinstpatch makes a single object.
struct PlannedGenerator {
    guint generator = 0;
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
        generators.push_back({IPATCH_SF2_GEN_NOTE_RANGE, gameZone.lowKey | gameZone.highKey << 8});
    }
    generators.push_back({IPATCH_SF2_GEN_SAMPLE_MODES, sample.looped
                                                           ? IPATCH_SF2_GEN_SAMPLE_MODE_LOOP
                                                           : IPATCH_SF2_GEN_SAMPLE_MODE_NOLOOP});
    if (voice.fixedPitch) {
        generators.push_back({IPATCH_SF2_GEN_SCALE_TUNE, 0});
    } else if (gameZone.atBaseKey) {
        // Every key of a drum kit plays its voice as the voice's own base key would.
        generators.push_back({IPATCH_SF2_GEN_SCALE_TUNE, 0});
        generators.push_back({IPATCH_SF2_GEN_COARSE_TUNE, voice.baseKey - sample.rootKey});
    }
    if (voice.panned) {
        generators.push_back({IPATCH_SF2_GEN_PAN, roundHalfEven((voice.pan - 64) * 500.0 / 64.0)});
    }
    const GameEnvelope& e = voice.envelope;
    const SoundFontEnvelope envelope = soundFontEnvelope(e.attack, e.decay, e.sustain, e.release,
                                                         voice.kind == GameVoiceKind::Sampled);
    generators.push_back({IPATCH_SF2_GEN_VOL_ENV_ATTACK, timecents(envelope.attackSeconds)});
    generators.push_back({IPATCH_SF2_GEN_VOL_ENV_DECAY, timecents(envelope.decaySeconds)});
    generators.push_back(
        {IPATCH_SF2_GEN_VOL_ENV_SUSTAIN, roundHalfEven(envelope.sustainCentibels)});
    generators.push_back({IPATCH_SF2_GEN_VOL_ENV_RELEASE, timecents(envelope.releaseSeconds)});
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

// Adds bank `index` to `file` when everything still fits; leaves `file` as it was otherwise.
bool addBank(const SoundFontPlan& plan, std::size_t index, FilePlan& file) {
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
        grown.counts.instrumentZones += static_cast<int>(instrument.zones.size());
        grown.counts.instrumentGenerators += instrument.generatorCount;
        for (const std::string& sample : instrument.sampleKeys) {
            if (grown.samples.insert(sample).second) {
                ++grown.counts.samples;
            }
        }
    }
    if (countBeyondLimit(grown.counts)) {
        return false;
    }
    file = std::move(grown);
    return true;
}

class SoundFontMaker {
public:
    SoundFontMaker(const RomImage& rom, const SoundFontPlan& plan)
        : rom_(rom), plan_(plan), soundFont_(ipatch_sf2_new()) {}
    SoundFontMaker(const SoundFontMaker&) = delete;
    SoundFontMaker& operator=(const SoundFontMaker&) = delete;
    IpatchSF2* soundFont() const { return soundFont_.get(); }
    void addBank(const PlannedBank& bank);

private:
    IpatchSF2Sample* sampleFor(const std::string& key);
    IpatchSF2Sample* addSample(const std::string& name, std::vector<std::int16_t> data, int rate,
                               int fineTune, int rootKey, std::uint32_t loopStart,
                               std::uint32_t loopEnd);
    IpatchSF2Inst* instrumentFor(std::size_t index);

    const RomImage& rom_;
    const SoundFontPlan& plan_;
    ObjectRef<IpatchSF2> soundFont_;
    // What this file holds already; the SF2 object keeps them alive.
    std::map<std::string, IpatchSF2Sample*> samples_;
    std::map<std::size_t, IpatchSF2Inst*> instruments_;
};

IpatchSF2Sample* SoundFontMaker::addSample(const std::string& name, std::vector<std::int16_t> data,
                                           int rate, int fineTune, int rootKey,
                                           std::uint32_t loopStart, std::uint32_t loopEnd) {
    const std::size_t bytes = data.size() * sizeof(std::int16_t);
    auto* copy = static_cast<std::int16_t*>(g_malloc(bytes));
    std::memcpy(copy, data.data(), bytes);
    ObjectRef<IpatchSample> store(ipatch_sample_store_ram_new(copy, TRUE));
    g_object_set(store.get(), "sample-format", sampleFormat, "sample-size",
                 static_cast<guint>(data.size()), "sample-rate", rate, nullptr);
    ObjectRef<IpatchSampleData> sampleData(ipatch_sample_data_new());
    ipatch_sample_data_add(sampleData.get(), IPATCH_SAMPLE_STORE(store.get()));
    ObjectRef<IpatchSF2Sample> sample(ipatch_sf2_sample_new());
    ipatch_sf2_sample_set_name(sample.get(), name.c_str());
    ipatch_sf2_sample_set_data(sample.get(), sampleData.get());
    sample.get()->rate = rate;
    sample.get()->root_note = static_cast<guint8>(rootKey);
    sample.get()->fine_tune = static_cast<gint8>(fineTune);
    sample.get()->loop_start = loopStart;
    sample.get()->loop_end = loopEnd;
    ipatch_container_append(IPATCH_CONTAINER(soundFont_.get()), IPATCH_ITEM(sample.get()));
    return sample.get();
}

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
    const int length = periodKind == 1 ? 127 : 32767;
    std::vector<std::int16_t> data(static_cast<std::size_t>(length));
    std::uint16_t shift = 0x7FFF;
    for (int i = 0; i < length; ++i) {
        data[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>((shift & 1) != 0 ? -toneAmplitude : toneAmplitude);
        const int feedback = (shift ^ (shift >> 1)) & 1;
        shift = static_cast<std::uint16_t>((shift >> 1) | (feedback << 14));
        if (periodKind == 1) {
            shift = static_cast<std::uint16_t>((shift & ~0x40) | (feedback << 6));
        }
    }
    return data;
}

IpatchSF2Sample* SoundFontMaker::sampleFor(const std::string& key) {
    if (const auto found = samples_.find(key); found != samples_.end()) {
        return found->second;
    }
    const PlannedSample& planned = plan_.samples.at(key);
    const GameVoice& voice = planned.voice;
    IpatchSF2Sample* made = nullptr;
    switch (voice.kind) {
    case GameVoiceKind::Sampled: {
        const GameSample& sample = voice.sample;
        std::vector<std::int16_t> data(sample.length);
        const std::uint8_t* bytes = rom_.view.data() + sample.dataOffset;
        for (std::uint32_t i = 0; i < sample.length; ++i) {
            data[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[i]) * 256);
        }
        // The whole hertz as the rate, the rest of it as the sample's pitch correction.
        const int rate = static_cast<int>(sample.pitchValue >> 10);
        const double cents = 1200.0 * std::log2(sample.pitchValue / 1024.0 / rate);
        const int fineTune = std::clamp(roundHalfEven(cents), -128, 127);
        made = addSample(key, std::move(data), rate, fineTune, planned.rootKey,
                         sample.looped ? sample.loopStart : 0, sample.length);
        break;
    }
    case GameVoiceKind::Square1:
    case GameVoiceKind::Square2:
        made = addSample(key, squareWave(voice.duty), toneRate, 0, planned.rootKey, 0, tonePeriod);
        break;
    case GameVoiceKind::ProgrammableWave:
        made = addSample("wave " + hex(voice.waveOffset), programmableWave(voice.wave), toneRate, 0,
                         planned.rootKey, 0, tonePeriod);
        break;
    default: {
        std::vector<std::int16_t> data = noise(voice.noisePeriod);
        const auto length = static_cast<std::uint32_t>(data.size());
        made = addSample(key, std::move(data), noiseRate, 0, planned.rootKey, 0, length);
        break;
    }
    }
    samples_.emplace(key, made);
    return made;
}

void setGenerator(IpatchSF2Zone* zone, const PlannedGenerator& generator) {
    IpatchSF2GenAmount amount{};
    if (generator.generator == IPATCH_SF2_GEN_NOTE_RANGE) {
        amount.range.low = static_cast<guint8>(generator.amount & 0xFF);
        amount.range.high = static_cast<guint8>(generator.amount >> 8);
    } else {
        amount.sword = static_cast<gint16>(generator.amount);
    }
    ipatch_sf2_gen_item_set_amount(IPATCH_SF2_GEN_ITEM(zone), generator.generator, &amount);
}

IpatchSF2Inst* SoundFontMaker::instrumentFor(std::size_t index) {
    if (const auto found = instruments_.find(index); found != instruments_.end()) {
        return found->second;
    }
    const PlannedInstrument& planned = plan_.instruments[index];
    ObjectRef<IpatchSF2Inst> inst(ipatch_sf2_inst_new());
    ipatch_sf2_inst_set_name(inst.get(), planned.name.c_str());
    for (const PlannedZone& plannedZone : planned.zones) {
        ObjectRef<IpatchSF2IZone> zone(ipatch_sf2_izone_new());
        ipatch_sf2_izone_set_sample(zone.get(), sampleFor(plannedZone.sampleKey));
        for (const PlannedGenerator& generator : plannedZone.generators) {
            setGenerator(IPATCH_SF2_ZONE(zone.get()), generator);
        }
        ipatch_container_append(IPATCH_CONTAINER(inst.get()), IPATCH_ITEM(zone.get()));
    }
    ipatch_container_append(IPATCH_CONTAINER(soundFont_.get()), IPATCH_ITEM(inst.get()));
    instruments_.emplace(index, inst.get());
    return inst.get();
}

void SoundFontMaker::addBank(const PlannedBank& bank) {
    for (const PlannedPreset& planned : bank.presets) {
        ObjectRef<IpatchSF2Preset> preset(ipatch_sf2_preset_new());
        ipatch_sf2_preset_set_name(preset.get(), planned.name.c_str());
        ipatch_sf2_preset_set_midi_locale(preset.get(), bank.bank, planned.program);
        ObjectRef<IpatchSF2PZone> zone(ipatch_sf2_pzone_new());
        ipatch_sf2_pzone_set_inst(zone.get(), instrumentFor(planned.instrument));
        ipatch_container_append(IPATCH_CONTAINER(preset.get()), IPATCH_ITEM(zone.get()));
        ipatch_container_append(IPATCH_CONTAINER(soundFont_.get()), IPATCH_ITEM(preset.get()));
    }
}

std::vector<std::uint8_t> writeToMemory(IpatchSF2* soundFont, std::string& error) {
    MemoryFile memory;
    ObjectRef<IpatchSF2File> file(ipatch_sf2_file_new());
    g_object_set_data(G_OBJECT(file.get()), memoryKey, &memory);
    ipatch_file_set_iofuncs_static(IPATCH_FILE(file.get()), &memoryFunctions);
    GError* failure = nullptr;
    IpatchFileHandle* handle = ipatch_file_open(IPATCH_FILE(file.get()), nullptr, "w", &failure);
    if (handle == nullptr) {
        error = std::string("the SoundFont could not be opened for writing: ") +
                (failure != nullptr ? failure->message : "no reason given");
        g_clear_error(&failure);
        return {};
    }
    // The writer closes the handle when it goes.
    ObjectRef<IpatchSF2Writer> writer(ipatch_sf2_writer_new(handle, soundFont));
    if (!ipatch_sf2_writer_save(writer.get(), &failure)) {
        error = std::string("the SoundFont could not be written: ") +
                (failure != nullptr ? failure->message : "no reason given");
        g_clear_error(&failure);
        return {};
    }
    return std::move(memory.bytes);
}

std::string tableContext(const SongVoiceTable& use) {
    return use.firstSong >= 0 ? songLabel(use.firstSong) + ", voice table " + hex(use.offset)
                              : "Voice table " + hex(use.offset);
}

// Makes one file of the banks `file` holds and checks its counts as a reader will read them.
GameSoundFontFile makeFile(const RomImage& rom, const SoundFontPlan& plan, const FilePlan& file,
                           const std::string& name, std::string& error) {
    SoundFontMaker maker(rom, plan);
    std::string comment = "Made by Vemmo from the cartridge's voice tables.\n";
    for (const std::size_t index : file.banks) {
        const PlannedBank& bank = plan.banks[index];
        maker.addBank(bank);
        comment +=
            "Bank " + std::to_string(bank.bank) + ": voice table at " + hex(bank.offset) +
            (bank.firstSong >= 0 ? " (first used by " + songLabel(bank.firstSong) + ")" : "") +
            "\n";
    }
    ipatch_sf2_set_info(maker.soundFont(), IPATCH_SF2_NAME, name.c_str());
    ipatch_sf2_set_info(maker.soundFont(), IPATCH_SF2_COMMENT, comment.c_str());
    ipatch_sf2_set_info(maker.soundFont(), IPATCH_SF2_SOFTWARE, "Vemmo");
    GameSoundFontFile made;
    made.firstBank = plan.banks[file.banks.front()].bank;
    made.lastBank = plan.banks[file.banks.back()].bank;
    made.bytes = writeToMemory(maker.soundFont(), error);
    if (!error.empty()) {
        made.bytes.clear();
        return made;
    }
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
    const int level = std::min<int>(sustain, 15);
    envelope.attackSeconds = (attack & 7) * 15 * step;
    envelope.sustainCentibels = levelCentibels(level / 15.0);
    if (level < 15 && (decay & 7) != 0) {
        // The steps down to the sustain level take this long; the SoundFont's decay time is that
        // of its whole range.
        const double fall = (15 - level) * (decay & 7) * step;
        envelope.decaySeconds = fall * envelopeRangeDb * 10.0 / envelope.sustainCentibels;
    }
    envelope.releaseSeconds = (release & 7) * 15 * step;
    return envelope;
}

GameSoundFont buildGameSoundFont(const RomImage& rom, const std::vector<SongVoiceTable>& tables,
                                 const SoundFontOptions& options) {
    initInstpatch();
    GameSoundFont result;
    SoundFontPlan plan;
    int bank = std::max(options.firstBank, 0);
    for (const SongVoiceTable& use : tables) {
        if (bank == maxBanks) {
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
        if (files.empty() || !addBank(plan, index, files.back())) {
            files.emplace_back();
            if (!addBank(plan, index, files.back())) {
                const PlannedBank& alone = plan.banks[index];
                result.error = tableContext({alone.offset, alone.firstSong}) +
                               " alone holds more voices than a SoundFont file can";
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
        tables.push_back({offset, -1});
    }
    return buildGameSoundFont(rom, tables, options);
}

} // namespace vemmo

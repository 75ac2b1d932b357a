// Turns read voice tables into an SF2 file through libinstpatch: samples once each, one
// instrument and one preset per voice, the file written into memory.
#include "instruments/soundfont_builder.h"

#include "instruments/voice_table.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <libinstpatch/libinstpatch.h>
#include <map>
#include <mutex>
#include <string_view>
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
// 440 periods a second of 32 samples each make 14080 samples a second. A waveform of another
// length would sound at another pitch, which is why the two generators below fill exactly
// `tonePeriod` samples.
constexpr int toneRate = 440 * tonePeriod;
constexpr int toneRootKey = 69;
// The noise voice steps its shift register at this rate for key 60, doubling each octave up.
constexpr int noiseRate = 8192;
// Recorded samples and noise play at their own stored rate on this key; setZone counts a drum's
// tuning from it.
constexpr int sampleRootKey = 60;
// Half of the 16-bit range, so the generated tones and the noise swing between -16384 and 16384.
constexpr int toneAmplitude = 16384;
// Mono signed 16-bit in the machine's byte order; libinstpatch's flags are of several enum types.
constexpr int sampleFormat =
    static_cast<int>(IPATCH_SAMPLE_16BIT) | static_cast<int>(IPATCH_SAMPLE_MONO) |
    static_cast<int>(IPATCH_SAMPLE_SIGNED) | static_cast<int>(IPATCH_SAMPLE_ENDIAN_HOST);

// Owns one reference to a GObject.
template <class T> class ObjectRef {
public:
    // Takes over the reference the caller holds and adds none, which suits the libinstpatch `_new`
    // functions, whose result belongs to the caller. A pointer borrowed from elsewhere must not be
    // passed in, or its owner would lose its reference.
    explicit ObjectRef(T* object = nullptr) : object_(object) {}
    // A copy would release the same reference twice, so an ObjectRef can be moved but not copied.
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    // The source is left null, and its destructor then releases nothing.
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

// libinstpatch registers its types here, so this must run before the first object is made. The
// flag lets several builds, even on different threads, call it while the setup runs once.
void initInstpatch() {
    static std::once_flag once;
    std::call_once(once, [] { ipatch_init(); });
}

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

// A memory file for libinstpatch's writer: the handle's data points at the bytes.
struct MemoryFile {
    // The file so far. Writes overwrite in place and lengthen it only when they run past its end.
    std::vector<std::uint8_t> bytes;
    // The next read or write starts here. It may lie beyond the end after a seek; a write there
    // fills the gap with zeros.
    std::size_t position = 0;
};

// The name under which writeToMemory hangs its MemoryFile on the libinstpatch file object;
// memoryOpen and memorySize find it again by the same name.
constexpr const char* memoryKey = "vemmo-memory-file";

// Copies the MemoryFile's address into the handle, where the read, write and seek callbacks expect
// it. Opening fails when nothing was attached to the file object. Neither the file name nor the
// mode matters here.
gboolean memoryOpen(IpatchFileHandle* handle, const char*, GError**) {
    handle->data = g_object_get_data(G_OBJECT(handle->file), memoryKey);
    return handle->data != nullptr ? TRUE : FALSE;
}

// Does nothing because the bytes belong to writeToMemory. It runs when the writer is released,
// after the bytes have been moved into the return value, so it must not rely on their content.
void memoryClose(IpatchFileHandle*) {}

// Gives what is left when less than `size` remains, with the true number in `count`. End of file
// is reported just when bytes were asked for and none remain; a short read still counts as normal.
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
    // Grows the file for the part that passes its end. With 100 bytes held, 4 bytes written at
    // position 4 leave the length at 100, so a writer can go back and fill in a size without
    // cutting off what follows.
    if (file.position + size > file.bytes.size()) {
        file.bytes.resize(file.position + size);
    }
    std::memcpy(file.bytes.data() + file.position, buffer, size);
    file.position += size;
    return G_IO_STATUS_NORMAL;
}

// The target is worked out in signed 64 bits so that a negative one is seen before it turns into a
// huge unsigned position. A refused seek leaves the position as it was.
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

// There is no operating system file behind the bytes, hence no descriptor to give.
int memoryDescriptor(IpatchFileHandle*) {
    return -1;
}

// Receives the file object and no handle, so it looks the MemoryFile up by its key as memoryOpen
// does.
int memorySize(IpatchFile* ipatchFile, GError**) {
    auto* file = static_cast<MemoryFile*>(g_object_get_data(G_OBJECT(ipatchFile), memoryKey));
    return file != nullptr ? static_cast<int>(file->bytes.size()) : -1;
}

// The entries are matched by position: open, close, read, write, seek, descriptor, size. The table
// has static lifetime because it is handed over by address in writeToMemory.
IpatchFileIOFuncs memoryFunctions = {memoryOpen, memoryClose,      memoryRead, memoryWrite,
                                     memorySeek, memoryDescriptor, memorySize};

std::string hex(std::int64_t value) {
    return "0x" + hexText(static_cast<std::int32_t>(value));
}

// A sample of the SoundFont and how a zone tunes it.
struct BuiltSample {
    // Borrowed: the SoundFont's own reference keeps the sample alive, so this pointer is good as
    // long as the SoundFontMaker that made it.
    IpatchSF2Sample* sample = nullptr;
    // The key that plays the data at its stored rate: 60 for recorded samples and noise, 69 for
    // tones.
    int rootKey = sampleRootKey;
    bool looped = false;
};

// Fills one SoundFont table by table. addTable makes an instrument and a preset per voice, asks
// sampleFor for the sample of each zone, and lets setZone write the zone's settings. Samples are
// shared across tables through `samples_`, so one maker must serve the whole build. The ROM and
// the result are held by reference and must outlive it.
class SoundFontMaker {
public:
    SoundFontMaker(const RomImage& rom, GameSoundFont& result)
        : rom_(rom), result_(result), soundFont_(ipatch_sf2_new()) {}

    IpatchSF2* soundFont() const { return soundFont_.get(); }
    void addTable(const GameVoiceTable& table, int bank);

private:
    BuiltSample sampleFor(const GameVoice& voice);
    BuiltSample addSample(const std::string& name, std::vector<std::int16_t> data, int rate,
                          int fineTune, int rootKey, bool looped, std::uint32_t loopStart,
                          std::uint32_t loopEnd);
    void setZone(IpatchSF2Zone* zone, const GameZone& gameZone, const BuiltSample& sample);

    const RomImage& rom_;
    GameSoundFont& result_;
    ObjectRef<IpatchSF2> soundFont_;
    // Samples by what makes them: the ROM offset of a sample, or the generator's settings.
    std::map<std::string, BuiltSample> samples_;
};

// Wraps the data in libinstpatch's layers: a store holding the raw samples, the sample data
// holding the store, and the SF2 sample that names and tunes it. Each layer keeps its own
// reference to the one below, so the local references can go at the end.
BuiltSample SoundFontMaker::addSample(const std::string& name, std::vector<std::int16_t> data,
                                      int rate, int fineTune, int rootKey, bool looped,
                                      std::uint32_t loopStart, std::uint32_t loopEnd) {
    const std::size_t bytes = data.size() * sizeof(std::int16_t);
    // The store is told with TRUE that it owns this block and frees it with GLib, so it must come
    // from g_malloc; the vector's own memory would not do.
    auto* copy = static_cast<std::int16_t*>(g_malloc(bytes));
    std::memcpy(copy, data.data(), bytes);
    ObjectRef<IpatchSample> store(ipatch_sample_store_ram_new(copy, TRUE));
    // A RAM store receives just an address, so format, length and rate have to be told. The size
    // counts samples, not bytes.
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
    // The SoundFont takes its own reference here. Without this the sample would be gone when
    // `sample` leaves scope, and the pointer returned below would dangle.
    ipatch_container_append(IPATCH_CONTAINER(soundFont_.get()), IPATCH_ITEM(sample.get()));
    ++result_.sampleCount;
    return {sample.get(), rootKey, looped};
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

// Builds a key from what shapes the sound, returns the sample already made under that key, or else
// makes one. Envelope, pan and key range stay out of the key because setZone stores them per zone.
// Voices that differ in these alone share one sample.
BuiltSample SoundFontMaker::sampleFor(const GameVoice& voice) {
    std::string key;
    switch (voice.kind) {
    case GameVoiceKind::Sampled:
        // Rate, loop and length are read from the header at this offset, so the offset alone
        // identifies the sample.
        key = "sample " + hex(voice.sample.offset);
        break;
    case GameVoiceKind::Square1:
    case GameVoiceKind::Square2:
        // The two square channels share a key, since the same duty gives the same waveform.
        key = "square " + std::string(std::array{"12.5%", "25%", "50%", "75%"}[voice.duty]);
        break;
    case GameVoiceKind::ProgrammableWave:
        // The key holds the wave's bytes, not its address, so equal waves stored at two places
        // become one sample. Its name carries the offset of the first one met.
        key = "wave";
        for (const std::uint8_t byte : voice.wave) {
            key += " " + hexText(byte);
        }
        break;
    default:
        // Noise arrives here. Key splits and drum kits do not, as readPlainVoice refuses them as
        // the voice of a zone.
        key = voice.noisePeriod == 1 ? "noise 7-bit" : "noise 15-bit";
        break;
    }
    if (const auto found = samples_.find(key); found != samples_.end()) {
        return found->second;
    }
    BuiltSample built;
    switch (voice.kind) {
    case GameVoiceKind::Sampled: {
        const GameSample& sample = voice.sample;
        std::vector<std::int16_t> data(sample.length);
        for (std::uint32_t i = 0; i < sample.length; ++i) {
            // The bytes are signed, so they pass through int8_t before scaling: 0x80 becomes
            // -32768 and 0x7F becomes 32512.
            data[i] = static_cast<std::int16_t>(
                static_cast<std::int8_t>(readByte(rom_, std::int64_t{sample.dataOffset} + i)) *
                256);
        }
        // The whole hertz as the rate, the rest of it as the sample's pitch correction.
        const int rate = static_cast<int>(sample.pitchValue >> 10);
        // A pitch value of 102912 stands for 100.5 Hz: the rate is 100 and the correction 8.6
        // cents, rounded to 9. readSample refuses values below 1024, so `rate` is at least 1. The
        // clamp keeps the correction within a signed byte; it matters at a few hertz, where the
        // dropped fraction is large.
        const double cents = 1200.0 * std::log2(sample.pitchValue / 1024.0 / rate);
        const int fineTune = std::clamp(roundHalfEven(cents), -128, 127);
        // readSample checks the loop start of looped samples alone, so for the others the stored
        // number is not used and 0 goes in. The loop runs to the end of the data, with the end one
        // past its last sample.
        built = addSample(key, std::move(data), rate, fineTune, sampleRootKey, sample.looped,
                          sample.looped ? sample.loopStart : 0, sample.length);
        break;
    }
    case GameVoiceKind::Square1:
    case GameVoiceKind::Square2:
        // The whole period is the loop, so one cycle of 32 samples sounds as long as the note is
        // held.
        built =
            addSample(key, squareWave(voice.duty), toneRate, 0, toneRootKey, true, 0, tonePeriod);
        break;
    case GameVoiceKind::ProgrammableWave:
        built = addSample("wave " + hex(voice.waveOffset), programmableWave(voice.wave), toneRate,
                          0, toneRootKey, true, 0, tonePeriod);
        break;
    default: {
        std::vector<std::int16_t> data = noise(voice.noisePeriod);
        const auto length = static_cast<std::uint32_t>(data.size());
        built = addSample(key, std::move(data), noiseRate, 0, sampleRootKey, true, 0, length);
        break;
    }
    }
    // Stored under the full key, which for waves differs from the sample's name.
    samples_.emplace(key, built);
    return built;
}

// Writes the amount as a signed 16-bit number, which short times and left pans need: both are
// negative. Values are not checked, so callers must stay within that range.
void setGenerator(IpatchSF2Zone* zone, guint generator, int value) {
    IpatchSF2GenAmount amount{};
    amount.sword = static_cast<gint16>(value);
    ipatch_sf2_gen_item_set_amount(IPATCH_SF2_GEN_ITEM(zone), generator, &amount);
}

void SoundFontMaker::setZone(IpatchSF2Zone* zone, const GameZone& gameZone,
                             const BuiltSample& sample) {
    const GameVoice& voice = gameZone.voice;
    // A zone without a key range covers keys 0 to 127, so the full range needs no entry.
    if (gameZone.lowKey != 0 || gameZone.highKey != 127) {
        ipatch_sf2_gen_item_set_note_range(IPATCH_SF2_GEN_ITEM(zone), gameZone.lowKey,
                                           gameZone.highKey);
    }
    setGenerator(zone, IPATCH_SF2_GEN_SAMPLE_MODES,
                 sample.looped ? IPATCH_SF2_GEN_SAMPLE_MODE_LOOP
                               : IPATCH_SF2_GEN_SAMPLE_MODE_NOLOOP);
    // With a scale tuning of 0 the key no longer changes the pitch, and the sample plays at its
    // stored rate. This is tested before the drum kit case, so a fixed-pitch drum ignores its base
    // key.
    if (voice.fixedPitch) {
        setGenerator(zone, IPATCH_SF2_GEN_SCALE_TUNE, 0);
    } else if (gameZone.atBaseKey) {
        // Every key of a drum kit plays its voice as the voice's own base key would.
        setGenerator(zone, IPATCH_SF2_GEN_SCALE_TUNE, 0);
        // The shift in semitones from the sample's root to the drum's base key: base key 72 on a
        // recorded sample gives 12, base key 60 on a tone gives -9.
        setGenerator(zone, IPATCH_SF2_GEN_COARSE_TUNE, voice.baseKey - sample.rootKey);
    }
    if (voice.panned) {
        // Maps 0 to 127 around the centre 64 onto tenths of a percent: 0 gives -500, 64 gives 0
        // and 127 gives 492.
        setGenerator(zone, IPATCH_SF2_GEN_PAN, roundHalfEven((voice.pan - 64) * 500.0 / 64.0));
    }
    const GameEnvelope& e = voice.envelope;
    const SoundFontEnvelope envelope = soundFontEnvelope(e.attack, e.decay, e.sustain, e.release,
                                                         voice.kind == GameVoiceKind::Sampled);
    // Times go through timecents, so a time of 0 is written as -12000. The sustain level is an
    // attenuation in centibels and is rounded as it stands.
    setGenerator(zone, IPATCH_SF2_GEN_VOL_ENV_ATTACK, timecents(envelope.attackSeconds));
    setGenerator(zone, IPATCH_SF2_GEN_VOL_ENV_DECAY, timecents(envelope.decaySeconds));
    setGenerator(zone, IPATCH_SF2_GEN_VOL_ENV_SUSTAIN, roundHalfEven(envelope.sustainCentibels));
    setGenerator(zone, IPATCH_SF2_GEN_VOL_ENV_RELEASE, timecents(envelope.releaseSeconds));
}

// Bank and voice number come first, so they survive the cut: voice 12 of bank 0 may become "b0 v12
// fixed-pitch s". The default case reads the first zone, so an instrument must have one;
// readGameVoiceTable keeps none without.
std::string instrumentName(const GameInstrument& instrument, int bank) {
    std::string kind;
    switch (instrument.kind) {
    case GameVoiceKind::KeySplit:
        kind = "split";
        break;
    case GameVoiceKind::DrumKit:
        kind = "drums";
        break;
    default:
        kind = gameVoiceKindName(instrument.zones.front().voice);
        break;
    }
    // SF2 names hold 20 characters.
    return ("b" + std::to_string(bank) + " v" + std::to_string(instrument.voiceNumber) + " " + kind)
        .substr(0, 20);
}

void SoundFontMaker::addTable(const GameVoiceTable& table, int bank) {
    for (const GameInstrument& instrument : table.instruments) {
        const std::string name = instrumentName(instrument, bank);
        ObjectRef<IpatchSF2Inst> inst(ipatch_sf2_inst_new());
        ipatch_sf2_inst_set_name(inst.get(), name.c_str());
        // The SoundFont holds the instrument from here on, and the local reference may go at the
        // end of the pass.
        ipatch_container_append(IPATCH_CONTAINER(soundFont_.get()), IPATCH_ITEM(inst.get()));
        for (const GameZone& gameZone : instrument.zones) {
            const BuiltSample sample = sampleFor(gameZone.voice);
            ipatch_sf2_inst_new_zone(inst.get(), sample.sample);
            // The call above returns no zone. It adds the new one at the end of the instrument's
            // list, so the last entry is the one to set up.
            GSList* last = g_slist_last(inst.get()->zones);
            setZone(IPATCH_SF2_ZONE(last->data), gameZone, sample);
        }
        ObjectRef<IpatchSF2Preset> preset(ipatch_sf2_preset_new());
        ipatch_sf2_preset_set_name(preset.get(), name.c_str());
        // Bank and program are what a player selects by: the table's place and the voice's own
        // number. Skipped voices leave gaps, and the numbers after them do not move.
        ipatch_sf2_preset_set_midi_locale(preset.get(), bank, instrument.voiceNumber);
        ipatch_container_append(IPATCH_CONTAINER(soundFont_.get()), IPATCH_ITEM(preset.get()));
        // The preset's one zone covers the whole instrument; key ranges and envelopes live in the
        // instrument's zones.
        ipatch_sf2_preset_new_zone(preset.get(), inst.get());
        ++result_.presetCount;
    }
}

// Gives the bytes of the finished file, or none with the reason in `error`. `memory` is declared
// first so that it is destroyed last, after the writer and the file object that point at it.
std::vector<std::uint8_t> writeToMemory(IpatchSF2* soundFont, std::string& error) {
    MemoryFile memory;
    ObjectRef<IpatchSF2File> file(ipatch_sf2_file_new());
    // Attaches the address without giving up ownership, and must come before the open, which looks
    // it up.
    g_object_set_data(G_OBJECT(file.get()), memoryKey, &memory);
    ipatch_file_set_iofuncs_static(IPATCH_FILE(file.get()), &memoryFunctions);
    GError* failure = nullptr;
    IpatchFileHandle* handle = ipatch_file_open(IPATCH_FILE(file.get()), nullptr, "w", &failure);
    if (handle == nullptr) {
        // The memory callbacks fail without filling in a GError, so there may be no message to
        // quote.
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
    // A member is not moved on return by itself; the explicit move spares a copy of the whole
    // file.
    return std::move(memory.bytes);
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

// Reads each table and adds it to the SoundFont at once, then writes the whole in one go. Warnings
// gather in the result even when the build ends in an error, so callers can show both.
GameSoundFont buildGameSoundFont(const RomImage& rom, const std::vector<SongVoiceTable>& tables,
                                 const SoundFontOptions& options) {
    // Must come before `maker`, whose constructor already creates a libinstpatch object.
    initInstpatch();
    GameSoundFont result;
    SoundFontMaker maker(rom, result);
    std::string comment = "Made by Vemmo from the cartridge's voice tables.\n";
    int bank = 0;
    for (const SongVoiceTable& use : tables) {
        // Tested before reading, so tables left out cost no time and add no warnings of their own.
        // One warning stands for the rest.
        if (bank == maxBanks) {
            result.warnings.push_back("The voice tables from " + hex(use.offset) +
                                      " on are left out: a SoundFont holds 128 banks");
            break;
        }
        // Opens each warning from the reader, so a skipped voice can be traced to a song, or to
        // the table's offset when no song is known.
        const std::string context =
            use.firstSong >= 0 ? songLabel(use.firstSong) + ", voice table " + hex(use.offset)
                               : "Voice table " + hex(use.offset);
        const GameVoiceTable table = readGameVoiceTable(rom, use.offset, context, result.warnings);
        maker.addTable(table, bank);
        comment += "Bank " + std::to_string(bank) + ": voice table at " + hex(use.offset) +
                   (use.firstSong >= 0 ? " (first used by " + songLabel(use.firstSong) + ")" : "") +
                   "\n";
        // Counts up even when the table gave no voice, which keeps bank i equal to tables[i].
        ++bank;
    }
    result.bankCount = bank;
    // Reached with an empty list too. The warnings stay in the result and say why voices fell
    // away.
    if (result.presetCount == 0) {
        result.error = "No voice of the cartridge could be read, so there is no SoundFont to make";
        return result;
    }
    const std::string name = options.name.empty() ? "Vemmo game instruments" : options.name;
    ipatch_sf2_set_info(maker.soundFont(), IPATCH_SF2_NAME, name.c_str());
    ipatch_sf2_set_info(maker.soundFont(), IPATCH_SF2_COMMENT, comment.c_str());
    ipatch_sf2_set_info(maker.soundFont(), IPATCH_SF2_SOFTWARE, "Vemmo");
    // If writing fails, `bytes` stays empty and `error` is set, which ok() then reports.
    result.bytes = writeToMemory(maker.soundFont(), result.error);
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

bool writeGameSoundFont(const std::string& path, const GameSoundFont& soundFont,
                        std::string& error) {
    // A failed build is refused before the path is touched, and its own reason is passed on.
    if (!soundFont.ok()) {
        error = path + ": " + soundFont.error;
        return false;
    }
    // The view carries the length because the file holds zero bytes; it copies nothing.
    return writeWholeFile(path,
                          std::string_view(reinterpret_cast<const char*>(soundFont.bytes.data()),
                                           soundFont.bytes.size()),
                          error);
}

} // namespace vemmo

// The demo cartridge's instruments: four sounds synthesized here (a plucked string, a looped soft
// pad, a snare and a kick), written as the GBA sound engine keeps samples, and the voice records
// that play them.
#include "make_demo/gba_instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemmo::demo {

namespace {

// Parses the cartridge's instrument lines into maps by name and later turns them into bytes at the
// end of a ROM image. takeLine and readVoice only check and store; write synthesizes the sounds,
// appends samples, waves, key splits and kits in that order, and notes where each one landed so
// that later records can point at it. Names are looked up only in write, so a voice may use a
// sample defined further down. The drum names must be set before the kit lines are read, and the
// voice table must already have its room in the image when write runs.
constexpr std::uint32_t busBase = 0x08000000;
// Byte 0 is the type, 1 the base key, 3 the pan or sweep, 4-7 a pointer or a duty or period, 8-11
// the envelope or a split's key table pointer.
constexpr std::size_t recordSize = 12;
constexpr double middleC = 261.6255653005986;

struct VoiceKindWord {
    const char* name;
    std::uint8_t type;
};

// The low three bits pick the meaning of the other fields in write: square1 (0x01) and sweep
// (0x09) both give 1, so both are treated as the first square channel.
constexpr VoiceKindWord voiceKindWords[] = {
    {"sampled", 0x00}, {"fixed", 0x08}, {"keysplit", 0x40}, {"drumkit", 0x80}, {"square1", 0x01},
    {"square2", 0x02}, {"wave", 0x03},  {"noise", 0x04},    {"sweep", 0x09},
};

// A synthesized sound: signed 8-bit data, its rate (key 60 sounds at it) and its loop.
struct Sound {
    std::vector<std::int8_t> data;
    double rate = 0;
    bool looped = false;
    // Stays 0 for a sound without a loop; write still reads data at this index, so data must not
    // be empty.
    std::uint32_t loopStart = 0;
};

// A small fixed generator, so that every build makes the same image.
class Noise {
public:
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        // Uses the upper 24 bits, because the low bits of a generator that wraps at 2^32 repeat
        // quickly. They span 0 to 2^24 - 1, so the result lies from -1 up to just below 1.
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

// Rounds before clamping, so 126.6 gives 127 and 200 gives 127 as well instead of wrapping round
// to a negative sample.
std::int8_t level(double value) {
    return static_cast<std::int8_t>(std::clamp(std::lround(value), -127L, 127L));
}

// A string plucked at C5: a delay line of 51 samples that averages as it goes round, so the rate
// that makes it sound C5 is 51 x 261.63 Hz, no whole number.
Sound pluck() {
    constexpr std::size_t period = 51;
    Sound sound;
    sound.rate = period * middleC;
    // Each sound starts its own generator from the same state, so its noise doesn't depend on
    // which other sounds were made before it.
    Noise noise;
    std::vector<double> line(period);
    for (double& v : line) {
        v = noise.next();
    }
    for (std::size_t i = 0; i < 9000; ++i) {
        const std::size_t at = i % period;
        const double out = line[at];
        // Averaging with the next sample dulls the high overtones first, and 0.996 makes the rest
        // fade too. At slot 50 the neighbour is slot 0, which this round has already rewritten;
        // that is the sample due next, so the wrap leaves no seam. Values never grow past the
        // first noise, so 100 times them needs no clamping.
        line[at] = 0.996 * 0.5 * (out + line[(at + 1) % period]);
        sound.data.push_back(level(100.0 * out));
    }
    return sound;
}

// A soft pad at C5: two slightly detuned tones and two overtones, each a whole number of cycles
// in the 4096 samples of the loop, after a fade-in of as many.
Sound pad() {
    constexpr std::size_t loop = 4096;
    Sound sound;
    sound.rate = 64 * middleC;
    sound.looped = true;
    sound.loopStart = loop;
    for (std::size_t i = 0; i < 2 * loop; ++i) {
        // x runs through one full turn per loop length, so sin(64 * x) has 64 cycles of 64 samples
        // each. The tone with 65 cycles beats against it exactly once per loop. A factor that
        // isn't whole would make a click where the loop closes.
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / loop;
        const double tone = std::sin(64 * x) + 0.8 * std::sin(65 * x) + 0.3 * std::sin(128 * x) +
                            0.15 * std::sin(192 * x);
        // Reaches 1 at sample 4096, just where the loop starts, so the looped half has a constant
        // level and its end joins its beginning.
        const double fade = std::min(1.0, static_cast<double>(i) / loop);
        // The four tones add up to 2.25 at most, and 40 times that is 90, well inside the 8-bit
        // range.
        sound.data.push_back(level(40.0 * fade * tone));
    }
    return sound;
}

// A snare: a noise burst over a short 185 Hz body.
Sound snare() {
    Sound sound;
    sound.rate = 11025;
    Noise noise;
    for (std::size_t i = 0; i < 2800; ++i) {
        const double t = static_cast<double>(i) / sound.rate;
        const double body = std::sin(2.0 * std::numbers::pi * 185.0 * t) * std::exp(-t / 0.03);
        // The noise dies away with a time constant of 60 ms and the body with 30 ms, so the tone
        // is heard mostly in the attack. The weights keep the sum within 110 * 1.15 = 126.5, so it
        // never clips.
        sound.data.push_back(
            level(110.0 * (0.75 * noise.next() * std::exp(-t / 0.06) + 0.4 * body)));
    }
    return sound;
}

// A kick: a tone falling from 165 Hz to 45 Hz as it dies away.
Sound kick() {
    Sound sound;
    sound.rate = 11025;
    double phase = 0;
    for (std::size_t i = 0; i < 3800; ++i) {
        const double t = static_cast<double>(i) / sound.rate;
        const double frequency = 45.0 + 120.0 * std::exp(-t / 0.04);
        // The phase is summed step by step because the frequency changes: it starts at 165 Hz and
        // is near 89 Hz after 40 ms. Computing sin(2 pi f t) from the current frequency alone
        // would bend the pitch wrongly.
        phase += 2.0 * std::numbers::pi * frequency / sound.rate;
        sound.data.push_back(level(120.0 * std::sin(phase) * std::exp(-t / 0.18)));
    }
    return sound;
}

// Whatever isn't one of the first three names becomes the kick, so the name must have passed
// isSound. A new sound has to be added to both functions.
Sound synthesize(const std::string& name) {
    if (name == "pluck") {
        return pluck();
    }
    if (name == "pad") {
        return pad();
    }
    if (name == "snare") {
        return snare();
    }
    return kick();
}

bool isSound(const std::string& name) {
    return name == "pluck" || name == "pad" || name == "snare" || name == "kick";
}

// Stores the word little-endian, as the GBA's processor reads it, over four bytes that must
// already exist: 0x08001234 becomes 34 12 00 08.
void putWord(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void appendWord(std::vector<std::uint8_t>& image, std::uint32_t value) {
    image.resize(image.size() + 4);
    putWord(image, image.size() - 4, value);
}

// Pads with zeros to the next multiple of 4 and returns that offset, where the next table can
// start: a size of 13 becomes 16, and 16 stays 16. Records and sample headers hold 32-bit words,
// which the processor needs aligned.
std::size_t alignedEnd(std::vector<std::uint8_t>& image) {
    image.resize((image.size() + 3) / 4 * 4, 0);
    return image.size();
}

// Turns an image offset into the address at which the cartridge appears on the GBA's bus, so
// 0x1234 becomes 0x08001234.
std::uint32_t pointer(std::size_t offset) {
    return static_cast<std::uint32_t>(busBase + offset);
}

// Tries a drum name, then a note name, then a plain number, so a drum named like a note wins. A
// drum's number is returned as it stands and must already lie in 0-127.
int keyWord(const SourceLine& line, std::size_t index, const std::map<std::string, int>& drums) {
    const std::string& word = line.words.at(index);
    if (const auto drum = drums.find(word); drum != drums.end()) {
        return drum->second;
    }
    if (const auto key = parseNoteKey(word); key && *key <= 127) {
        return *key;
    }
    return parseIntegerIn(line.place, word, 0, 127);
}

int panWord(const SourceLine& line, const std::string& word) {
    if (word == "C") {
        return 64;
    }
    if (word.size() > 1 && (word[0] == 'L' || word[0] == 'R')) {
        // The two sides differ in range because 64 is the centre of 0-127: L64 gives 0 and R63
        // gives 127, while L20 gives 44. A lone L or R is too short for this branch and goes to
        // the number parser.
        const int side = parseIntegerIn(line.place, word.substr(1), 1, word[0] == 'L' ? 64 : 63);
        return word[0] == 'L' ? 64 - side : 64 + side;
    }
    return parseIntegerIn(line.place, word, 0, 127);
}

} // namespace

std::uint8_t gbaVoiceType(const SourceLine& line, std::size_t kindWord) {
    const std::string& kind = line.words.at(kindWord);
    for (const auto& candidate : voiceKindWords) {
        if (kind == candidate.name) {
            return candidate.type;
        }
    }
    // A number lets the source give a type byte that has no word in the table.
    return static_cast<std::uint8_t>(parseIntegerIn(line.place, kind, 0, 255));
}

GbaVoiceSource GbaInstruments::readVoice(const SourceLine& line, std::size_t kindWord,
                                         std::uint8_t type) {
    GbaVoiceSource voice;
    voice.type = type;
    voice.place = line.place;
    const auto& words = line.words;
    // The setting loop moves i onto the value before calling this, so the word before it is the
    // one that lacks a value, and the message quotes it.
    auto value = [&](std::size_t i) -> const std::string& {
        if (i >= words.size()) {
            throw SourceError(line.place, "\"" + words[i - 1] + "\" needs a value");
        }
        return words[i];
    };
    for (std::size_t i = kindWord + 1; i < words.size(); ++i) {
        const std::string& setting = words[i];
        // Set by the first setting of whatever kind; a line that ends after its kind leaves it
        // false, and write then stores the type byte alone.
        voice.hasSettings = true;
        if (setting == "sample") {
            voice.sample = value(++i);
        } else if (setting == "wave") {
            voice.wave = value(++i);
        } else if (setting == "split") {
            voice.split = value(++i);
        } else if (setting == "kit") {
            voice.kit = value(++i);
        } else if (setting == "key") {
            // Checked first because keyWord fetches the word with at(), whose exception would
            // carry no source place. The empty map means that drum names are not accepted as a
            // base key.
            value(i + 1);
            voice.baseKey = static_cast<std::uint8_t>(keyWord(line, ++i, {}));
        } else if (setting == "pan") {
            voice.pan = panWord(line, value(++i));
        } else if (setting == "sweep") {
            voice.sweep = parseIntegerIn(line.place, value(++i), 0, 127);
        } else if (setting == "duty") {
            voice.duty = parseIntegerIn(line.place, value(++i), 0, 3);
        } else if (setting == "period") {
            voice.period = parseIntegerIn(line.place, value(++i), 0, 1);
        } else if (setting == "env") {
            for (std::size_t e = 0; e < 4; ++e) {
                voice.envelope[e] =
                    static_cast<std::uint8_t>(parseIntegerIn(line.place, value(++i), 0, 255));
            }
        } else {
            throw SourceError(line.place, "\"" + setting + "\" is no voice setting");
        }
    }
    return voice;
}

// Returns false without changing anything when the first word is not its own, so the caller can
// try the line elsewhere. A sample, wave or numbered voice given twice keeps the later definition.
bool GbaInstruments::takeLine(const SourceLine& line) {
    const std::string& word = line.words[0];
    if (word == "sample") {
        // sample NAME SOUND
        expectWordCount(line, 2, 2);
        if (!isSound(line.words[2])) {
            throw SourceError(line.place, "the builder makes the sounds pluck, pad, snare and "
                                          "kick, not \"" +
                                              line.words[2] + "\"");
        }
        samples_[line.words[1]] = {line.words[2], line.place};
    } else if (word == "wave") {
        // wave NAME and its 32 samples of 0-15
        expectWordCount(line, 33, 33);
        std::array<std::uint8_t, 16> wave{};
        for (std::size_t i = 0; i < 32; ++i) {
            const int nibble = parseIntegerIn(line.place, line.words[2 + i], 0, 15);
            // Packs two samples into each byte, the earlier in the upper four bits, which is the
            // order in which the GBA's wave channel plays them: 10 then 3 become 0xA3.
            wave[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
        }
        waves_[line.words[1]] = wave;
    } else if (word == "splitvoice") {
        // splitvoice NAME INDEX KIND settings...
        if (line.words.size() < 4) {
            throw SourceError(line.place, "splitvoice takes a split's name, a number and a kind");
        }
        const int index = parseIntegerIn(line.place, line.words[2], 0, 127);
        splits_[line.words[1]].voices[index] = readVoice(line, 3, gbaVoiceType(line, 3));
    } else if (word == "splitkeys") {
        // splitkeys NAME LOW HIGH INDEX
        expectWordCount(line, 4, 4);
        // Ranges are kept in file order, since write lets a later one override an earlier one
        // where they overlap.
        splits_[line.words[1]].keys.push_back({{keyWord(line, 2, {}), keyWord(line, 3, {})},
                                               parseIntegerIn(line.place, line.words[4], 0, 127)});
    } else if (word == "kitvoice") {
        // kitvoice NAME KEY KIND settings...
        if (line.words.size() < 4) {
            throw SourceError(line.place, "kitvoice takes a kit's name, a key and a kind");
        }
        // Here the key may be a drum name, which works only if setDrums was called before this
        // line is taken.
        kits_[line.words[1]][keyWord(line, 2, drums_)] = readVoice(line, 3, gbaVoiceType(line, 3));
    } else {
        return false;
    }
    return true;
}

// Maps are walked in name order, so the layout doesn't depend on the order of the source lines.
// The records of `voiceTable` are overwritten in place, so the image must already reach past the
// highest voice number.
void GbaInstruments::write(std::vector<std::uint8_t>& image, std::size_t voiceTable) const {
    std::map<std::string, std::size_t> sampleAt;
    for (const auto& [name, source] : samples_) {
        const Sound sound = synthesize(source.sound);
        const std::size_t at = alignedEnd(image);
        sampleAt[name] = at;
        appendWord(image, sound.looped ? 0x40000000u : 0u);
        // The rate is stored as fixed point with 10 fraction bits, so a rate that isn't whole
        // keeps its tuning: 11025 becomes 11289600, and the pluck's 13342.904 becomes 13663134.
        appendWord(image, static_cast<std::uint32_t>(std::lround(sound.rate * 1024.0)));
        appendWord(image, sound.loopStart);
        // Counts the data without the extra sample that follows it: the pad stores 8192 here but
        // takes 16 + 8193 bytes, and so needs padding before the next table.
        appendWord(image, static_cast<std::uint32_t>(sound.data.size()));
        for (const std::int8_t v : sound.data) {
            image.push_back(static_cast<std::uint8_t>(v));
        }
        // The one sample more, which repeats the loop start.
        image.push_back(static_cast<std::uint8_t>(sound.data[sound.loopStart]));
    }
    std::map<std::string, std::size_t> waveAt;
    for (const auto& [name, wave] : waves_) {
        waveAt[name] = alignedEnd(image);
        image.insert(image.end(), wave.begin(), wave.end());
    }

    // Fills one record whose 12 bytes already exist and are zero in the tables made below; what it
    // doesn't set keeps its value.
    auto record = [&](std::size_t at, const GbaVoiceSource& voice) {
        image[at] = voice.type;
        if (!voice.hasSettings) {
            return;
        }
        image[at + 1] = voice.baseKey;
        // For the first square channel byte 3 holds the sweep, so its pan is not written.
        if ((voice.type & 7) == 1 && voice.type != 0x80) {
            image[at + 3] = static_cast<std::uint8_t>(voice.sweep);
        } else if (voice.pan) {
            // The top bit marks the pan as given, which tells a pan of 0 (full left) from no pan
            // at all. L20, which is 44, becomes 0xAC.
            image[at + 3] = static_cast<std::uint8_t>(0x80 | *voice.pan);
        }
        auto find = [&](const std::map<std::string, std::size_t>& table, const std::string& name,
                        const char* what) {
            const auto found = table.find(name);
            if (found == table.end()) {
                throw SourceError(voice.place, std::string("there is no ") + what + " " + name);
            }
            return pointer(found->second);
        };
        // A sample name comes before a wave name, and the duty or period is written only if
        // neither is given, because they share the same four bytes.
        if (!voice.sample.empty()) {
            putWord(image, at + 4, find(sampleAt, voice.sample, "sample"));
        } else if (!voice.wave.empty()) {
            putWord(image, at + 4, find(waveAt, voice.wave, "wave"));
        } else if ((voice.type & 7) == 1 || (voice.type & 7) == 2) {
            image[at + 4] = static_cast<std::uint8_t>(voice.duty);
        } else if ((voice.type & 7) == 4) {
            image[at + 4] = static_cast<std::uint8_t>(voice.period);
        }
        for (std::size_t e = 0; e < 4; ++e) {
            image[at + 8 + e] = voice.envelope[e];
        }
    };

    std::map<std::string, std::pair<std::size_t, std::size_t>> splitAt;
    for (const auto& [name, split] : splits_) {
        // The table reaches up to the highest index used, so voices 0 and 3 make four records,
        // with 1 and 2 left zero. A split with key ranges but no voices gets none.
        const int count = split.voices.empty() ? 0 : split.voices.rbegin()->first + 1;
        const std::size_t voices = alignedEnd(image);
        image.resize(voices + recordSize * static_cast<std::size_t>(count), 0);
        for (const auto& [index, voice] : split.voices) {
            record(voices + recordSize * static_cast<std::size_t>(index), voice);
        }
        const std::size_t keys = image.size();
        image.resize(keys + 128, 0);
        for (const auto& [range, index] : split.keys) {
            // Both ends belong to the range. A key in no range keeps 0 and so plays the split's
            // voice 0, and a range whose low key is above its high key fills nothing.
            for (int k = range[0]; k <= range[1]; ++k) {
                image[keys + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(index);
            }
        }
        splitAt[name] = {voices, keys};
    }
    std::map<std::string, std::size_t> kitAt;
    for (const auto& [name, kit] : kits_) {
        const std::size_t voices = alignedEnd(image);
        // The key itself is the record's index, so a kit takes 128 * 12 = 1536 bytes however few
        // keys it defines, and the others stay zero.
        image.resize(voices + recordSize * 128, 0);
        for (const auto& [key, voice] : kit) {
            record(voices + recordSize * static_cast<std::size_t>(key), voice);
        }
        kitAt[name] = voices;
    }

    for (const auto& [number, voice] : voices_) {
        const std::size_t at = voiceTable + recordSize * static_cast<std::size_t>(number);
        // Must come before the pointers below: it writes the envelope into bytes 8-11, where a key
        // split needs the address of its key table instead.
        record(at, voice);
        if (!voice.split.empty()) {
            const auto found = splitAt.find(voice.split);
            if (found == splitAt.end()) {
                throw SourceError(voice.place, "there is no key split " + voice.split);
            }
            putWord(image, at + 4, pointer(found->second.first));
            putWord(image, at + 8, pointer(found->second.second));
        } else if (!voice.kit.empty()) {
            const auto found = kitAt.find(voice.kit);
            if (found == kitAt.end()) {
                throw SourceError(voice.place, "there is no drum kit " + voice.kit);
            }
            putWord(image, at + 4, pointer(found->second));
        }
    }
    // Leaves the image at a multiple of 4 for whatever is appended next.
    alignedEnd(image);
}

} // namespace vemmo::demo

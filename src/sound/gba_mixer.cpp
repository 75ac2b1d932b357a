// The DirectSound mixer, one frame at a time, in the engine's own integer steps: every floor,
// wrap and order of work below is one the console's output depends on.
#include "sound/gba_mixer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace vemmo {

namespace {

// Indexed by the rate index minus 1. Each count divides the 280896 cycles of a frame evenly, so
// the timer period that gbaMixerMode derives drops no remainder.
constexpr std::array<int, 12> samplesPerFrameByIndex = {96,  132, 176, 224, 264, 304,
                                                        352, 448, 528, 608, 672, 704};
// Values held for each side. Even the largest frame, 704, fits twice, so mixFrame always finds a
// next segment distinct from the one it fills.
constexpr int ringBytes = 1584;
constexpr std::uint32_t fractionMask = (1u << 23) - 1;
constexpr std::uint32_t wholeStep = 1u << 23;

std::uint32_t readWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Only the flags are cleared; level, position and sample stay as they were. A noteOff left set
// beside a later start would make stepGbaEnvelope free that note before it sounds.
void freeChannel(GbaMixerChannel& channel) {
    channel.active = false;
    channel.start = false;
    channel.noteOff = false;
}

// The release's or a sustain of 0's way out: the echo level, or free when there is none.
bool enterEcho(GbaMixerChannel& channel) {
    channel.level = channel.echoLevel;
    if (channel.echoLevel == 0) {
        freeChannel(channel);
        return false;
    }
    // The noteOff flag may still be set here. stepGbaEnvelope tests for Echo before noteOff, so
    // the release does not run again on the echo's level.
    channel.phase = GbaEnvelopePhase::Echo;
    return true;
}

// Plain bytes straight from the cartridge; a compressed sample through the block it lies in,
// decoded once for as long as the channel's samples stay inside it.
struct PlainReader {
    const GbaSample& sample;
    int operator()(std::int64_t index) const { return gbaSampleValue(sample, index); }
};

struct BlockReader {
    const GbaSample& sample;
    // No index maps to this block number, so the first read always decodes.
    std::int64_t block = std::numeric_limits<std::int64_t>::min();
    std::array<std::int8_t, 64> values{};
    int operator()(std::int64_t index) {
        // Negative indices share block -1, whose bytes stay zero and decode to 64 zeros. The last
        // partner of a reversed sample, index -1, lands on value 63 of it.
        const std::int64_t wanted = index >= 0 ? index / 64 : -1;
        if (wanted != block) {
            block = wanted;
            std::array<std::uint8_t, 33> bytes{};
            const std::int64_t first = 16 + 33 * wanted;
            // Bytes past the end of the cartridge stay 0, and code 0 adds a delta of 0, so a block
            // cut short there holds its last value.
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const std::int64_t at = first + static_cast<std::int64_t>(i);
                if (wanted >= 0 && at < static_cast<std::int64_t>(sample.bytes.size())) {
                    bytes[i] = sample.bytes[static_cast<std::size_t>(at)];
                }
            }
            values = decodeGbaSampleBlock(std::span<const std::uint8_t, 33>(bytes));
        }
        // Index 130 lies in block 2, which starts at byte 16 + 66 = 82, and is value 130 - 128 = 2
        // of it.
        return values[static_cast<std::size_t>(index - 64 * wanted)];
    }
};

// In bytes, 100 + 50 = 150 is stored as -106. Smooth mode clamps at each addition instead, so
// there the order of the channels can change a sum that overflows.
template <bool Smooth> inline void accumulate(std::int16_t& into, int contribution) {
    if constexpr (Smooth) {
        into = static_cast<std::int16_t>(std::clamp(into + contribution, -32768, 32767));
    } else {
        // The buffer is a byte: the sum wraps, it never saturates.
        into = static_cast<std::int8_t>(static_cast<std::uint8_t>(into + contribution));
    }
}

// A value of -3 at gain 200 adds -600 >> 8 = -3, where a division would give -2.
template <bool Smooth>
inline void addSample(const GbaMixerChannel& channel, std::int16_t* right, std::int16_t* left,
                      int j, int value) {
    // The products are at most 255 x 128: the shift floors as the console's does.
    accumulate<Smooth>(right[j], (channel.gainRight * value) >> 8);
    accumulate<Smooth>(left[j], (channel.gainLeft * value) >> 8);
}

// Forward with the interpolation (a whole step of 2^23 leaves the fraction at 0).
template <bool Smooth, typename Read>
void mixForward(GbaMixerChannel& channel, std::int16_t* right, std::int16_t* left, int count,
                std::uint32_t step, Read& read) {
    // Above 0 whenever the channel loops, since stepGbaEnvelope sets that flag only with loopStart
    // below size. The modulo below therefore never divides by 0.
    const std::int64_t loopLength =
        static_cast<std::int64_t>(channel.sample.size) - channel.sample.loopStart;
    for (int j = 0; j < count; ++j) {
        const int here = read(channel.position);
        // On the last value of a loop the partner is the value stored after it, not the one at
        // loopStart.
        const int next = read(channel.position + 1);
        // Halfway (fraction 2^22) from 10 to 7 the product shifts to floor(-1.5) = -2, giving 8.
        // The cast keeps a negative difference signed; multiplied with the unsigned fraction
        // directly, it would become a huge positive number.
        const int value =
            here +
            static_cast<int>((static_cast<std::int64_t>(channel.fraction) * (next - here)) >> 23);
        if (!channel.muted) {
            addSample<Smooth>(channel, right, left, j, value);
        }
        // The whole part of the sum moves the position and the rest is kept. A step of 1.5 x 2^23
        // from fraction 0 advances 1, then 2, then 1 again.
        channel.fraction += step;
        const std::uint32_t advance = channel.fraction >> 23;
        channel.fraction &= fractionMask;
        if (advance == 0) {
            continue;
        }
        channel.remaining -= advance;
        if (channel.remaining > 0) {
            channel.position += advance;
        } else if (channel.loops) {
            // With size 100 and loopStart 60, a step of 3 from position 99 takes remaining from 1
            // to -2: over is 2, the position 62 and remaining 38. The modulo covers steps longer
            // than the loop, and position + remaining stays equal to size.
            const std::int64_t over = (-channel.remaining) % loopLength;
            channel.position = channel.sample.loopStart + over;
            channel.remaining = loopLength - over;
        } else {
            // The rest of the segment keeps what the reverb and the earlier channels put there.
            freeChannel(channel);
            return;
        }
    }
}

// One input sample per output sample, without the interpolation's partner read.
template <bool Smooth>
void mixFixed(GbaMixerChannel& channel, std::int16_t* right, std::int16_t* left, int count) {
    // Reached only for fixed channels with neither the reverse nor the compressed bit. Frequency
    // and fraction play no part.
    for (int j = 0; j < count; ++j) {
        if (!channel.muted) {
            addSample<Smooth>(channel, right, left, j,
                              gbaSampleValue(channel.sample, channel.position));
        }
        ++channel.position;
        if (--channel.remaining > 0) {
            continue;
        }
        // Moving one sample at a time lands exactly on the end, so no overshoot has to be carried
        // into the loop.
        if (channel.loops) {
            channel.position = channel.sample.loopStart;
            channel.remaining =
                static_cast<std::int64_t>(channel.sample.size) - channel.sample.loopStart;
        } else {
            freeChannel(channel);
            return;
        }
    }
}

// Backwards from the end; never loops.
template <bool Smooth, typename Read>
void mixReverse(GbaMixerChannel& channel, std::int16_t* right, std::int16_t* left, int count,
                std::uint32_t step, Read& read) {
    for (int j = 0; j < count; ++j) {
        const int here = read(channel.position);
        const int next = read(channel.position - 1);
        const int value =
            here +
            static_cast<int>((static_cast<std::int64_t>(channel.fraction) * (next - here)) >> 23);
        if (!channel.muted) {
            addSample<Smooth>(channel, right, left, j, value);
        }
        channel.fraction += step;
        const std::uint32_t advance = channel.fraction >> 23;
        channel.fraction &= fractionMask;
        if (advance == 0) {
            continue;
        }
        // A reversed channel starts with position equal to remaining - 1 and both fall together.
        // Testing the end before moving keeps the position at 0 or above, so the partner read goes
        // no lower than -1.
        channel.remaining -= advance;
        if (channel.remaining <= 0) {
            freeChannel(channel);
            return;
        }
        channel.position -= advance;
    }
}

template <bool Smooth>
void mixChannel(const GbaMixer& mixer, GbaMixerChannel& channel, std::int16_t* right,
                std::int16_t* left) {
    const int count = mixer.mode.samplesPerFrame;
    const bool fixed = (channel.type & gbaFixedType) != 0;
    // The step is hertz times divisor in 32 bits. At rate index 4, 13379 Hz x 627 = 8388633, just
    // above the 2^23 that moves one whole sample per output.
    const std::uint32_t step =
        fixed ? wholeStep : channel.frequency * static_cast<std::uint32_t>(mixer.mode.divisor);
    const bool special = (channel.type & (gbaReverseType | gbaCompressedType)) != 0;
    if (!special) {
        PlainReader read{channel.sample};
        if (fixed) {
            mixFixed<Smooth>(channel, right, left, count);
        } else {
            mixForward<Smooth>(channel, right, left, count, step, read);
        }
        return;
    }
    // The type bits choose the path, the sample's header chooses the reader. Fixed channels
    // interpolate here too, but a whole step keeps their fraction at 0, so each value comes out as
    // stored.
    const bool reverse = (channel.type & gbaReverseType) != 0;
    if (channel.sample.compressed) {
        BlockReader read{channel.sample};
        if (reverse) {
            mixReverse<Smooth>(channel, right, left, count, step, read);
        } else {
            mixForward<Smooth>(channel, right, left, count, step, read);
        }
    } else if (reverse) {
        PlainReader read{channel.sample};
        mixReverse<Smooth>(channel, right, left, count, step, read);
    }
    // The compressed path over plain data without the reverse bit mixes nothing.
}

template <bool Smooth> void mixFrame(GbaMixer& mixer, std::vector<std::int16_t>& out) {
    const int count = mixer.mode.samplesPerFrame;
    // This segment was last written a full ring ago and the next one a frame later: 7 and 6 frames
    // back at rate index 4. Both must be read for the reverb before any channel is added.
    const auto first = static_cast<std::size_t>(mixer.segment * count);
    const int nextSegment = (mixer.segment + 1) % mixer.mode.segments;
    const auto next = static_cast<std::size_t>(nextSegment * count);
    std::int16_t* right = mixer.right.data() + first;
    std::int16_t* left = mixer.left.data() + first;
    if (mixer.reverb == 0) {
        std::fill_n(right, count, std::int16_t{0});
        std::fill_n(left, count, std::int16_t{0});
    } else {
        // Both sides get the same value, so the reverb is mono. With a reverb of 0-127 and byte
        // contents the result still fits a byte.
        for (int j = 0; j < count; ++j) {
            const auto at = static_cast<std::size_t>(j);
            const int sum = right[j] + left[j] + mixer.right[next + at] + mixer.left[next + at];
            const int value = gbaReverbValue(sum, mixer.reverb);
            right[j] = static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
            left[j] = right[j];
        }
    }
    // Slots at or above this count are neither stepped nor mixed.
    const int channels = std::clamp(mixer.settings.maxChannels, 1, gbaMixerChannelCount);
    for (int c = 0; c < channels; ++c) {
        GbaMixerChannel& channel = mixer.channels[static_cast<std::size_t>(c)];
        // The envelope goes first because a starting channel gets its position, remaining count
        // and loop flag there, and a freed one must not be mixed.
        if (!channel.active || !stepGbaEnvelope(channel)) {
            continue;
        }
        // The level changes only once a frame, so one pair of gains serves all of its samples.
        channel.gainRight =
            gbaChannelGain(channel.level, mixer.settings.masterVolume, channel.right);
        channel.gainLeft = gbaChannelGain(channel.level, mixer.settings.masterVolume, channel.left);
        mixChannel<Smooth>(mixer, channel, right, left);
    }
    for (int j = 0; j < count; ++j) {
        out.push_back(left[j]);
        out.push_back(right[j]);
    }
    // The finished mix stays in the ring as the source of later reverb; only the index moves on.
    mixer.segment = nextSegment;
}

} // namespace

GbaMixerMode gbaMixerMode(int rateIndex) {
    GbaMixerMode mode;
    mode.rateIndex = std::clamp(rateIndex, 1, 12);
    const int n = samplesPerFrameByIndex[static_cast<std::size_t>(mode.rateIndex - 1)];
    mode.samplesPerFrame = n;
    // Frame rate times samples, rounded to the nearest hertz: 59.7275 x 224 = 13378.96 gives
    // 13379.
    mode.nominalRate = static_cast<int>((597275LL * n + 5000) / 10000);
    // 2^23 divided by the rate, rounded: 16777216 / 13379 floors to 1253, and (1253 + 1) / 2 =
    // 627.
    mode.divisor = (16777216 / mode.nominalRate + 1) / 2;
    // The division floors: 1584 / 224 gives 7 segments and leaves 16 values at the end of the ring
    // that are never written by a mix.
    mode.segments = ringBytes / n;
    mode.timerPeriod = static_cast<int>(gbaCyclesPerFrame / n);
    mode.trueRate = static_cast<double>(gbaCpuClockHz) / mode.timerPeriod;
    return mode;
}

int gbaRateIndexNear(int hertz) {
    int best = 1;
    for (int index = 1; index <= 12; ++index) {
        // The strict comparison gives a tie to the lower index. 12000 Hz is 1488 from index 3
        // (10512) and 1379 from index 4, so it picks 4.
        if (std::abs(gbaMixerMode(index).nominalRate - hertz) <
            std::abs(gbaMixerMode(best).nominalRate - hertz)) {
            best = index;
        }
    }
    return best;
}

bool readGbaMixerSettings(std::string_view text, GbaMixerSettings& settings, std::string& error) {
    // Items are collected in a copy, so an error in a later one discards those before it. A
    // repeated name takes its last value.
    GbaMixerSettings read = settings;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // An empty text, or one ending in a comma, succeeds; an empty item before a comma fails as
        // an unknown name.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const std::string_view digits =
            equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
        int value = 0;
        const auto [end, problem] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole value must be digits from_chars accepts, so "12x", "+5" and a name without "="
        // are refused.
        const bool number =
            !digits.empty() && problem == std::errc{} && end == digits.data() + digits.size();
        if (name == "channels" && number && value >= 1 && value <= gbaMixerChannelCount) {
            read.maxChannels = value;
        } else if (name == "volume" && number && value >= 0 && value <= 15) {
            read.masterVolume = value;
        } else if (name == "rate" && number && value >= 1000 && value <= 100000) {
            read.rateIndex = gbaRateIndexNear(value);
        } else {
            error = "mixer setting \"" + std::string(item) +
                    "\": expected channels=1-12, rate=HZ (1000-100000) or volume=0-15";
            return false;
        }
    }
    settings = read;
    return true;
}

// The word 0x4C5B2 sets reverb 0x32 = 50, 5 channels, volume 12 and rate index 4. The mixer's
// derived mode is not touched here; resetGbaMixer computes it from the settings.
void applyGbaSoundMode(GbaMixerSettings& settings, int& reverb, std::uint32_t modeWord) {
    // 0x80 alone turns the reverb off, which a low field of 0 without bit 7 does not do.
    if ((modeWord & 0x80) != 0) {
        reverb = static_cast<int>(modeWord & 0x7F);
    }
    if (const int channels = static_cast<int>(modeWord >> 8 & 15); channels != 0) {
        settings.maxChannels = std::min(channels, gbaMixerChannelCount);
    }
    if (const int volume = static_cast<int>(modeWord >> 12 & 15); volume != 0) {
        settings.masterVolume = volume;
    }
    if (const int rate = static_cast<int>(modeWord >> 16 & 15); rate != 0) {
        settings.rateIndex = std::min(rate, 12);
    }
}

bool readGbaSample(std::span<const std::uint8_t> rom, std::int64_t offset, GbaSample& sample) {
    if (offset < 0 || offset + 16 > static_cast<std::int64_t>(rom.size())) {
        return false;
    }
    sample = {};
    // A view, not a copy: the ROM's bytes must outlive the sample and each channel holding it.
    sample.bytes = rom.subspan(static_cast<std::size_t>(offset));
    sample.compressed = (sample.bytes[0] | sample.bytes[1]) != 0;
    sample.looped = (sample.bytes[3] & 0xC0) != 0;
    sample.rate = readWord(sample.bytes, 4);
    sample.loopStart = readWord(sample.bytes, 8);
    // Neither size nor loopStart is checked against the cartridge. Reads beyond it give silence,
    // and stepGbaEnvelope drops a loop that starts at or past the end.
    sample.size = readWord(sample.bytes, 12);
    return true;
}

int gbaSampleValue(const GbaSample& sample, std::int64_t index) {
    if (sample.compressed) {
        // A fresh reader decodes the whole block for one value; the mixing loops keep theirs for
        // the frame instead.
        BlockReader read{sample};
        return read(index);
    }
    // Index -1 reads the header's last byte, as the reversed path's last partner does.
    const std::int64_t at = 16 + index;
    if (at < 0 || at >= static_cast<std::int64_t>(sample.bytes.size())) {
        return 0;
    }
    return static_cast<std::int8_t>(sample.bytes[static_cast<std::size_t>(at)]);
}

std::array<std::int8_t, 64> decodeGbaSampleBlock(std::span<const std::uint8_t, 33> block) {
    static constexpr std::array<int, 16> deltas = {0,   1,   4,   9,   16,  25, 36, 49,
                                                   -64, -49, -36, -25, -16, -9, -4, -1};
    std::array<std::int8_t, 64> values{};
    int value = static_cast<std::int8_t>(block[0]);
    values[0] = static_cast<std::int8_t>(value);
    for (std::size_t i = 1; i < values.size(); ++i) {
        // Sample 1 takes the low nibble of byte 1; then two codes a byte, the high nibble first.
        const std::size_t at = i == 1 ? 1 : (i + 2) / 2;
        // From a first byte of 10, a low nibble of 2 in byte 1 gives 14; byte 2 = 0x1F then gives
        // 15 and 14. The high nibble of byte 1 is not used, and value 63 ends in byte 32.
        const int code = i % 2 == 1 ? block[at] & 15 : block[at] >> 4;
        // The running value wraps as a byte: 120 + 49 becomes -87, and the next delta builds on
        // that.
        value = static_cast<std::int8_t>(
            static_cast<std::uint8_t>(value + deltas[static_cast<std::size_t>(code)]));
        values[i] = static_cast<std::int8_t>(value);
    }
    return values;
}

void resetGbaMixer(GbaMixer& mixer, const GbaMixerSettings& settings) {
    mixer.settings = settings;
    mixer.settings.maxChannels = std::clamp(settings.maxChannels, 1, gbaMixerChannelCount);
    mixer.settings.masterVolume = std::clamp(settings.masterVolume, 0, 15);
    mixer.mode = gbaMixerMode(settings.rateIndex);
    // Stored back so that the settings show the clamped index the mode was built from.
    mixer.settings.rateIndex = mixer.mode.rateIndex;
    // A reverb taken from a sound-mode word has to be set after this call.
    mixer.reverb = 0;
    mixer.channels = {};
    // mixGbaFrame writes through these vectors without checking their size, and a new GbaMixer has
    // them empty, so a reset must come first.
    mixer.right.assign(ringBytes, 0);
    mixer.left.assign(ringBytes, 0);
    mixer.segment = 0;
}

bool stepGbaEnvelope(GbaMixerChannel& channel) {
    if (channel.start) {
        // A note released before its first frame never sounds.
        if (channel.noteOff) {
            freeChannel(channel);
            return false;
        }
        channel.start = false;
        // Held in 64 bits so that an offset past the end makes remaining negative instead of
        // wrapping.
        const std::int64_t size = channel.sample.size;
        channel.remaining = size - channel.startOffset;
        channel.position = (channel.type & gbaReverseType) != 0 ? size - 1 - channel.startOffset
                                                                : channel.startOffset;
        channel.fraction = 0;
        channel.loops = channel.sample.looped && channel.sample.loopStart < channel.sample.size &&
                        (channel.type & gbaReverseType) == 0;
        if (channel.remaining <= 0) {
            // An offset at or past the end (or an empty sample) has nothing to play.
            freeChannel(channel);
            return false;
        }
        // Falls through to the attack below, so the first frame already sounds at the attack
        // value.
        channel.level = 0;
        channel.phase = GbaEnvelopePhase::Attack;
    } else if (channel.phase == GbaEnvelopePhase::Echo) {
        const std::uint8_t before = channel.echoLength;
        channel.echoLength = static_cast<std::uint8_t>(channel.echoLength - 1);
        // A length of 3 sounds for 3 frames, counting the one that entered the echo. Lengths 0 and
        // 1 both give 1 frame, and testing the old value stops 0 from wrapping to 255.
        if (before == 0 || channel.echoLength == 0) {
            freeChannel(channel);
            return false;
        }
        return true;
    } else if (channel.noteOff) {
        // The division floors: 200 at release 204 becomes 159. As release is below 256, any level
        // above 0 falls each frame and the release must end.
        channel.level = static_cast<std::uint8_t>(channel.level * channel.release / 256);
        if (channel.level <= channel.echoLevel) {
            return enterEcho(channel);
        }
        return true;
    }
    switch (channel.phase) {
    case GbaEnvelopePhase::Attack: {
        // Summed as an int, so 200 + 100 reaches the limit as 300 instead of wrapping in a byte.
        const int level = channel.level + channel.attack;
        if (level >= 255) {
            channel.level = 255;
            channel.phase = GbaEnvelopePhase::Decay;
        } else {
            channel.level = static_cast<std::uint8_t>(level);
        }
        break;
    }
    case GbaEnvelopePhase::Decay:
        channel.level = static_cast<std::uint8_t>(channel.level * channel.decay / 256);
        if (channel.level <= channel.sustain) {
            if (channel.sustain == 0) {
                return enterEcho(channel);
            }
            // Decay can step past the sustain level, which is then restored exactly.
            channel.level = channel.sustain;
            channel.phase = GbaEnvelopePhase::Sustain;
        }
        break;
    case GbaEnvelopePhase::Sustain:
    // The echo has already returned above; sustain holds its level until noteOff.
    case GbaEnvelopePhase::Echo:
        break;
    }
    return true;
}

std::uint8_t gbaChannelGain(std::uint8_t level, int masterVolume, std::uint8_t side) {
    // Level 255 at master volume 12 gives 3315 / 16 = 207; a side of 127 then gives 26289 / 256 =
    // 102. Both floors count, so the two divisions cannot be merged.
    const int g = level * (masterVolume + 1) / 16;
    return static_cast<std::uint8_t>(side * g / 256);
}

int gbaReverbValue(int sum, int reverb) {
    // An arithmetic shift floors; the engine then moves a negative result one toward zero.
    int value = (sum * reverb) >> 9;
    // A sum of -200 at reverb 50 shifts to -20 and becomes -19, matching the 19 of +200. A result
    // of -1 becomes 0, so a faint negative tail dies out.
    if (value < 0) {
        ++value;
    }
    return value;
}

void mixGbaFrame(GbaMixer& mixer, std::vector<std::int16_t>& out) {
    // Chosen once a frame, which keeps the test out of the sample loops.
    if (mixer.settings.smooth) {
        mixFrame<true>(mixer, out);
    } else {
        mixFrame<false>(mixer, out);
    }
}

bool gbaMixerSounding(const GbaMixer& mixer) {
    for (const GbaMixerChannel& channel : mixer.channels) {
        if (channel.active) {
            return true;
        }
    }
    if (mixer.reverb == 0) {
        // The next frame clears its segment: only the frames already mixed could still sound.
        return false;
    }
    const auto nonZero = [](std::int16_t value) { return value != 0; };
    return std::any_of(mixer.right.begin(), mixer.right.end(), nonZero) ||
           std::any_of(mixer.left.begin(), mixer.left.end(), nonZero);
}

void writeGbaLegacySound(GbApu& apu, int address, std::uint8_t value) {
    // The GBA spreads the Game Boy's registers over 16-bit halves; each byte has one home.
    static constexpr std::array<std::uint8_t, 0x30> gbAddress = [] {
        std::array<std::uint8_t, 0x30> map{};
        // Offsets not listed keep 0, which no register here uses, so the 0 can mean that a write
        // is dropped.
        const std::pair<int, std::uint8_t> pairs[] = {
            {0x60, NR10}, {0x62, NR11}, {0x63, NR12}, {0x64, NR13}, {0x65, NR14}, {0x68, NR21},
            {0x69, NR22}, {0x6C, NR23}, {0x6D, NR24}, {0x70, NR30}, {0x72, NR31}, {0x73, NR32},
            {0x74, NR33}, {0x75, NR34}, {0x78, NR41}, {0x79, NR42}, {0x7C, NR43}, {0x7D, NR44},
            {0x80, NR50}, {0x81, NR51}, {0x84, NR52}};
        for (const auto& [gba, gb] : pairs) {
            map[static_cast<std::size_t>(gba - 0x60)] = gb;
        }
        return map;
    }();
    if (address >= 0x90 && address <= 0x9F) {
        writeGbApu(apu, static_cast<std::uint8_t>(waveRam + (address - 0x90)), value);
        return;
    }
    // Keeps the table index within its 0x30 entries.
    if (address < 0x60 || address >= 0x90) {
        return;
    }
    if (const std::uint8_t gb = gbAddress[static_cast<std::size_t>(address - 0x60)]; gb != 0) {
        writeGbApu(apu, gb, value);
    }
}

} // namespace vemmo

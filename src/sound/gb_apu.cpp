// Time advances in segments between frame-sequencer steps; inside a segment each enabled channel's
// timer expires on its own and every change of a channel's output goes into the mix as a step at
// the exact T-cycle it happened.
#include "sound/gb_apu.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemmo {

namespace {

constexpr std::int64_t cyclesPerSequencerStep = 8192;
// Stands for a timer that has no next expiry. Adding a period to it would overflow, so callers of
// channelPeriod compare against it before they add.
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
// Four channels at full swing and master volume 8 make full scale: 4 x 15 x 8.
constexpr float fullScale = 480.0f;
// The capacitor's charge factor per T-cycle.
constexpr double highPassPerCycle = 0.999958;

// Indexed by duty, then by duty position; a 1 puts out the envelope volume. The rows are high for
// 1, 2, 4 and 6 of 8 positions: 12.5, 25, 50 and 75 %.
constexpr std::array<std::array<int, 8>, 4> dutyPatterns{{
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
}};
constexpr std::array<int, 8> noiseDivisors{8, 16, 32, 48, 64, 80, 96, 112};

// The bits a read returns set, whatever was written.
constexpr std::array<std::uint8_t, 0x30> readMasks{
    0x80, 0x3F, 0x00, 0xFF, 0xBF, 0xFF, 0x3F, 0x00, 0xFF, 0xBF, 0x7F, 0xFF, 0x9F, 0xFF, 0xBF, 0xFF,
    0xFF, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// T-cycles for one of the eight duty positions, not for a whole waveform. A frequency of 1750
// gives 298 x 4 = 1192 cycles a position and 9536 a waveform, about 440 Hz.
std::int64_t pulsePeriod(const GbSoundChannel& channel) {
    return (2048 - channel.frequency) * 4;
}
std::int64_t wavePeriod(const GbSoundChannel& channel) {
    return (2048 - channel.frequency) * 2;
}
// T-cycles between two shifts of the noise register. Shifts 14 and 15 stop the clock; below them
// the longest period is 112 << 13 = 917504.
std::int64_t noisePeriod(const GbSoundChannel& channel) {
    if (channel.clockShift >= 14) {
        return never;
    }
    return static_cast<std::int64_t>(noiseDivisors[static_cast<std::size_t>(channel.divisorCode)])
           << channel.clockShift;
}
std::int64_t channelPeriod(const GbSoundChannel& channel, int index) {
    switch (index) {
    case 2:
        return wavePeriod(channel);
    case 3:
        return noisePeriod(channel);
    default:
        return pulsePeriod(channel);
    }
}

// The level from 0 to 15 that goes into the DAC, worked out from the channel's state without
// changing it, so runChannelsTo can compare it with the level the mix last saw.
int digitalOutput(const GbSoundChannel& channel, int index) {
    if (!channel.enabled || !channel.dacOn) {
        return 0;
    }
    switch (index) {
    case 2:
        if (channel.threeQuarterLevel) {
            return channel.waveSample * 3 / 4;
        }
        // Levels 1, 2 and 3 shift the sample right by 0, 1 and 2 bits: a sample of 12 plays as 12,
        // 6 or 3. Level 0 needs its own case, as it would shift by -1.
        return channel.outputLevel == 0 ? 0 : channel.waveSample >> (channel.outputLevel - 1);
    case 3:
        return (channel.lfsr & 1) == 0 ? channel.envelope.volume : 0;
    default:
        return dutyPatterns[static_cast<std::size_t>(channel.duty)]
                           [static_cast<std::size_t>(channel.dutyPosition)] != 0
                   ? channel.envelope.volume
                   : 0;
    }
}

// Turns chip time into the position addStep expects, counted from the first untaken sample. It
// starts from the absolute cycle on each call, so rounding does not build up from step to step. At
// 44100 Hz and with nothing taken yet, cycle 70224 lies at about 738.35.
double samplePosition(const GbApu& apu, std::int64_t cycle) {
    return static_cast<double>(cycle) * apu.sampleRate / static_cast<double>(gbClockHz) -
           static_cast<double>(apu.firstUntakenSample);
}

// Puts channel `index`'s output as it now stands into the mix at the chip's time `cycle`.
void updateOutput(GbApu& apu, int index, std::int64_t cycle) {
    GbSoundChannel& channel = apu.channels[static_cast<std::size_t>(index)];
    channel.digital = digitalOutput(channel, index);
    // The DAC turns 0 into +15 and 15 into -15, so a silent channel whose DAC is on still adds a
    // constant level. Only a DAC that is off gives 0.
    const int analog = channel.dacOn ? 15 - 2 * channel.digital : 0;
    const std::uint8_t routing = apu.registers[NR51];
    const std::uint8_t volume = apu.registers[NR50];
    int left = 0;
    int right = 0;
    if (!channel.muted && apu.powered) {
        // The high nibble of NR51 and bits 4-6 of NR50 serve the left side, the low ones the
        // right. Volume 0-7 multiplies by 1-8, so volume 0 is quiet but not silent.
        left = (routing >> (4 + index) & 1) != 0 ? analog * ((volume >> 4 & 7) + 1) : 0;
        right = (routing >> index & 1) != 0 ? analog * ((volume & 7) + 1) : 0;
    }
    if (left == channel.left && right == channel.right) {
        return;
    }
    const double position = samplePosition(apu, cycle);
    // The mix takes differences, so left and right must afterwards hold just what has been added.
    // If they fell out of step with it, a constant offset would stay in the output.
    apu.steps.addStep(0, position, static_cast<float>(left - channel.left) / fullScale);
    apu.steps.addStep(1, position, static_cast<float>(right - channel.right) / fullScale);
    channel.left = left;
    channel.right = right;
}

// Logs a change only when the combined state of the four DACs flips, so entries alternate between
// on and off and lie in time order. takeGbApuSamples relies on both.
void updateDacState(GbApu& apu) {
    const bool anyOn = std::any_of(apu.channels.begin(), apu.channels.end(),
                                   [](const GbSoundChannel& c) { return c.dacOn; });
    if (anyOn == apu.anyDacOn) {
        return;
    }
    apu.anyDacOn = anyOn;
    const auto sample = apu.firstUntakenSample +
                        static_cast<std::int64_t>(std::floor(samplePosition(apu, apu.cycle)));
    apu.dacChanges.push_back({sample, anyOn});
}

void updateAllOutputs(GbApu& apu, std::int64_t cycle) {
    for (int i = 0; i < 4; ++i) {
        updateOutput(apu, i, cycle);
    }
}

// Steps a channel's timer once: the waveform moves on.
void expire(GbApu& apu, int index) {
    GbSoundChannel& channel = apu.channels[static_cast<std::size_t>(index)];
    switch (index) {
    case 2:
        // The position moves before the sample is read. As a trigger sets position 0 without
        // loading a sample, the old sample plays on until the first expiry, which fetches position
        // 1, the low nibble of the first byte.
        channel.wavePosition = (channel.wavePosition + 1) & 31;
        {
            const std::uint8_t byte =
                apu.registers[static_cast<std::size_t>(waveRam + channel.wavePosition / 2)];
            channel.waveSample = (channel.wavePosition & 1) == 0 ? byte >> 4 : byte & 0x0F;
        }
        break;
    case 3: {
        // The XOR of the two lowest bits enters at bit 14 after the shift: 0x7FFF becomes 0x3FFF.
        // Short width copies it to bit 6 as well, so the output repeats after 127 shifts.
        const int bit = (channel.lfsr ^ (channel.lfsr >> 1)) & 1;
        channel.lfsr = (channel.lfsr >> 1) | (bit << 14);
        if (channel.shortWidth) {
            channel.lfsr = (channel.lfsr & ~(1 << 6)) | (bit << 6);
        }
        break;
    }
    default:
        channel.dutyPosition = (channel.dutyPosition + 1) & 7;
        break;
    }
    // The period is read afresh at each expiry, so a new frequency takes hold once the current
    // period has run out. Counting on from the old tick rather than from the segment's end keeps
    // the timing exact.
    const std::int64_t period = channelPeriod(channel, index);
    channel.nextTick = period == never ? never : channel.nextTick + period;
}

// Runs the timers up to but not including `end`. An expiry exactly at `end` waits for the next
// segment, after the sequencer step or register write that falls on the same cycle. A disabled
// channel's nextTick may lag behind; trigger sets it anew before the channel runs again.
void runChannelsTo(GbApu& apu, std::int64_t end) {
    for (int i = 0; i < 4; ++i) {
        GbSoundChannel& channel = apu.channels[static_cast<std::size_t>(i)];
        if (!channel.enabled) {
            continue;
        }
        while (channel.nextTick < end) {
            // Kept because expire moves nextTick on, while the change in level belongs to the tick
            // that has just passed.
            const std::int64_t at = channel.nextTick;
            expire(apu, i);
            // Most steps of a waveform leave its level as it was: only a change reaches the mix.
            if (digitalOutput(channel, i) != channel.digital) {
                updateOutput(apu, i, at);
            }
        }
    }
}

void disable(GbSoundChannel& channel) {
    channel.enabled = false;
}

// The sweep's next frequency; past 2047 the channel stops.
int sweptFrequency(GbApu& apu) {
    GbSoundChannel& channel = apu.channels[0];
    // Works from the shadow copy, not from the channel's frequency. With shift 0 the change equals
    // the shadow itself, so adding to 1500 gives 3000 and stops the channel.
    const int change = channel.sweepShadow >> channel.sweepShift;
    int next = channel.sweepShadow + change;
    if (channel.sweepNegate) {
        next = channel.sweepShadow - change;
        channel.sweepSubtracted = true;
    }
    if (next > 2047) {
        disable(channel);
    }
    return next;
}

void clockSweep(GbApu& apu) {
    GbSoundChannel& channel = apu.channels[0];
    if (--channel.sweepTimer > 0) {
        return;
    }
    // A period of 0 reloads the timer with 8 but does no sweep: the timer keeps counting, so a
    // period written later takes effect at the next expiry.
    channel.sweepTimer = channel.sweepPeriod != 0 ? channel.sweepPeriod : 8;
    if (!channel.sweepEnabled || channel.sweepPeriod == 0) {
        return;
    }
    const int next = sweptFrequency(apu);
    if (next <= 2047 && channel.sweepShift != 0) {
        channel.sweepShadow = next;
        channel.frequency = next;
        apu.registers[NR13] = static_cast<std::uint8_t>(next & 0xFF);
        apu.registers[NR14] =
            static_cast<std::uint8_t>((apu.registers[NR14] & 0xF8) | (next >> 8 & 7));
        // A second calculation from the new shadow, made only for its overflow check; the result
        // is dropped. With shift 1, 1024 becomes 1536 here, and the 2304 that would follow already
        // stops the channel.
        sweptFrequency(apu);
    }
}

// Counts down whether or not the channel is enabled. A length of 0 stays there until a length
// write or a trigger reloads it.
void clockLength(GbSoundChannel& channel) {
    if (channel.lengthEnabled && channel.length > 0 && --channel.length == 0) {
        disable(channel);
    }
}

// Period 0 freezes the volume and leaves the timer alone. At 0 or 15 the volume stays put while
// the timer goes on reloading.
void clockEnvelope(GbSoundChannel& channel) {
    GbEnvelope& envelope = channel.envelope;
    if (envelope.period == 0 || --envelope.timer > 0) {
        return;
    }
    envelope.timer = envelope.period;
    if (envelope.increase && envelope.volume < 15) {
        ++envelope.volume;
    } else if (!envelope.increase && envelope.volume > 0) {
        --envelope.volume;
    }
}

// At 512 steps a second, length is clocked at 256 Hz, sweep at 128 Hz and envelopes at 64 Hz. The
// wave channel has no envelope, so index 2 is left out.
void stepSequencer(GbApu& apu) {
    const int step = apu.sequencerStep;
    if (step % 2 == 0) {
        for (GbSoundChannel& channel : apu.channels) {
            clockLength(channel);
        }
    }
    if (step == 2 || step == 6) {
        clockSweep(apu);
    }
    if (step == 7) {
        clockEnvelope(apu.channels[0]);
        clockEnvelope(apu.channels[1]);
        clockEnvelope(apu.channels[3]);
    }
    // From here sequencerStep names the step to come. An odd value therefore means the next step
    // does not clock length, which is what trigger and writeControl test.
    apu.sequencerStep = (step + 1) & 7;
    // The clocks above change state only; this puts the result into the mix. runGbApu has already
    // set the cycle to the time of this step.
    updateAllOutputs(apu, apu.cycle);
}

int lengthMaximum(int index) {
    return index == 2 ? 256 : 64;
}

void trigger(GbApu& apu, int index) {
    GbSoundChannel& channel = apu.channels[static_cast<std::size_t>(index)];
    // With its DAC off the channel stays disabled, yet the rest of its state is still reloaded
    // below. The sweep check at the end may disable it again, so this has to come first.
    channel.enabled = channel.dacOn;
    if (channel.length == 0) {
        channel.length = lengthMaximum(index);
        // The length just reloaded takes the clock of a half-period that does not clock length.
        if (channel.lengthEnabled && apu.sequencerStep % 2 == 1) {
            --channel.length;
        }
    }
    const std::int64_t period = channelPeriod(channel, index);
    channel.nextTick = period == never ? never : apu.cycle + period;
    switch (index) {
    case 2:
        channel.wavePosition = 0;
        break;
    case 3:
        // All ones means silence at first: in the long mode the first zero enters at bit 14 and
        // reaches bit 0, the output bit, on the fifteenth shift. The noise channel then shares the
        // envelope reload with the pulses.
        channel.lfsr = 0x7FFF;
        [[fallthrough]];
    default:
        channel.envelope.volume = channel.envelope.initialVolume;
        channel.envelope.timer = channel.envelope.period;
        break;
    }
    if (index == 0) {
        channel.sweepShadow = channel.frequency;
        channel.sweepTimer = channel.sweepPeriod != 0 ? channel.sweepPeriod : 8;
        channel.sweepEnabled = channel.sweepPeriod != 0 || channel.sweepShift != 0;
        channel.sweepSubtracted = false;
        // The overflow check runs at once, so a frequency of 1500 with shift 1 gives 2250 and
        // stops the channel before it sounds.
        if (channel.sweepShift != 0) {
            sweptFrequency(apu);
        }
    }
}

// NRx4: the period's high bits, length enable and trigger.
void writeControl(GbApu& apu, int index, std::uint8_t value) {
    GbSoundChannel& channel = apu.channels[static_cast<std::size_t>(index)];
    if (index != 3) {
        channel.frequency = (channel.frequency & 0xFF) | (value & 7) << 8;
    }
    const bool wasEnabled = channel.lengthEnabled;
    channel.lengthEnabled = (value & 0x40) != 0;
    // Enabling length in a half-period that does not clock it clocks it once at once.
    if (!wasEnabled && channel.lengthEnabled && apu.sequencerStep % 2 == 1 && channel.length > 0) {
        // If the same write triggers, reaching 0 must not stop the channel, since trigger reloads
        // the length. A length of 1 with 0xC0 written goes to 0, is reloaded to 64 and loses one
        // clock, leaving 63.
        if (--channel.length == 0 && (value & 0x80) == 0) {
            disable(channel);
        }
    }
    if ((value & 0x80) != 0) {
        trigger(apu, index);
    }
}

// The running volume and timer keep their values until the next trigger, whereas direction and
// period count from the next envelope clock. Volume 0 with the increase bit (0x08) keeps the DAC
// on. Turning the DAC on does not enable the channel; that takes a trigger.
void writeEnvelope(GbSoundChannel& channel, std::uint8_t value) {
    channel.envelope.initialVolume = value >> 4;
    channel.envelope.increase = (value & 8) != 0;
    channel.envelope.period = value & 7;
    channel.dacOn = (value & 0xF8) != 0;
    if (!channel.dacOn) {
        disable(channel);
    }
}

// Wave RAM lies above NR52 and keeps its contents. left and right survive because the mix still
// holds those levels: the updateAllOutputs that follows in writeGbApu steps them down to 0.
void powerOff(GbApu& apu) {
    for (std::size_t address = NR10; address < NR52; ++address) {
        apu.registers[address] = 0;
    }
    for (GbSoundChannel& channel : apu.channels) {
        const bool muted = channel.muted;
        const int left = channel.left;
        const int right = channel.right;
        channel = GbSoundChannel{};
        channel.muted = muted;
        channel.left = left;
        channel.right = right;
    }
    apu.powered = false;
}

void powerOn(GbApu& apu) {
    apu.powered = true;
    apu.sequencerStep = 0;
    // The sequencer stands still while power is off, so its old due time may have passed; it
    // restarts a full step from now.
    apu.nextSequencerStep = apu.cycle + cyclesPerSequencerStep;
    for (GbSoundChannel& channel : apu.channels) {
        channel.dutyPosition = 0;
        channel.waveSample = 0;
    }
}

void applyWrite(GbApu& apu, std::uint8_t address, std::uint8_t value) {
    auto& ch = apu.channels;
    switch (address) {
    case NR10:
        ch[0].sweepPeriod = value >> 4 & 7;
        // Leaving subtraction after the sweep has subtracted stops the channel.
        if (ch[0].sweepNegate && (value & 8) == 0 && ch[0].sweepSubtracted) {
            disable(ch[0]);
        }
        ch[0].sweepNegate = (value & 8) != 0;
        ch[0].sweepShift = value & 7;
        break;
    case NR11:
    case NR21: {
        GbSoundChannel& channel = ch[address == NR11 ? 0 : 1];
        channel.duty = value >> 6;
        // Stored as clocks remaining: a written 0 gives 64 and 63 gives 1, so a write never leaves
        // the length at 0.
        channel.length = 64 - (value & 63);
        break;
    }
    case NR12:
        writeEnvelope(ch[0], value);
        break;
    case NR22:
        writeEnvelope(ch[1], value);
        break;
    case NR42:
        writeEnvelope(ch[3], value);
        break;
    case NR13:
    case NR23:
    case NR33: {
        GbSoundChannel& channel = ch[address == NR13 ? 0 : address == NR23 ? 1 : 2];
        channel.frequency = (channel.frequency & 0x700) | value;
        break;
    }
    case NR14:
        writeControl(apu, 0, value);
        break;
    case NR24:
        writeControl(apu, 1, value);
        break;
    case NR34:
        writeControl(apu, 2, value);
        break;
    case NR44:
        writeControl(apu, 3, value);
        break;
    case NR30:
        ch[2].dacOn = (value & 0x80) != 0;
        if (!ch[2].dacOn) {
            disable(ch[2]);
        }
        break;
    case NR31:
        ch[2].length = 256 - value;
        break;
    case NR32:
        ch[2].outputLevel = value >> 5 & 3;
        ch[2].threeQuarterLevel = apu.gbaWaveLevels && (value & 0x80) != 0;
        break;
    case NR41:
        ch[3].length = 64 - (value & 63);
        break;
    case NR43:
        ch[3].clockShift = value >> 4;
        ch[3].shortWidth = (value & 8) != 0;
        ch[3].divisorCode = value & 7;
        // A clock that had stopped (shift 14 or 15) starts again from now.
        if (ch[3].nextTick == never && noisePeriod(ch[3]) != never) {
            ch[3].nextTick = apu.cycle + noisePeriod(ch[3]);
        }
        break;
    // NR50 and NR51 need no decoding, as updateOutput reads them straight from the registers.
    default:
        break;
    }
}

} // namespace

GbApu::GbApu(int rate) : sampleRate(rate) {
    resetGbApu(*this, rate);
}

// Clearing the channels also clears their mutes, while gbaWaveLevels keeps its setting. The step
// buffer and the channels' left and right must be reset together, since both describe the same
// mix.
void resetGbApu(GbApu& apu, int sampleRate) {
    apu.sampleRate = sampleRate;
    apu.cycle = 0;
    apu.registers = {};
    apu.channels = {};
    apu.steps = BandLimitedSteps(2);
    apu.firstUntakenSample = 0;
    apu.capacitor = {};
    // The factor per T-cycle raised to the number of cycles in one output sample: about 95.1 at
    // 44100 Hz, giving roughly 0.996.
    apu.highPassFactor =
        static_cast<float>(std::pow(highPassPerCycle, static_cast<double>(gbClockHz) / sampleRate));
    apu.dacChanges.clear();
    apu.anyDacOn = false;
    apu.registers[NR52] = 0x80;
    powerOn(apu);
}

// Takes effect at apu.cycle, so the caller must first run the chip to the time of the write. Wave
// RAM can be written with the power off, and a new byte is heard when the wave position next
// reaches it.
void writeGbApu(GbApu& apu, std::uint8_t address, std::uint8_t value) {
    if (address < NR10 || address >= 0x40) {
        return;
    }
    if (address >= waveRam) {
        apu.registers[address] = value;
        return;
    }
    if (address == NR52) {
        const bool on = (value & 0x80) != 0;
        if (apu.powered && !on) {
            powerOff(apu);
        } else if (!apu.powered && on) {
            powerOn(apu);
        }
        apu.registers[NR52] = on ? 0x80 : 0;
        updateDacState(apu);
        updateAllOutputs(apu, apu.cycle);
        return;
    }
    if (!apu.powered) {
        return;
    }
    // Must come before updateAllOutputs, which takes routing and volume from the stored registers.
    apu.registers[address] = value;
    applyWrite(apu, address, value);
    updateDacState(apu);
    updateAllOutputs(apu, apu.cycle);
}

std::uint8_t readGbApu(const GbApu& apu, std::uint8_t address) {
    if (address < NR10 || address >= 0x40) {
        return 0xFF;
    }
    if (address >= waveRam) {
        return apu.registers[address];
    }
    if (address == NR52) {
        // Built from live state rather than the stored byte: bit 7 is power, bits 4-6 read as 1
        // and bits 0-3 show which channels are enabled. With just the first one running it reads
        // 0xF1.
        std::uint8_t status = apu.powered ? 0xF0 : 0x70;
        for (int i = 0; i < 4; ++i) {
            if (apu.channels[static_cast<std::size_t>(i)].enabled) {
                status = static_cast<std::uint8_t>(status | 1 << i);
            }
        }
        return status;
    }
    return static_cast<std::uint8_t>(apu.registers[address] |
                                     readMasks[static_cast<std::size_t>(address - NR10)]);
}

void runGbApu(GbApu& apu, std::int64_t cycles) {
    const std::int64_t target = apu.cycle + std::max<std::int64_t>(cycles, 0);
    while (apu.cycle < target) {
        // A step due exactly at the target runs in this call, so a write made afterwards comes
        // after it. From cycle 0, 70224 cycles hold eight steps, the last at 65536, and a rest of
        // 4688.
        const bool sequencerDue = apu.powered && apu.nextSequencerStep <= target;
        const std::int64_t end = sequencerDue ? apu.nextSequencerStep : target;
        runChannelsTo(apu, end);
        apu.cycle = end;
        if (sequencerDue) {
            stepSequencer(apu);
            apu.nextSequencerStep += cyclesPerSequencerStep;
        }
    }
}

std::size_t takeGbApuSamples(GbApu& apu, std::vector<float>& out, bool flush) {
    const double now = samplePosition(apu, apu.cycle);
    // Samples within halfWidth of now can still change. At position 738.35 this takes 722, whereas
    // a flush takes 739.
    std::size_t count = BandLimitedSteps::settledBefore(now);
    if (flush) {
        // After an earlier flush the current time can lie just before the first untaken sample, so
        // the position may be negative; the maximum turns that into 0.
        count = static_cast<std::size_t>(std::max(0.0, std::ceil(now)));
    }
    if (count == 0) {
        return 0;
    }
    const std::size_t start = out.size();
    apu.steps.takeSamples(count, out);
    // The capacitor: out = in - c, then c = in - out x k; it holds while no DAC is on.
    bool anyOn = apu.anyDacOn;
    std::size_t change = 0;
    // The state at the first sample: that of the last change at or before it, else the one
    // before the first change.
    if (!apu.dacChanges.empty()) {
        // Entries alternate, so the state before the first one is its opposite.
        anyOn = !apu.dacChanges.front().anyOn;
    }
    const float k = apu.highPassFactor;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t sample = apu.firstUntakenSample + static_cast<std::int64_t>(i);
        // Several changes may fall on one sample; the last one decides.
        while (change < apu.dacChanges.size() && apu.dacChanges[change].sample <= sample) {
            anyOn = apu.dacChanges[change].anyOn;
            ++change;
        }
        for (std::size_t side = 0; side < 2; ++side) {
            float& value = out[start + 2 * i + side];
            if (!anyOn) {
                value = 0;
                continue;
            }
            const float in = value;
            value = in - apu.capacitor[side];
            apu.capacitor[side] = in - value * k;
        }
    }
    // Drops the changes just applied; later ones wait for the next call.
    apu.dacChanges.erase(apu.dacChanges.begin(),
                         apu.dacChanges.begin() + static_cast<std::ptrdiff_t>(change));
    // Moves on by as many samples as the step buffer gave up, since samplePosition measures from
    // here. The loop above still needs the old value.
    apu.firstUntakenSample += static_cast<std::int64_t>(count);
    return count;
}

void setGbApuChannelMuted(GbApu& apu, int channel, bool muted) {
    apu.channels[static_cast<std::size_t>(channel)].muted = muted;
    updateOutput(apu, channel, apu.cycle);
}

int gbChannelDigitalOutput(const GbApu& apu, int channel) {
    return digitalOutput(apu.channels[static_cast<std::size_t>(channel)], channel);
}

double gbChannelFrequency(const GbApu& apu, int channel) {
    const GbSoundChannel& c = apu.channels[static_cast<std::size_t>(channel)];
    switch (channel) {
    case 2:
        return 65536.0 / (2048 - c.frequency);
    case 3: {
        // Code 0 counts as a half, matching the divisor table: 262144 / 0.5 = 524288 Hz, which is
        // the clock over 8. For noise the result is the rate of shifts, not a pitch.
        const double divisor = c.divisorCode == 0 ? 0.5 : c.divisorCode;
        return 262144.0 / (divisor * std::pow(2.0, c.clockShift));
    }
    default:
        return 131072.0 / (2048 - c.frequency);
    }
}

} // namespace vemmo

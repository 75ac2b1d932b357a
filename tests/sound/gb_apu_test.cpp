// The sound chip against the hardware's documented numbers: pitches, duty patterns, the envelope,
// the noise register's sequences, the wave channel's levels, triggers, routing, the capacitor and
// the band limit.
#include "sound/gb_apu.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace vemmo {
namespace {

constexpr std::int64_t envelopeClock = gbClockHz / 64;

// Runs the chip for `seconds` and returns the stereo samples it settled meanwhile.
std::vector<float> render(GbApu& apu, double seconds) {
    std::vector<float> out;
    const auto cycles = static_cast<std::int64_t>(seconds * gbClockHz);
    for (std::int64_t done = 0; done < cycles; done += gbCyclesPerFrame) {
        runGbApu(apu, std::min(gbCyclesPerFrame, cycles - done));
        takeGbApuSamples(apu, out);
    }
    return out;
}

std::vector<float> side(const std::vector<float>& stereo, int which) {
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(which); i < stereo.size(); i += 2) {
        out.push_back(stereo[i]);
    }
    return out;
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

int risingZeroCrossings(const std::vector<float>& samples) {
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++count;
        }
    }
    return count;
}

// Both sides on, every channel routed to both.
void routeEverything(GbApu& apu) {
    writeGbApu(apu, NR50, 0x77);
    writeGbApu(apu, NR51, 0xFF);
}

void startPulse(GbApu& apu, int channel, int frequency, int duty, std::uint8_t envelope) {
    const std::uint8_t base = channel == 0 ? NR11 : NR21;
    writeGbApu(apu, base, static_cast<std::uint8_t>(duty << 6 | 0x3F));
    writeGbApu(apu, base + 1, envelope);
    writeGbApu(apu, base + 2, static_cast<std::uint8_t>(frequency & 0xFF));
    writeGbApu(apu, base + 3, static_cast<std::uint8_t>(0x80 | (frequency >> 8 & 7)));
}

TEST(GbApuPitch, PulseAndWaveChannelsSoundAtTheirPeriodsFrequency) {
    struct Case {
        int channel;
        int frequency;
        double hertz;
    };
    // A4 of the engine's table, x = 1750, and octave 1 C; the wave channel an octave below.
    const Case cases[] = {{0, 0x76B, 879.68},
                          {1, 1750, 439.84},
                          {1, 0x02C, 65.41},
                          {2, 1750, 219.92},
                          {2, 0x672, 164.66}};
    for (const Case& c : cases) {
        GbApu apu(48000);
        routeEverything(apu);
        if (c.channel == 2) {
            for (int i = 0; i < 16; ++i) {
                // Half high, half low: one rising crossing a cycle.
                writeGbApu(apu, static_cast<std::uint8_t>(waveRam + i), i < 8 ? 0xFF : 0x00);
            }
            writeGbApu(apu, NR30, 0x80);
            writeGbApu(apu, NR32, 0x20);
            writeGbApu(apu, NR33, static_cast<std::uint8_t>(c.frequency & 0xFF));
            writeGbApu(apu, NR34, static_cast<std::uint8_t>(0x80 | c.frequency >> 8));
        } else {
            startPulse(apu, c.channel, c.frequency, 2, 0xF0);
        }
        EXPECT_NEAR(gbChannelFrequency(apu, c.channel), c.hertz, 0.01);
        render(apu, 0.5); // the capacitor settles
        const std::vector<float> second = side(render(apu, 4.0), 0);
        EXPECT_NEAR(risingZeroCrossings(second) / 4.0, c.hertz, 0.5)
            << c.channel << " " << c.frequency << " rms " << rms(second);
    }
}

TEST(GbApuPulse, DutyPatternsStepOncePerPeriodFromThePositionKeptOverATrigger) {
    const int patterns[4][8] = {{0, 0, 0, 0, 0, 0, 0, 1},
                                {1, 0, 0, 0, 0, 0, 0, 1},
                                {1, 0, 0, 0, 0, 1, 1, 1},
                                {0, 1, 1, 1, 1, 1, 1, 0}};
    for (int duty = 0; duty < 4; ++duty) {
        GbApu apu;
        const int frequency = 2000; // (2048 - 2000) x 4 = 192 T-cycles a step
        startPulse(apu, 1, frequency, duty, 0xF0);
        // Power-up leaves the position at 0; the first step after the trigger goes to 1. Each
        // look comes one T-cycle after a step.
        runGbApu(apu, 1);
        std::vector<int> seen;
        for (int step = 1; step <= 16; ++step) {
            runGbApu(apu, 192);
            seen.push_back(gbChannelDigitalOutput(apu, 1) == 15 ? 1 : 0);
        }
        for (int step = 1; step <= 16; ++step) {
            EXPECT_EQ(seen[static_cast<std::size_t>(step - 1)], patterns[duty][step % 8])
                << duty << " " << step;
        }
        // A retrigger keeps the position.
        const int position = apu.channels[1].dutyPosition;
        writeGbApu(apu, NR24, static_cast<std::uint8_t>(0x80 | frequency >> 8));
        EXPECT_EQ(apu.channels[1].dutyPosition, position);
    }
}

TEST(GbApuEnvelope, StepsOnceEveryPeriodOfThe64HzClock) {
    GbApu apu;
    startPulse(apu, 0, 0x700, 2, 0xB7);
    EXPECT_EQ(apu.channels[0].envelope.volume, 11);
    // The first envelope clock comes with sequencer step 7; then one every 1/64 s.
    runGbApu(apu, 8 * 8192 - 1);
    std::vector<int> volumes;
    for (int clock = 1; clock <= 80; ++clock) {
        runGbApu(apu, envelopeClock);
        volumes.push_back(apu.channels[0].envelope.volume);
    }
    for (int clock = 1; clock <= 80; ++clock) {
        EXPECT_EQ(volumes[static_cast<std::size_t>(clock - 1)], std::max(0, 11 - clock / 7))
            << clock;
    }
    // 77 clocks of 1/64 s: 1.203 s from 11 to 0.
    EXPECT_EQ(volumes[75], 1);
    EXPECT_EQ(volumes[76], 0);

    // $08: the DAC is on at a constant volume of 0; rising envelopes stop at 15.
    startPulse(apu, 0, 0x700, 2, 0x08);
    EXPECT_TRUE(apu.channels[0].dacOn);
    EXPECT_TRUE(apu.channels[0].enabled);
    runGbApu(apu, 20 * envelopeClock);
    EXPECT_EQ(apu.channels[0].envelope.volume, 0);
    startPulse(apu, 0, 0x700, 2, 0xD9);
    runGbApu(apu, 20 * envelopeClock);
    EXPECT_EQ(apu.channels[0].envelope.volume, 15);
}

TEST(GbApuNoise, TheShiftRegisterRunsTheDocumentedSequencesAndPeriods) {
    GbApu apu;
    writeGbApu(apu, NR42, 0xF0);
    writeGbApu(apu, NR43, 0x08); // 7 bits, a clock every 8 T-cycles
    writeGbApu(apu, NR44, 0x80);
    EXPECT_EQ(apu.channels[3].lfsr, 0x7FFF);
    // Each look comes one T-cycle after a clock.
    runGbApu(apu, 1);
    const int states[16] = {0x3FBF, 0x1F9F, 0x0F8F, 0x0787, 0x0383, 0x0181, 0x40C0, 0x2020,
                            0x1010, 0x0808, 0x0404, 0x0202, 0x4141, 0x60E0, 0x3030, 0x1818};
    const int outputs[16] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
    for (int clock = 0; clock < 16; ++clock) {
        runGbApu(apu, 8);
        EXPECT_EQ(apu.channels[3].lfsr, states[clock]) << clock;
        EXPECT_EQ(gbChannelDigitalOutput(apu, 3) == 15, outputs[clock] == 1) << clock;
    }
    // The output's period: the shortest shift under which a long run repeats itself.
    const auto periodOf = [](std::uint8_t nr43, int longest) {
        GbApu chip;
        writeGbApu(chip, NR42, 0xF0);
        writeGbApu(chip, NR43, nr43);
        writeGbApu(chip, NR44, 0x80);
        runGbApu(chip, 1);
        std::vector<int> outputs;
        for (int clock = 0; clock < 2 * longest + 200; ++clock) {
            runGbApu(chip, 8); // shift 0, divisor code 0: one clock every 8 T-cycles
            outputs.push_back(gbChannelDigitalOutput(chip, 3));
        }
        for (int period = 1; period <= longest; ++period) {
            bool repeats = true;
            for (std::size_t i = 100; repeats && i + period < outputs.size(); ++i) {
                repeats = outputs[i] == outputs[i + static_cast<std::size_t>(period)];
            }
            if (repeats) {
                return period;
            }
        }
        return -1;
    };
    EXPECT_EQ(periodOf(0x08, 200), 127);
    EXPECT_EQ(periodOf(0x00, 33000), 32767);

    // 15 bits: fourteen clocks of silence, then on.
    GbApu wide;
    writeGbApu(wide, NR42, 0xF0);
    writeGbApu(wide, NR43, 0x00);
    writeGbApu(wide, NR44, 0x80);
    runGbApu(wide, 1);
    for (int clock = 1; clock <= 16; ++clock) {
        runGbApu(wide, 8);
        EXPECT_EQ(gbChannelDigitalOutput(wide, 3) == 15, clock >= 15) << clock;
    }
    EXPECT_EQ(wide.channels[3].lfsr, 0x2000);
}

TEST(GbApuNoise, ClockRatesFollowTheShiftAndDivisor) {
    struct Case {
        std::uint8_t nr43;
        int clocksPerSecond; // 4194304 / (divisor << shift)
    };
    for (const Case c : {Case{0x6B, 1365}, Case{0x10, 262144}, Case{0x27, 9362}}) {
        GbApu apu;
        writeGbApu(apu, NR42, 0xF0);
        writeGbApu(apu, NR43, c.nr43);
        writeGbApu(apu, NR44, 0x80);
        int clocks = 0;
        int last = apu.channels[3].lfsr;
        const int stride = c.nr43 == 0x10 ? 1 : 16;
        for (std::int64_t t = 0; t < gbClockHz; t += stride) {
            runGbApu(apu, stride);
            if (apu.channels[3].lfsr != last) {
                ++clocks;
                last = apu.channels[3].lfsr;
            }
        }
        EXPECT_NEAR(clocks, c.clocksPerSecond, 1) << static_cast<int>(c.nr43);
    }
    // Shifts 14 and 15 give no clocks at all.
    GbApu still;
    writeGbApu(still, NR42, 0xF0);
    writeGbApu(still, NR43, 0xE0);
    writeGbApu(still, NR44, 0x80);
    runGbApu(still, gbClockHz / 10);
    EXPECT_EQ(still.channels[3].lfsr, 0x7FFF);
}

TEST(GbApuWave, OutputLevelsShiftTheSampleAndATriggerKeepsTheBuffer) {
    const std::uint8_t ram[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x33, 0x22, 0x11,
                                  0xFF, 0xEE, 0xCC, 0xAA, 0x88, 0xAA, 0xCC, 0xEE};
    for (const auto& [nr32, shift] : {std::pair{0x20, 0}, {0x40, 1}, {0x60, 2}, {0x00, 4}}) {
        GbApu apu;
        for (int i = 0; i < 16; ++i) {
            writeGbApu(apu, static_cast<std::uint8_t>(waveRam + i), ram[i]);
        }
        writeGbApu(apu, NR30, 0x80);
        writeGbApu(apu, NR32, static_cast<std::uint8_t>(nr32));
        writeGbApu(apu, NR33, 0x00);
        writeGbApu(apu, NR34, 0x87); // x = $700: (2048 - 1792) x 2 = 512 T-cycles a sample
        // The buffer holds its power-up 0 until the first fetch, which reads position 1.
        EXPECT_EQ(gbChannelDigitalOutput(apu, 2), 0);
        runGbApu(apu, 1);
        for (int position = 1; position < 40; ++position) {
            runGbApu(apu, 512);
            const std::uint8_t byte = ram[(position % 32) / 2];
            const int sample = position % 2 == 0 ? byte >> 4 : byte & 15;
            EXPECT_EQ(gbChannelDigitalOutput(apu, 2), shift == 4 ? 0 : sample >> shift)
                << nr32 << " " << position;
        }
        // Retriggered: position 0, and the sample last fetched plays until the next fetch.
        const int held = gbChannelDigitalOutput(apu, 2);
        writeGbApu(apu, NR34, 0x87);
        EXPECT_EQ(apu.channels[2].wavePosition, 0);
        EXPECT_EQ(gbChannelDigitalOutput(apu, 2), held);
    }
}

TEST(GbApuTrigger, ADacThatIsOffKeepsTheChannelOffAndLengthEndsIt) {
    GbApu apu;
    // NRx2 & $F8 = 0: the DAC is off and a trigger does not start the channel.
    startPulse(apu, 0, 0x700, 2, 0x07);
    EXPECT_EQ(readGbApu(apu, NR52) & 0x0F, 0);
    startPulse(apu, 0, 0x700, 2, 0xF0);
    EXPECT_EQ(readGbApu(apu, NR52) & 0x0F, 1);
    // Turning the DAC off stops it at once.
    writeGbApu(apu, NR12, 0x00);
    EXPECT_EQ(readGbApu(apu, NR52) & 0x0F, 0);

    // The engine's length of 1 (64 - 63) with length enabled: gone at the next length clock.
    GbApu timed;
    writeGbApu(timed, NR21, 0xBF);
    writeGbApu(timed, NR22, 0xF0);
    writeGbApu(timed, NR23, 0x00);
    writeGbApu(timed, NR24, 0xC7);
    EXPECT_EQ(readGbApu(timed, NR52) & 0x02, 2);
    runGbApu(timed, 8192);
    EXPECT_EQ(readGbApu(timed, NR52) & 0x02, 0);
    // Without length enabled it plays on.
    writeGbApu(timed, NR21, 0xBF);
    writeGbApu(timed, NR24, 0x87);
    runGbApu(timed, gbClockHz);
    EXPECT_EQ(readGbApu(timed, NR52) & 0x02, 2);
}

TEST(GbApuSweep, RaisesTheFrequencyUntilItOverflows) {
    GbApu apu;
    writeGbApu(apu, NR10, 0x11); // period 1, up, shift 1
    startPulse(apu, 0, 0x100, 2, 0xF0);
    // Sweep clocks come with sequencer steps 2 and 6: at 3 and 7 x 8192 T-cycles, then every 1/128
    // s.
    std::vector<int> seen;
    runGbApu(apu, 3 * 8192);
    for (int i = 0; i < 4; ++i) {
        seen.push_back(apu.channels[0].enabled ? apu.channels[0].frequency : -1);
        runGbApu(apu, 4 * 8192);
    }
    EXPECT_EQ(seen, (std::vector<int>{0x180, 0x240, 0x360, 0x510}));
    runGbApu(apu, 4 * 8192);
    // $510 + $288 passes 2047.
    EXPECT_FALSE(apu.channels[0].enabled);
}

TEST(GbApuMix, RoutingAndMasterVolumeChooseTheSidesAndTheirLoudness) {
    struct Case {
        std::uint8_t nr50;
        std::uint8_t nr51;
        double left;
        double right;
    };
    // Channel 2 alone; a square of full volume swings +-1 of its 15 x 8 units.
    const double full = 15.0 * 8 / 480;
    const Case cases[] = {
        {0x77, 0x20, full, 0},        {0x77, 0x02, 0, full},        {0x77, 0x22, full, full},
        {0x37, 0x22, full / 2, full}, {0x70, 0x22, full, full / 8}, {0x77, 0xDD, 0, 0},
    };
    for (const Case& c : cases) {
        GbApu apu;
        writeGbApu(apu, NR50, c.nr50);
        writeGbApu(apu, NR51, c.nr51);
        startPulse(apu, 1, 1750, 2, 0xF0);
        render(apu, 0.3);
        const std::vector<float> stereo = render(apu, 1.0);
        EXPECT_NEAR(rms(side(stereo, 0)), c.left, 0.01) << static_cast<int>(c.nr51);
        EXPECT_NEAR(rms(side(stereo, 1)), c.right, 0.01) << static_cast<int>(c.nr51);
    }
    // A muted channel adds nothing, and unmuted it comes back.
    GbApu apu;
    routeEverything(apu);
    startPulse(apu, 1, 1750, 2, 0xF0);
    setGbApuChannelMuted(apu, 1, true);
    render(apu, 0.3);
    EXPECT_LT(rms(side(render(apu, 0.5), 0)), 0.001);
    setGbApuChannelMuted(apu, 1, false);
    render(apu, 0.3);
    EXPECT_NEAR(rms(side(render(apu, 0.5), 0)), full, 0.01);
}

TEST(GbApuOutput, TheCapacitorTakesTheLevelOfAQuietDacAwayAndHoldsWithNoDacOn) {
    GbApu apu;
    routeEverything(apu);
    // DAC on at volume 0 sits at the +1 level of digital 0: a step the capacitor then removes.
    startPulse(apu, 0, 0x700, 2, 0x08);
    const std::vector<float> left = side(render(apu, 0.1), 0);
    ASSERT_GT(left.size(), 4000u);
    EXPECT_NEAR(left[20], 15.0 * 8 / 480, 0.02);
    EXPECT_LT(std::abs(left[4000]), 0.01);
    // Power off: every DAC off, silence.
    writeGbApu(apu, NR52, 0x00);
    EXPECT_EQ(readGbApu(apu, NR52), 0x70);
    const std::vector<float> off = render(apu, 0.05);
    for (std::size_t i = 100; i < off.size(); ++i) {
        EXPECT_EQ(off[i], 0.0f) << i;
    }
    // Writes while off are ignored, except NR52 and wave RAM.
    writeGbApu(apu, NR50, 0x77);
    EXPECT_EQ(readGbApu(apu, NR50), 0x00);
    writeGbApu(apu, waveRam, 0x5A);
    EXPECT_EQ(readGbApu(apu, waveRam), 0x5A);
}

TEST(GbApuRegisters, ReadsSetTheBitsThatCannotBeRead) {
    GbApu apu;
    writeGbApu(apu, NR11, 0x80);
    writeGbApu(apu, NR13, 0x12);
    writeGbApu(apu, NR14, 0x05);
    writeGbApu(apu, NR32, 0x20);
    EXPECT_EQ(readGbApu(apu, NR10), 0x80);
    EXPECT_EQ(readGbApu(apu, NR11), 0xBF);
    EXPECT_EQ(readGbApu(apu, NR13), 0xFF);
    EXPECT_EQ(readGbApu(apu, NR14), 0xBF);
    EXPECT_EQ(readGbApu(apu, NR32), 0xBF);
    EXPECT_EQ(readGbApu(apu, 0x15), 0xFF);
    EXPECT_EQ(readGbApu(apu, NR52), 0xF0);
}

// Power in a band of FFT bins around each harmonic below the Nyquist frequency, against all of it.
double aliasShare(const std::vector<float>& samples, int rate, double fundamental) {
    std::size_t n = 1;
    while (n * 2 <= samples.size()) {
        n *= 2;
    }
    std::vector<std::complex<double>> bins(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Blackman-Harris: its leakage lies below what is measured.
        const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double window =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        bins[i] = samples[i] * window;
    }
    // Iterative radix-2 FFT.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(bins[i], bins[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / length);
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const auto even = bins[i + k];
                const auto odd = bins[i + k + length / 2] * w;
                bins[i + k] = even + odd;
                bins[i + k + length / 2] = even - odd;
                w *= turn;
            }
        }
    }
    const double binHertz = static_cast<double>(rate) / n;
    double total = 0;
    double harmonic = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double power = std::norm(bins[k]);
        total += power;
        const double f = k * binHertz;
        const double nearest = std::round(f / fundamental) * fundamental;
        if (nearest > 0 && std::abs(f - nearest) <= 6 * binHertz) {
            harmonic += power;
        }
    }
    return (total - harmonic) / total;
}

TEST(GbApuBandLimit, AHighSquareNoteFoldsFarLessThanAPointSampledOne) {
    constexpr int rate = 44100;
    const int frequency = 2000; // 131072 / 48 = 2730.67 Hz: harmonics far past 22 kHz
    const double fundamental = 131072.0 / (2048 - frequency);
    GbApu apu(rate);
    routeEverything(apu);
    startPulse(apu, 1, frequency, 2, 0xF0);
    render(apu, 0.2);
    const std::vector<float> chip = side(render(apu, 1.0), 0);

    // The same tone point-sampled: the channel's level at each sample's instant.
    std::vector<float> naive(chip.size());
    for (std::size_t i = 0; i < naive.size(); ++i) {
        const double phase = std::fmod(i * fundamental / rate, 1.0);
        naive[i] = phase < 0.5 ? 0.25f : -0.25f;
    }
    const double chipShare = aliasShare(chip, rate, fundamental);
    const double naiveShare = aliasShare(naive, rate, fundamental);
    const double chipDb = 10 * std::log10(chipShare);
    const double naiveDb = 10 * std::log10(naiveShare);
    std::printf("alias power: chip %.1f dB, point-sampled %.1f dB\n", chipDb, naiveDb);
    EXPECT_LT(chipDb, -70) << "alias power of the chip's render, dB";
    EXPECT_LT(chipDb, naiveDb - 50);
}

TEST(GbApuTiming, AVideoFrameIs8Point572SequencerStepsAnd59Point7275FramesASecond) {
    EXPECT_NEAR(static_cast<double>(gbClockHz) / gbCyclesPerFrame, 59.7275, 0.0001);
    EXPECT_NEAR(static_cast<double>(gbCyclesPerFrame) / 8192, 8.572, 0.001);
    // Any rate: the samples a second of sound settles.
    for (int rate : {44100, 48000, 32000}) {
        GbApu apu(rate);
        const std::vector<float> out = render(apu, 1.0);
        EXPECT_NEAR(static_cast<double>(out.size()) / 2, rate, BandLimitedSteps::halfWidth + 1);
    }
}

} // namespace
} // namespace vemmo

// The loudness helpers: RMS and peak, the gain that matches one level to another, and the
// look-ahead limiter that holds a gained signal under its ceiling.
#include "midi/loudness.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace vemmo {
namespace {

constexpr int rate = 44100;

// A stereo sine of `seconds` at `amplitude` on the left and half of it on the right.
std::vector<float> sine(double seconds, double amplitude, double hertz = 440.0) {
    std::vector<float> frames;
    const auto count = static_cast<int>(seconds * rate);
    for (int i = 0; i < count; ++i) {
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * hertz * i / rate);
        frames.push_back(static_cast<float>(value));
        frames.push_back(static_cast<float>(value / 2.0));
    }
    return frames;
}

std::vector<float> limited(PeakLimiter& limiter, const std::vector<float>& in) {
    std::vector<float> out;
    // In uneven blocks, as a render hands them over.
    std::size_t at = 0;
    for (std::size_t block = 2; at < in.size(); block = block * 3 + 2) {
        const std::size_t size = std::min(block, in.size() - at);
        limitFrames(limiter, std::span<const float>(in).subspan(at, size), out);
        at += size;
    }
    finishLimiting(limiter, out);
    return out;
}

// What a limited sample may exceed the ceiling by: the rounding to single precision.
constexpr double rounding = 1e-6;

double peakOf(const std::vector<float>& samples) {
    double peak = 0.0;
    for (const float sample : samples) {
        peak = std::max(peak, static_cast<double>(std::fabs(sample)));
    }
    return peak;
}

TEST(LevelMeter, MeasuresRmsAndPeakOfBothChannels) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool clamped;
        double rms;
        double peak;
    };
    const std::vector<float> square = {0.5F, -0.5F, 0.5F, -0.5F};
    const std::vector<float> uneven = {1.0F, 0.0F, 0.0F, 0.0F};
    const std::vector<float> over = {2.0F, -2.0F};
    const Case cases[] = {
        {"silence", {0.0F, 0.0F}, false, 0.0, 0.0},
        {"a square wave", square, false, 0.5, 0.5},
        {"one loud sample in four", uneven, false, 0.5, 1.0},
        {"past full scale", over, false, 2.0, 2.0},
        {"past full scale, as a 16-bit file holds it", over, true, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        LevelMeter meter;
        measureLevel(meter, c.samples, c.clamped);
        EXPECT_NEAR(rmsOf(meter), c.rms, 1e-9) << c.name;
        EXPECT_NEAR(meter.peak, c.peak, 1e-9) << c.name;
        EXPECT_EQ(meter.samples, static_cast<std::int64_t>(c.samples.size())) << c.name;
    }
    // Measured in parts, the same as whole.
    const std::vector<float> wave = sine(0.1, 0.8);
    LevelMeter whole;
    measureLevel(whole, wave);
    LevelMeter parts;
    measureLevel(parts, std::span<const float>(wave).first(1001));
    measureLevel(parts, std::span<const float>(wave).subspan(1001));
    EXPECT_DOUBLE_EQ(rmsOf(parts), rmsOf(whole));
    // A sine's RMS is its amplitude over the root of two; the right channel has half of it.
    EXPECT_NEAR(rmsOf(whole), 0.8 * std::sqrt((1.0 + 0.25) / 4.0), 1e-3);
    EXPECT_EQ(rmsOf(LevelMeter{}), 0.0);
}

TEST(LevelGain, BringsOneRmsToTheOtherWithinItsBounds) {
    struct Case {
        double rms;
        double target;
        double decibels;
    };
    const Case cases[] = {
        {0.1, 0.1, 0.0},   {0.05, 0.1, 6.02},
        {0.2, 0.1, -6.02}, {0.001, 0.5, 30.0}, // raised no more than the most
        {0.0, 0.1, 0.0},                       // a silent render has no level to change
        {0.1, 0.0, 0.0},                       // nor does a silent reference give one
        {0.1, 1e-5, 0.0},                      // below 16 bits' smallest step is silence too
        {1e-5, 0.1, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(decibelsOf(levelGain(c.rms, c.target)), c.decibels, 0.01)
            << c.rms << " to " << c.target;
    }
    EXPECT_NEAR(decibelsOf(0.5), -6.02, 0.01);
    EXPECT_NEAR(amplitudeOf(-6.0206), 0.5, 1e-4);
    EXPECT_EQ(decibelsOf(0.0), -200.0);
}

TEST(LimitedGain, TrialsClimbFromThePlainGainAndStopAtTheMost) {
    const std::vector<double> trials = limitedGainTrials(amplitudeOf(-3.0));
    ASSERT_GE(trials.size(), 4u);
    EXPECT_NEAR(decibelsOf(trials.front()), -3.0, 1e-9);
    EXPECT_NEAR(decibelsOf(trials.back()), 9.0, 1e-9);
    EXPECT_TRUE(std::is_sorted(trials.begin(), trials.end()));
    const std::vector<double> high = limitedGainTrials(amplitudeOf(levelMostGainDecibels - 2.5));
    ASSERT_FALSE(high.empty());
    EXPECT_LE(decibelsOf(high.back()), levelMostGainDecibels + 1e-9);
    EXPECT_LT(high.size(), trials.size());
}

TEST(LimitedGain, TheGainForATargetIsReadOffBetweenTheTrials) {
    // Three trials at 0, 6 and 12 dB that gave -20, -16 and -14 dBFS.
    const std::vector<double> gains = {1.0, amplitudeOf(6.0), amplitudeOf(12.0)};
    const std::vector<double> levels = {amplitudeOf(-20.0), amplitudeOf(-16.0), amplitudeOf(-14.0)};
    struct Case {
        double target;
        double gain;
    };
    const Case cases[] = {
        {-20.0, 0.0},  {-18.0, 3.0}, {-16.0, 6.0},
        {-15.0, 9.0},  {-22.0, 0.0}, // below the first: the first
        {-10.0, 12.0},               // beyond the last: the last, the most limiting allows
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(decibelsOf(gainForRms(gains, levels, amplitudeOf(c.target))), c.gain, 1e-6)
            << c.target;
    }
    EXPECT_EQ(gainForRms({}, {}, 0.1), 1.0);

    // Where the loudness levels off, the gain stops before the limiter takes all of each step:
    // from 3 to 4 dB the render grows by a tenth of a decibel.
    const std::vector<double> flat = {1.0, amplitudeOf(1.0), amplitudeOf(2.0), amplitudeOf(3.0),
                                      amplitudeOf(4.0)};
    const std::vector<double> levelling = {amplitudeOf(-14.0), amplitudeOf(-13.4),
                                           amplitudeOf(-13.0), amplitudeOf(-12.7),
                                           amplitudeOf(-12.6)};
    EXPECT_NEAR(decibelsOf(gainForRms(flat, levelling, amplitudeOf(-12.0))), 3.0, 1e-6);
    EXPECT_NEAR(decibelsOf(gainForRms(flat, levelling, amplitudeOf(-13.2))), 1.5, 1e-6);
}

TEST(PeakLimiter, UnderTheCeilingItOnlyScalesAndDelays) {
    const std::vector<float> in = sine(0.2, 0.4);
    PeakLimiter limiter = makePeakLimiter(2.0, amplitudeOf(levelCeilingDecibels), rate);
    const std::vector<float> out = limited(limiter, in);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_FLOAT_EQ(out[i], in[i] * 2.0F) << "sample " << i;
    }
}

TEST(PeakLimiter, HoldsPeaksAtTheCeilingAndLeavesTheRestAlone) {
    const double ceiling = amplitudeOf(levelCeilingDecibels);
    struct Case {
        const char* name;
        double gain;
        double burstAmplitude;
    };
    const Case cases[] = {
        {"a burst just over", 1.0, 1.1},
        {"a burst far over after a gain", 4.0, 0.9},
        {"a quiet burst raised by 30 dB", amplitudeOf(30.0), 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quiet, a tenth of a second of the burst, then quiet again for a second.
        std::vector<float> in = sine(0.5, 0.2 / c.gain);
        const std::vector<float> burst = sine(0.1, c.burstAmplitude, 110.0);
        const std::size_t burstStart = in.size();
        in.insert(in.end(), burst.begin(), burst.end());
        const std::size_t burstEnd = in.size();
        const std::vector<float> after = sine(1.0, 0.2 / c.gain);
        in.insert(in.end(), after.begin(), after.end());

        PeakLimiter limiter = makePeakLimiter(c.gain, ceiling, rate);
        const std::vector<float> out = limited(limiter, in);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_LE(peakOf(out), ceiling * (1.0 + rounding));
        // The burst's loudest sample comes out at the ceiling, not far below it.
        EXPECT_GT(peakOf(std::vector<float>(out.begin() + static_cast<long>(burstStart),
                                            out.begin() + static_cast<long>(burstEnd))),
                  ceiling * 0.99);
        // Far before the burst (more than the look-ahead) and long after it (past the release)
        // the sound is only scaled.
        for (std::size_t i = 0; i + 2 * 441 < burstStart; ++i) {
            ASSERT_NEAR(out[i], in[i] * c.gain, 1e-5) << "before, sample " << i;
        }
        const std::size_t released = burstEnd + static_cast<std::size_t>(0.6 * rate) * 2;
        for (std::size_t i = released; i < in.size(); ++i) {
            ASSERT_NEAR(out[i], in[i] * c.gain, 0.01 * std::fabs(in[i] * c.gain) + 1e-5)
                << "after, sample " << i;
        }
        // Inside the burst the gain holds steady from one of the wave's peaks to the next
        // instead of rising between them, which would distort it.
        if (c.burstAmplitude * c.gain > ceiling) {
            double least = 1.0;
            double most = 0.0;
            for (std::size_t i = burstStart + rate / 50 * 2; i < burstEnd; i += 2) {
                if (std::fabs(in[i]) > c.burstAmplitude / 4.0) {
                    const double applied = out[i] / (in[i] * c.gain);
                    least = std::min(least, applied);
                    most = std::max(most, applied);
                }
            }
            EXPECT_LT(most / least, 1.05) << "from " << least << " to " << most;
        }
        // The stereo image stays: the right channel is half the left throughout.
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
            ASSERT_NEAR(out[i + 1], out[i] / 2.0F, 1e-5) << "frame " << i / 2;
        }
    }
}

TEST(PeakLimiter, NoiseOfEveryLevelNeverPassesTheCeiling) {
    std::mt19937 random(27);
    std::uniform_real_distribution<float> level(0.0F, 1.0F);
    std::normal_distribution<float> noise(0.0F, 1.0F);
    std::vector<float> in;
    for (int part = 0; part < 40; ++part) {
        const float amplitude = level(random) * level(random) * 3.0F;
        const int frames = 1 + static_cast<int>(level(random) * 4000.0F);
        for (int i = 0; i < frames * 2; ++i) {
            in.push_back(amplitude * noise(random));
        }
    }
    const double ceiling = amplitudeOf(levelCeilingDecibels);
    PeakLimiter limiter = makePeakLimiter(3.0, ceiling, rate);
    const std::vector<float> out = limited(limiter, in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_LE(peakOf(out), ceiling * (1.0 + rounding));
    EXPECT_GT(peakOf(out), ceiling * 0.99);
}

TEST(PeakLimiter, AnInputShorterThanTheLookAheadComesOutWhole) {
    const std::vector<float> in = {0.1F, 0.2F, 2.0F, -2.0F, 0.1F, 0.0F};
    PeakLimiter limiter = makePeakLimiter(1.0, 0.5, rate);
    const std::vector<float> out = limited(limiter, in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_LE(peakOf(out), 0.5 * (1.0 + rounding));
    EXPECT_GT(peakOf(out), 0.0);

    PeakLimiter empty = makePeakLimiter(1.0, 0.5, rate);
    EXPECT_TRUE(limited(empty, {}).empty());
}

} // namespace
} // namespace vemmo

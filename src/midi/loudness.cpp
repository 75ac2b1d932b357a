// RMS, peak and the look-ahead limiter of rendered sound. The limiter's gain for a frame is the
// mean, over the look-ahead, of the least gain any frame of the look-ahead needs: so the gain has
// come down to what a peak needs by the time the peak leaves the delay, and never clips it.
#include "midi/loudness.h"

#include <algorithm>
#include <cmath>

namespace vemmo {

namespace {

constexpr double silentDecibels = -200.0;
constexpr double lookAheadSeconds = 0.005;
constexpr double releaseSeconds = 0.1;

// Runs one frame through the limiter; the frame that leaves the delay goes to `out` once the
// delay is full.
void limitFrame(PeakLimiter& limiter, float left, float right, std::vector<float>& out) {
    const std::int64_t frame = limiter.framesIn++;
    const auto slot = static_cast<std::size_t>(frame % limiter.lookAhead);

    const double loudest = std::max(std::fabs(left), std::fabs(right)) * limiter.gain;
    const double needed = loudest > limiter.ceiling ? limiter.ceiling / loudest : 1.0;
    auto& window = limiter.needed;
    while (!window.empty() && window.back().second >= needed) {
        window.pop_back();
    }
    window.emplace_back(frame, needed);
    while (window.front().first <= frame - limiter.lookAhead) {
        window.pop_front();
    }
    const double least = window.front().second;
    // Down at once to what the look-ahead needs, back up gradually.
    limiter.released = least < limiter.released
                           ? least
                           : limiter.released + (least - limiter.released) * limiter.releaseShare;
    limiter.releasedSum += limiter.released - limiter.releasedRing[slot];
    limiter.releasedRing[slot] = limiter.released;

    // The ring's oldest frame is the one that leaves; this frame takes its place.
    const auto oldest = static_cast<std::size_t>((frame + 1) % limiter.lookAhead);
    float& delayedLeft = limiter.delayed[slot * 2];
    float& delayedRight = limiter.delayed[slot * 2 + 1];
    delayedLeft = left;
    delayedRight = right;
    if (frame < limiter.lookAhead - 1) {
        return;
    }
    const double mean = std::clamp(limiter.releasedSum / limiter.lookAhead, 0.0, 1.0);
    for (int channel = 0; channel < 2; ++channel) {
        const double sample = limiter.delayed[oldest * 2 + static_cast<std::size_t>(channel)];
        out.push_back(static_cast<float>(sample * limiter.gain * mean));
    }
}

} // namespace

void measureLevel(LevelMeter& meter, std::span<const float> samples, bool clamped) {
    for (const float sample : samples) {
        const double value = clamped ? std::clamp(static_cast<double>(sample), -1.0, 1.0) : sample;
        meter.sumOfSquares += value * value;
        meter.peak = std::max(meter.peak, std::fabs(value));
    }
    meter.samples += static_cast<std::int64_t>(samples.size());
}

double rmsOf(const LevelMeter& meter) {
    return meter.samples == 0 ? 0.0
                              : std::sqrt(meter.sumOfSquares / static_cast<double>(meter.samples));
}

double decibelsOf(double amplitude) {
    return amplitude > 0.0 ? std::max(silentDecibels, 20.0 * std::log10(amplitude))
                           : silentDecibels;
}

double amplitudeOf(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

double levelGain(double rms, double targetRms) {
    if (decibelsOf(rms) < levelSilenceDecibels || decibelsOf(targetRms) < levelSilenceDecibels) {
        return 1.0;
    }
    return std::min(targetRms / rms, amplitudeOf(levelMostGainDecibels));
}

std::vector<double> limitedGainTrials(double gain) {
    std::vector<double> gains;
    for (const double step : {0.0, 1.0, 2.0, 3.0, 4.5, 6.0, 9.0, 12.0}) {
        const double decibels = decibelsOf(gain) + step;
        if (decibels > levelMostGainDecibels) {
            break;
        }
        gains.push_back(amplitudeOf(decibels));
    }
    return gains;
}

double gainForRms(std::span<const double> gains, std::span<const double> levels, double target) {
    if (gains.empty() || levels.size() != gains.size()) {
        return 1.0;
    }
    if (target <= levels.front()) {
        return gains.front();
    }
    for (std::size_t i = 1; i < gains.size(); ++i) {
        const double low = decibelsOf(levels[i - 1]);
        const double high = decibelsOf(levels[i]);
        const double step = decibelsOf(gains[i]) - decibelsOf(gains[i - 1]);
        if (target <= levels[i]) {
            const double share = high > low ? (decibelsOf(target) - low) / (high - low) : 0.0;
            return amplitudeOf(decibelsOf(gains[i - 1]) + share * step);
        }
        if (high - low < levelLeastReturn * step) {
            return gains[i - 1];
        }
    }
    return gains.back();
}

PeakLimiter makePeakLimiter(double gain, double ceiling, int sampleRate) {
    PeakLimiter limiter;
    limiter.gain = gain;
    limiter.ceiling = ceiling;
    limiter.lookAhead = std::max(1, static_cast<int>(std::lround(lookAheadSeconds * sampleRate)));
    limiter.releaseShare = 1.0 - std::exp(-1.0 / (releaseSeconds * sampleRate));
    limiter.delayed.assign(static_cast<std::size_t>(limiter.lookAhead) * 2, 0.0F);
    limiter.releasedRing.assign(static_cast<std::size_t>(limiter.lookAhead), 1.0);
    limiter.releasedSum = limiter.lookAhead;
    return limiter;
}

void limitFrames(PeakLimiter& limiter, std::span<const float> in, std::vector<float>& out) {
    for (std::size_t at = 0; at + 1 < in.size(); at += 2) {
        limitFrame(limiter, in[at], in[at + 1], out);
    }
}

void finishLimiting(PeakLimiter& limiter, std::vector<float>& out) {
    if (limiter.framesIn == 0) {
        return;
    }
    for (int frame = 0; frame < limiter.lookAhead - 1; ++frame) {
        limitFrame(limiter, 0.0F, 0.0F, out);
    }
}

} // namespace vemmo

#include "sound/band_limited_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemmo {

namespace {

constexpr int halfWidth = BandLimitedSteps::halfWidth;
constexpr int phases = BandLimitedSteps::phases;
constexpr int taps = BandLimitedSteps::taps;
// Cut off a little below the Nyquist frequency: what the window lets through above it folds.
constexpr double cutoff = 0.45;

using Kernel = std::array<std::array<float, taps>, phases>;

// The band-limited step S(x) (0 far before the change, 1 far after it) sampled every 1/phases of a
// sample from x = -halfWidth - 1 to x = halfWidth + 1, by integrating a Blackman-windowed sinc.
std::vector<double> integratedStep() {
    const int points = (2 * halfWidth + 2) * phases + 1;
    constexpr int substeps = 16;
    const double dx = 1.0 / (phases * substeps);
    const auto impulse = [](double t) {
        if (t <= -halfWidth || t >= halfWidth) {
            return 0.0;
        }
        const double pi = std::numbers::pi;
        const double window =
            0.42 + 0.5 * std::cos(pi * t / halfWidth) + 0.08 * std::cos(2 * pi * t / halfWidth);
        const double x = 2 * cutoff * t;
        const double sinc = x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
        return 2 * cutoff * sinc * window;
    };
    std::vector<double> step(static_cast<std::size_t>(points), 0.0);
    double sum = 0;
    double x = -halfWidth - 1.0;
    for (int j = 1; j < points; ++j) {
        for (int k = 0; k < substeps; ++k) {
            sum += (impulse(x) + impulse(x + dx)) * dx / 2;
            x += dx;
        }
        step[static_cast<std::size_t>(j)] = sum;
    }
    for (double& value : step) {
        value /= sum;
    }
    return step;
}

// kernel[p][i]: how much a unit change at fraction p / phases past a sample moves the difference
// of the i-th sample from halfWidth before it. Each row sums to 1, so levels never drift.
Kernel makeKernel() {
    const std::vector<double> step = integratedStep();
    const auto at = [&](int index) { return step[static_cast<std::size_t>(index)]; };
    Kernel kernel{};
    for (int p = 0; p < phases; ++p) {
        // S(i - halfWidth - p / phases) lies at index (i + 1) * phases - p of the table.
        double total = 0;
        for (int i = 0; i < taps; ++i) {
            const int lowIndex = i * phases - p;
            const double value = at((i + 1) * phases - p) - (lowIndex >= 0 ? at(lowIndex) : 0.0);
            kernel[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)] =
                static_cast<float>(value);
            total += value;
        }
        // The last tap takes what rounding left, so a row sums to exactly 1.
        kernel[static_cast<std::size_t>(p)][taps - 1] += static_cast<float>(1.0 - total);
    }
    return kernel;
}

const Kernel& stepKernel() {
    static const Kernel kernel = makeKernel();
    return kernel;
}

} // namespace

BandLimitedSteps::BandLimitedSteps(int channels)
    : differences_(static_cast<std::size_t>(channels)),
      levels_(static_cast<std::size_t>(channels), 0.0f) {}

void BandLimitedSteps::addStep(int channel, double position, float delta) {
    if (delta == 0) {
        return;
    }
    const double whole = std::floor(position);
    auto sample = static_cast<std::int64_t>(whole);
    int phase = static_cast<int>(std::lround((position - whole) * phases));
    if (phase == phases) {
        phase = 0;
        ++sample;
    }
    // The first sample the change touches lies halfWidth before it; a caller never steps back
    // that far into samples already taken.
    const std::int64_t first = std::max<std::int64_t>(sample - halfWidth, 0);
    const std::int64_t skipped = first - (sample - halfWidth);
    std::vector<float>& buffer = differences_[static_cast<std::size_t>(channel)];
    const auto end = static_cast<std::size_t>(sample - halfWidth + taps);
    if (buffer.size() < end) {
        buffer.resize(end, 0.0f);
    }
    const auto& row = stepKernel()[static_cast<std::size_t>(phase)];
    float carried = 0;
    for (std::int64_t i = 0; i < skipped && i < taps; ++i) {
        carried += row[static_cast<std::size_t>(i)];
    }
    for (std::int64_t i = skipped; i < taps; ++i) {
        float weight = row[static_cast<std::size_t>(i)];
        if (i == skipped) {
            weight += carried;
        }
        buffer[static_cast<std::size_t>(sample - halfWidth + i)] += delta * weight;
    }
}

std::size_t BandLimitedSteps::settledBefore(double position) {
    const double settled = std::floor(position) - halfWidth;
    return settled > 0 ? static_cast<std::size_t>(settled) : 0;
}

void BandLimitedSteps::takeSamples(std::size_t count, std::vector<float>& out) {
    const std::size_t channelCount = differences_.size();
    const std::size_t start = out.size();
    out.resize(start + count * channelCount, 0.0f);
    for (std::size_t c = 0; c < channelCount; ++c) {
        std::vector<float>& buffer = differences_[c];
        if (buffer.size() < count) {
            buffer.resize(count, 0.0f);
        }
        float level = levels_[c];
        for (std::size_t i = 0; i < count; ++i) {
            level += buffer[i];
            out[start + i * channelCount + c] = level;
        }
        levels_[c] = level;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    }
}

} // namespace vemmo

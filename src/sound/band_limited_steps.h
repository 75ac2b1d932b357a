// Level changes at exact times become band-limited PCM: each change adds a windowed-sinc step to a
// buffer of differences whose running sum is the output, so a square wave far above the output
// rate's Nyquist frequency does not fold back into the audible band.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemmo {

class BandLimitedSteps {
public:
    // Half the width of a step, in output samples: a change reaches this many samples either side.
    static constexpr int halfWidth = 16;
    static constexpr int phases = 1024;
    static constexpr int taps = 2 * halfWidth + 2;

    explicit BandLimitedSteps(int channels);

    int channels() const { return static_cast<int>(differences_.size()); }

    // Adds a change of `delta` at `position`, in output samples from the first sample not yet
    // taken (0 or more).
    void addStep(int channel, double position, float delta);

    // How many samples from the start no step at `position` or later can change any more.
    static std::size_t settledBefore(double position);

    // Removes the first `count` samples and appends them, channel by channel interleaved, to `out`.
    void takeSamples(std::size_t count, std::vector<float>& out);

private:
    // differences_[c][i]: the change of channel c's output at sample i.
    std::vector<std::vector<float>> differences_;
    std::vector<float> levels_;
};

} // namespace vemmo

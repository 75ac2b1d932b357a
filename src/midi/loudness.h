// The loudness of rendered sound: the RMS and peak of interleaved stereo frames, the gain that
// brings one render to the loudness of another, and a look-ahead limiter that keeps the gained
// sound under a ceiling instead of letting it clip.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

namespace vemmo {

// Where the limiter holds the peaks: a little under full scale, so that the rounding to 16 bits
// and a player's own resampling do not clip either.
inline constexpr double levelCeilingDecibels = -0.3;
// The most a render is raised: a render far quieter than its reference is mostly silence, and
// raising it further would only bring up its noise.
inline constexpr double levelMostGainDecibels = 30.0;

// Quieter than the smallest step of 16 bits: silence, with no level to match.
inline constexpr double levelSilenceDecibels = -90.0;

// The sums of a stream of samples, both channels alike.
struct LevelMeter {
    double sumOfSquares = 0.0;
    std::int64_t samples = 0;
    double peak = 0.0;
};

// Adds `samples` to the meter; with `clamped` each is first held within full scale, as a 16-bit
// file holds it.
void measureLevel(LevelMeter& meter, std::span<const float> samples, bool clamped = false);
double rmsOf(const LevelMeter& meter);

// 20 log10 of an amplitude, and back; silence is -200 dB.
double decibelsOf(double amplitude);
double amplitudeOf(double decibels);

// The gain that brings a render of RMS `rms` to `targetRms`, at most levelMostGainDecibels up; 1
// when either is silence, since there is then nothing to match.
double levelGain(double rms, double targetRms);

// The gains a render that needs limiting is tried at: `gain` and steps of up to 12 dB above it
// (no more than levelMostGainDecibels), since limiting takes loudness off.
std::vector<double> limitedGainTrials(double gain);

// Past the point where a further decibel of gain adds less loudness than this, in decibels, the
// limiter takes nearly all of it: the gain goes no higher.
inline constexpr double levelLeastReturn = 0.25;

// Of the trial gains `gains` (ascending) and the RMS each gave, the gain whose RMS meets `target`,
// interpolated in decibels between the two trials around it. The first trial's when even it is
// louder; when the target lies beyond the trials, or beyond the point of least return, the
// trial's there.
double gainForRms(std::span<const double> gains, std::span<const double> levels, double target);

// A look-ahead peak limiter, both channels by one gain so that the stereo image stays: every frame
// is scaled by `gain`, and where that would carry it past `ceiling` the gain comes down before
// the peak (over the look-ahead) and recovers after it (over the release). The output is the
// input delayed by the look-ahead less one frame; finishLimiting gives the last frames.
struct PeakLimiter {
    double gain = 1.0;
    double ceiling = 1.0;
    int lookAhead = 1;
    double releaseShare = 1.0;
    std::int64_t framesIn = 0;
    // The last lookAhead input frames, interleaved, as a ring.
    std::vector<float> delayed;
    // The gains the last lookAhead frames need, (frame, gain), each less than those after it:
    // the front is the least of them.
    std::deque<std::pair<std::int64_t, double>> needed;
    // The gain after its release, for the last lookAhead frames (a ring), and their sum: the
    // gain applied is their mean, which ramps down over the look-ahead.
    double released = 1.0;
    std::vector<double> releasedRing;
    double releasedSum = 0.0;
};

// A limiter at `sampleRate` with a look-ahead of 5 ms and a release of 100 ms.
PeakLimiter makePeakLimiter(double gain, double ceiling, int sampleRate);

// Limits the interleaved stereo frames `in` and appends the frames that are ready to `out`.
void limitFrames(PeakLimiter& limiter, std::span<const float> in, std::vector<float>& out);

// Appends the frames the look-ahead still holds; `out` then has as many frames as went in.
void finishLimiting(PeakLimiter& limiter, std::vector<float>& out);

} // namespace vemmo

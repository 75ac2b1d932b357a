// PCM out: the consoles' own sound goes to an audio output (RtAudio, in the device library) or into
// a WAV file (libsndfile, there too), with the same rule as the built-in synthesizer: no output
// is no error, playback then runs silently and the reason is said once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vemmo {

// Stereo float PCM, left first, to a sound card or sound server.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Queues `frames` stereo frames; waits while the queue holds more than the output's latency,
    // so a producer that writes as fast as it can is held to the output's pace.
    virtual void write(const float* samples, std::size_t frames) = 0;
    // Plays out what is queued, then stops.
    virtual void drain() = 0;
    // Stereo frames queued and not yet handed to the sound card: what a live producer keeps a
    // little ahead of the card, so that a late tick does not leave it without samples.
    virtual std::size_t queuedFrames() = 0;
    // The rate the output runs at.
    virtual int sampleRate() const = 0;
    virtual std::string name() const = 0;
};

// The default audio output at `sampleRate` (or the rate nearest it the output offers); nothing,
// with one sentence in `silenceReason` ("There is no sound: ..."), when the device library or an
// audio output cannot be had.
std::unique_ptr<AudioOutput> openAudioOutput(int sampleRate, std::string& silenceReason);

// Writes stereo float PCM as a 16-bit WAV file, whole: through a temporary file beside `path`
// and a rename, so a failure leaves nothing and keeps what was there. False with the path and the
// reason in `problem`.
bool writeStereoWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
                    std::string& problem);

// Converts stereo float PCM from `fromRate` to `toRate` (libsoxr in the device library). False
// with the reason in `problem` when the device library cannot be had or the conversion fails.
bool resampleStereo(const std::vector<float>& samples, double fromRate, int toRate,
                    std::vector<float>& out, std::string& problem);

} // namespace vemmo

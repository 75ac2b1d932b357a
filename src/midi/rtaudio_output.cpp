/*
 * Plays stereo float sound through RtAudio, with a bounded queue between the thread that writes
 * and the callback that the audio system runs. The factory builds the output and starts it before
 * handing it out, so a caller only gets one whose stream is running. Written samples wait in the
 * queue until the callback takes them, and each callback wakes writers that wait for room or for
 * the queue to empty. One mutex guards the queue on both sides.
 */
#include "midi/rtaudio_output.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <rtaudio/RtAudio.h>
#include <thread>

namespace vemmo {

namespace {

// About a tenth of a second queued: enough to ride out a busy tick, little enough that Stop and
// the track boxes are heard at once.
constexpr double queueSeconds = 0.1;

class RtAudioOutput final : public AudioOutput {
public:
    bool start(int sampleRate, std::string& problem) {
        try {
            audio_ = std::make_unique<RtAudio>();
            audio_->showWarnings(false);
            if (audio_->getDeviceCount() == 0) {
                problem = "no audio output was found";
                return false;
            }
            RtAudio::StreamParameters parameters;
            parameters.deviceId = audio_->getDefaultOutputDevice();
            parameters.nChannels = 2;
            const RtAudio::DeviceInfo info = audio_->getDeviceInfo(parameters.deviceId);
            if (!info.probed || info.outputChannels < 2) {
                problem = "the audio output \"" + info.name + "\" has no stereo output";
                return false;
            }
            rate_ = static_cast<unsigned>(sampleRate);
            // An empty rate list skips this check and keeps the requested rate. If 44100 is asked
            // of a device that lists only 48000 and prefers it, the stream opens at 48000, so
            // callers must read sampleRate() back.
            if (!info.sampleRates.empty() &&
                std::find(info.sampleRates.begin(), info.sampleRates.end(), rate_) ==
                    info.sampleRates.end()) {
                rate_ = info.preferredSampleRate != 0 ? info.preferredSampleRate
                                                      : info.sampleRates.back();
            }
            name_ = info.name;
            unsigned frames = 512;
            RtAudio::StreamOptions options;
            options.streamName = "Vemmo";
            audio_->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, rate_, &frames, &callback,
                               this, &options);
            audio_->startStream();
        } catch (const RtAudioError& error) {
            problem = "the audio output could not be opened (" + error.getMessage() + ")";
            return false;
        }
        // Truncating before doubling keeps whole stereo frames: 48000 gives 4800 frames, so 9600
        // samples.
        capacity_ = static_cast<std::size_t>(queueSeconds * rate_) * 2;
        return true;
    }

    // The stream stops before the members go, because the callback uses the mutex and queue
    // through a raw pointer. Queued samples are not waited for; that takes a drain() first.
    ~RtAudioOutput() override {
        try {
            if (audio_ && audio_->isStreamOpen()) {
                if (audio_->isStreamRunning()) {
                    audio_->stopStream();
                }
                audio_->closeStream();
            }
        } catch (const RtAudioError&) {
            // Closing what the server already dropped: nothing left to do.
        }
    }

    void write(const float* samples, std::size_t frames) override {
        std::unique_lock lock(mutex_);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            roomFreed_.wait_for(lock, std::chrono::milliseconds(200),
                                [this] { return queue_.size() < capacity_; });
            if (queue_.size() >= capacity_) {
                // The output stopped taking samples: drop rather than hang the song.
                queue_.pop_front();
            }
            queue_.push_back(samples[i]);
        }
    }

    void drain() override {
        std::unique_lock lock(mutex_);
        // An empty queue means the callback has taken everything, not that it has been heard. The
        // limit ends the wait if callbacks cease.
        roomFreed_.wait_for(lock, std::chrono::seconds(2), [this] { return queue_.empty(); });
    }

    std::size_t queuedFrames() override {
        std::lock_guard lock(mutex_);
        return queue_.size() / 2;
    }

    int sampleRate() const override { return static_cast<int>(rate_); }
    std::string name() const override { return name_; }

private:
    static int callback(void* output, void*, unsigned frames, double, RtAudioStreamStatus,
                        void* user) {
        auto* self = static_cast<RtAudioOutput*>(user);
        auto* out = static_cast<float*>(output);
        {
            std::lock_guard lock(self->mutex_);
            for (unsigned i = 0; i < frames * 2; ++i) {
                if (self->queue_.empty()) {
                    // RtAudio plays the whole buffer, so a shortfall is filled with silence.
                    out[i] = 0.0f;
                    continue;
                }
                out[i] = self->queue_.front();
                self->queue_.pop_front();
            }
        }
        // Notified after the lock is released, so a woken writer can take it at once. All are
        // woken, as write() and drain() wait on different conditions.
        self->roomFreed_.notify_all();
        return 0;
    }

    std::unique_ptr<RtAudio> audio_;
    unsigned rate_ = 44100;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable roomFreed_;
    // Interleaved samples, two per frame.
    std::deque<float> queue_;
    std::size_t capacity_ = 0;
};

} // namespace

AudioOutput* makeRtAudioOutput(int sampleRate, std::string& problem) {
    // A JACK client must never start a server of its own.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    auto output = std::make_unique<RtAudioOutput>();
    if (!output->start(sampleRate, problem)) {
        return nullptr;
    }
    // The caller owns the raw pointer from here.
    return output.release();
}

} // namespace vemmo

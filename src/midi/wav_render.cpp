// Renders a MIDI file offline: FluidSynth's player drives the synthesizer by its sample clock, so
// rendering runs as fast as the machine allows and the result does not depend on its load.
#include "midi/fluidsynth_device.h"
#include "midi/loudness.h"
#include "util/text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fluidsynth.h>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vemmo {

namespace {

constexpr int blockFrames = 4096;
constexpr int bytesPerFrame = wavChannels * 2;
constexpr std::size_t wavHeaderSize = 44;
constexpr float fullScale = 32767.0F;
// A block whose samples all stay within this is taken as silence: a few steps of 16 bits.
constexpr float silenceThreshold = 8.0F / fullScale;

using Block = std::array<float, blockFrames * wavChannels>;
// Takes the frames of one block that a pass keeps; false stops the pass, the reason kept by the
// caller.
using BlockSink = std::function<bool(std::span<const float>)>;

// The owned FluidSynth objects of one render, released in the right order whatever happens.
struct RenderSynth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    RenderSynth() = default;
    RenderSynth(const RenderSynth&) = delete;
    RenderSynth& operator=(const RenderSynth&) = delete;
    // The player uses the synthesizer and the synthesizer uses the settings, so they go in the
    // reverse order of their creation. The null checks cover a render that returned before all
    // three existed.
    ~RenderSynth() {
        if (player != nullptr) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

// Lowest byte first, whatever the byte order of the machine: 44100 is 0xAC44 and goes out in four
// bytes as 44 AC 00 00.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

std::vector<std::uint8_t> wavHeader(std::uint32_t dataBytes) {
    std::vector<std::uint8_t> header;
    header.reserve(wavHeaderSize);
    auto text = [&](const char* tag) { header.insert(header.end(), tag, tag + 4); };
    text("RIFF");
    // The RIFF size counts what follows this field, which is the 44 header bytes less the first 8,
    // plus the samples: one block of 4096 frames has 16384 data bytes and gives 16420.
    putLittleEndian(header, 36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2); // PCM
    putLittleEndian(header, wavChannels, 2);
    putLittleEndian(header, wavSampleRate, 4);
    putLittleEndian(header, wavSampleRate * bytesPerFrame, 4);
    putLittleEndian(header, bytesPerFrame, 2);
    putLittleEndian(header, 16, 2);
    text("data");
    putLittleEndian(header, dataBytes, 4);
    return header;
}

// The WAV file being written: a temporary file beside the target, renamed over it at the end, or
// removed when anything fails. A symbolic link is written through, as every file of Vemmo is.
class WavOutput {
public:
    explicit WavOutput(std::string path)
        : path_(std::move(path)), target_(linkTargetPath(path_)), partPath_(target_ + ".part") {}
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;
    ~WavOutput() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        if (!finished_) {
            std::remove(partPath_.c_str());
        }
    }

    bool begin() {
        file_ = std::fopen(partPath_.c_str(), "wb");
        if (file_ == nullptr) {
            return fail(errno);
        }
        // The length is not known yet, so a header for zero bytes holds the place; finish() writes
        // the real one over it, which works because both have the same size.
        const auto header = wavHeader(0);
        return write(header.data(), header.size());
    }

    // Interleaved samples of full scale 1, rounded to 16 bits; beyond full scale they clip.
    bool writeFrames(std::span<const float> samples) {
        bytes_.clear();
        for (const float sample : samples) {
            const long value = std::lround(std::clamp(sample, -1.0F, 1.0F) * fullScale);
            putLittleEndian(bytes_, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)),
                            2);
        }
        frames_ += static_cast<std::int64_t>(samples.size()) / wavChannels;
        return write(bytes_.data(), bytes_.size());
    }

    bool finish() {
        const std::int64_t dataBytes = frames_ * bytesPerFrame;
        if (dataBytes + 36 > 0xFFFFFFFFLL) {
            error_ = "The song is too long for a WAV file: " + path_;
            return false;
        }
        const auto header = wavHeader(static_cast<std::uint32_t>(dataBytes));
        if (std::fseek(file_, 0, SEEK_SET) != 0) {
            return fail(errno);
        }
        if (!write(header.data(), header.size())) {
            return false;
        }
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) {
            return fail(errno);
        }
        std::error_code renameError;
        std::filesystem::rename(partPath_, target_, renameError);
        if (renameError) {
            error_ = "Could not write " + path_ + ": " + renameError.message();
            return false;
        }
        finished_ = true;
        return true;
    }

    std::int64_t frames() const { return frames_; }
    const std::string& error() const { return error_; }

private:
    bool write(const void* data, std::size_t size) {
        if (std::fwrite(data, 1, size, file_) != size) {
            return fail(errno);
        }
        return true;
    }
    bool fail(int errorNumber) {
        error_ = "Could not write " + path_ + ": " + std::strerror(errorNumber);
        return false;
    }

    std::string path_;
    // The file the rename replaces: the end of the links at path_.
    std::string target_;
    std::string partPath_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    std::int64_t frames_ = 0;
    bool finished_ = false;
    std::string error_;
};

bool isSilent(const Block& samples) {
    return std::all_of(samples.begin(), samples.end(),
                       [](float sample) { return std::fabs(sample) <= silenceThreshold; });
}

// The MIDI file at `path`, or nothing with the reason in `error`.
std::optional<std::string> readMidiFile(const std::string& path, std::string& error) {
    auto midi = readWholeFile(path, error);
    if (midi && (midi->size() < 14 || midi->compare(0, 4, "MThd") != 0)) {
        error = path + " is no Standard MIDI File.";
        return std::nullopt;
    }
    return midi;
}

// One render of a MIDI file through a synthesizer of its own, as floating-point frames to `sink`
// block by block, faded and with its tail. The same file, SoundFont and fade give the same frames
// every time, which is what lets a render be measured first and written after. Empty on
// success, else the reason (nothing when the sink stopped it).
std::string renderPass(const std::string& midi, const std::string& midiPath,
                       const std::string& soundFontPath, const RenderProgress& progress,
                       double maxTailSeconds, const std::optional<WavFade>& fade,
                       const BlockSink& sink, bool& sinkStopped) {
    sinkStopped = false;
    silenceFluidSynthLog();
    RenderSynth render;
    render.settings = new_fluid_settings();
    if (render.settings == nullptr) {
        return "The synthesizer could not be started to render " + midiPath + ".";
    }
    applySynthSettings(render.settings);
    fluid_settings_setstr(render.settings, "player.timing-source", "sample");
    fluid_settings_setint(render.settings, "synth.lock-memory", 0);
    render.synth = new_fluid_synth(render.settings);
    if (render.synth == nullptr) {
        return "The synthesizer could not be started to render " + midiPath + ".";
    }
    if (fluid_synth_sfload(render.synth, soundFontPath.c_str(), 1) == FLUID_FAILED) {
        return "Could not load the SoundFont " + soundFontPath + ".";
    }
    render.player = new_fluid_player(render.synth);
    if (render.player == nullptr ||
        fluid_player_add_mem(render.player, midi.data(), midi.size()) != FLUID_OK ||
        fluid_player_play(render.player) != FLUID_OK) {
        return "The synthesizer could not play " + midiPath + ".";
    }

    Block samples{};
    std::int64_t framesDone = 0;
    const std::int64_t fadeStart =
        fade ? static_cast<std::int64_t>(std::llround(fade->startSeconds * wavSampleRate)) : 0;
    const std::int64_t fadeFrames =
        fade ? std::max<std::int64_t>(1, std::llround(fade->seconds * wavSampleRate)) : 0;
    bool faded = false;
    // Scales the block down by the fade and cuts it where the fade ends; the frames to keep.
    auto applyFade = [&]() -> int {
        int kept = blockFrames;
        for (int f = 0; f < blockFrames; ++f) {
            const std::int64_t into = framesDone + f - fadeStart;
            if (into < 0) {
                continue;
            }
            if (into >= fadeFrames) {
                kept = f;
                faded = true;
                break;
            }
            const double gain = 1.0 - static_cast<double>(into) / static_cast<double>(fadeFrames);
            for (int c = 0; c < wavChannels; ++c) {
                float& sample = samples[static_cast<std::size_t>(f * wavChannels + c)];
                sample = static_cast<float>(sample * gain);
            }
        }
        return kept;
    };
    auto renderBlock = [&] {
        fluid_synth_write_float(render.synth, blockFrames, samples.data(), 0, wavChannels,
                                samples.data(), 1, wavChannels);
        const int kept = fade ? applyFade() : blockFrames;
        framesDone += kept;
        if (!sink(std::span<const float>(samples.data(),
                                         static_cast<std::size_t>(kept * wavChannels)))) {
            sinkStopped = true;
            return false;
        }
        return true;
    };

    // The player counts as playing for as long as any voice sounds, and a note held to the end
    // on a looped sample would sound for ever: the song ends at the file's last tick instead.
    int lastPercent = -1;
    while (fluid_player_get_status(render.player) == FLUID_PLAYER_PLAYING) {
        if (!renderBlock()) {
            return {};
        }
        if (faded) {
            break;
        }
        // The file is read in the first block; only then are its ticks known.
        const int total = fluid_player_get_total_ticks(render.player);
        const int current = fluid_player_get_current_tick(render.player);
        if (current >= total) {
            break;
        }
        const double share = static_cast<double>(current) / total;
        const int percent = static_cast<int>(share * 100.0);
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(share);
        }
    }
    // Notes still held are let go, as the end of a session lets them go, and the sound rings on
    // until it has died away.
    fluid_player_stop(render.player);
    for (int channel = 0; channel < 16; ++channel) {
        fluid_synth_cc(render.synth, channel, 64, 0);
    }
    fluid_synth_all_notes_off(render.synth, -1);
    const auto tailBlocks =
        static_cast<int>(std::ceil(maxTailSeconds * wavSampleRate / blockFrames));
    for (int block = 0; block < tailBlocks && !faded; ++block) {
        if (!renderBlock()) {
            return {};
        }
        if (isSilent(samples)) {
            break;
        }
    }
    return {};
}

// The share of a whole render that one of its passes covers, from `first` to `last`.
RenderProgress progressBetween(const RenderProgress& progress, double first, double last) {
    if (!progress) {
        return {};
    }
    return [progress, first, last](double share) { progress(first + (last - first) * share); };
}

} // namespace

WavRenderResult renderMidiToWavWithFluidSynth(const std::string& midiPath,
                                              const std::string& wavPath,
                                              const std::string& soundFontPath,
                                              const RenderProgress& progress, double maxTailSeconds,
                                              std::optional<WavFade> fade,
                                              const std::optional<WavLevelMatch>& level) {
    WavRenderResult result;
    const auto midi = readMidiFile(midiPath, result.error);
    if (!midi) {
        return result;
    }
    std::optional<std::string> reference;
    if (level) {
        reference = readMidiFile(level->midiPath, result.error);
        if (!reference) {
            return result;
        }
    }
    bool stopped = false;
    // A pass that only measures.
    auto measure = [&](const std::string& file, const std::string& path,
                       const std::string& soundFont, double first, double last,
                       const BlockSink& sink) {
        result.error = renderPass(file, path, soundFont, progressBetween(progress, first, last),
                                  maxTailSeconds, fade, sink, stopped);
        return result.ok();
    };

    // Without a level to match, the gain is 1 and nothing limits.
    double gain = 1.0;
    bool limited = false;
    WavLevel matched;
    if (level) {
        LevelMeter referenceMeter;
        // The reference as its own 16-bit file holds it.
        if (!measure(*reference, level->midiPath, level->soundFontPath, 0.0, 0.25,
                     [&](std::span<const float> block) {
                         measureLevel(referenceMeter, block, true);
                         return true;
                     })) {
            return result;
        }
        LevelMeter renderedMeter;
        if (!measure(*midi, midiPath, soundFontPath, 0.25, 0.5, [&](std::span<const float> block) {
                measureLevel(renderedMeter, block);
                return true;
            })) {
            return result;
        }
        const double target = rmsOf(referenceMeter);
        const double ceiling = amplitudeOf(levelCeilingDecibels);
        gain = levelGain(rmsOf(renderedMeter), target);
        limited = renderedMeter.peak * gain > ceiling;
        if (limited) {
            // Limiting takes loudness off the peaks, the more the higher the gain: one pass tries
            // several gains, each through a limiter of its own, and the gain that meets the
            // reference is read off between them.
            const std::vector<double> gains = limitedGainTrials(gain);
            std::vector<PeakLimiter> limiters;
            for (const double trial : gains) {
                limiters.push_back(makePeakLimiter(trial, ceiling, wavSampleRate));
            }
            std::vector<LevelMeter> meters(gains.size());
            std::vector<float> out;
            auto limitInto = [&](std::span<const float> block, bool last) {
                for (std::size_t i = 0; i < limiters.size(); ++i) {
                    out.clear();
                    limitFrames(limiters[i], block, out);
                    if (last) {
                        finishLimiting(limiters[i], out);
                    }
                    measureLevel(meters[i], out);
                }
            };
            if (!measure(*midi, midiPath, soundFontPath, 0.5, 0.75,
                         [&](std::span<const float> block) {
                             limitInto(block, false);
                             return true;
                         })) {
                return result;
            }
            limitInto({}, true);
            std::vector<double> levels;
            for (const LevelMeter& meter : meters) {
                levels.push_back(rmsOf(meter));
            }
            gain = gainForRms(gains, levels, target);
        }
        matched.referenceRms = decibelsOf(target);
        matched.renderedRms = decibelsOf(rmsOf(renderedMeter));
        matched.renderedPeak = decibelsOf(renderedMeter.peak);
        matched.gain = decibelsOf(gain);
        matched.limited = limited;
        matched.mostLimiting =
            limited ? matched.renderedPeak + matched.gain - levelCeilingDecibels : 0.0;
    }

    WavOutput output(wavPath);
    if (!output.begin()) {
        result.error = output.error();
        return result;
    }
    LevelMeter writtenMeter;
    PeakLimiter limiter = makePeakLimiter(gain, amplitudeOf(levelCeilingDecibels), wavSampleRate);
    std::vector<float> out;
    auto write = [&](std::span<const float> block) {
        measureLevel(writtenMeter, block, true);
        return output.writeFrames(block);
    };
    const double first = level ? 0.75 : 0.0;
    result.error = renderPass(
        *midi, midiPath, soundFontPath, progressBetween(progress, first, 1.0), maxTailSeconds, fade,
        [&](std::span<const float> block) {
            out.clear();
            if (limited) {
                limitFrames(limiter, block, out);
            } else {
                for (const float sample : block) {
                    out.push_back(static_cast<float>(sample * gain));
                }
            }
            return write(out);
        },
        stopped);
    if (stopped) {
        result.error = output.error();
    }
    if (!result.ok()) {
        return result;
    }
    if (limited) {
        out.clear();
        finishLimiting(limiter, out);
        if (!write(out)) {
            result.error = output.error();
            return result;
        }
    }
    if (!output.finish()) {
        result.error = output.error();
        return result;
    }
    if (progress) {
        progress(1.0);
    }
    result.frames = output.frames();
    if (level) {
        matched.writtenRms = decibelsOf(rmsOf(writtenMeter));
        matched.writtenPeak = decibelsOf(writtenMeter.peak);
        result.level = matched;
    }
    return result;
}

} // namespace vemmo

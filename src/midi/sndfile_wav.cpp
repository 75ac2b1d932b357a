/*
 * Writes interleaved stereo floats as a 16-bit WAV file and converts such floats from one sample
 * rate to another. The two functions share no state; both return false with the reason in
 * `problem`, and both count in frames of two floats.
 */
#include "midi/sndfile_wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include "util/text_file.h"

#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

namespace vemmo {

bool writeStereoWavWithSndfile(const std::string& path, const std::vector<float>& samples,
                               int sampleRate, std::string& problem) {
    // A symbolic link is written through: the file it names is replaced, the link stays.
    const std::string target = linkTargetPath(path);
    // Lies beside the target, so the rename stays within one file system and replaces the old file
    // in one step; the process id keeps two running processes off each other's file.
    const std::string temporary = target + ".part-" + std::to_string(::getpid());
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        problem = path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Full scale is +-1; louder samples are held at it rather than wrapped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // An odd last float makes no whole frame and is left out.
    const auto frames = static_cast<sf_count_t>(samples.size() / 2);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    // Copied before the close, which frees the handle the message is asked of.
    const std::string writeError = written == frames ? "" : sf_strerror(file);
    if (sf_close(file) != 0 || !writeError.empty()) {
        problem = path + ": " + (writeError.empty() ? "the file could not be closed" : writeError);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        problem = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool resampleStereoWithSoxr(const std::vector<float>& samples, double fromRate, int toRate,
                            std::vector<float>& out, std::string& problem) {
    const std::size_t frames = samples.size() / 2;
    // Truncated to whole frames before doubling, so the size stays even, with 32 frames to spare:
    // 1000 frames from 32000 to 48000 Hz give 1500 * 2 + 64 = 3064 floats.
    out.assign(static_cast<std::size_t>(static_cast<double>(frames) * toRate / fromRate) * 2 + 64,
               0.0f);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t error =
        soxr_oneshot(fromRate, toRate, 2, samples.data(), frames, nullptr, out.data(),
                     out.size() / 2, &done, &io, &quality, nullptr);
    if (error != nullptr) {
        problem = std::string("the sound could not be converted to ") + std::to_string(toRate) +
                  " Hz (" + error + ")";
        return false;
    }
    // `done` counts frames, so this cuts off the unused zeros.
    out.resize(done * 2);
    return true;
}

} // namespace vemmo

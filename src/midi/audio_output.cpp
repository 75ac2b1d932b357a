/*
 * Opens audio outputs, writes WAV files and converts sample rates by handing each job to the table
 * of functions from loadDeviceTable. Each function asks for that table first and turns a failed
 * load into a full sentence for the caller.
 */
#include "midi/audio_output.h"

#include "midi/device_library.h"

namespace vemmo {

std::unique_ptr<AudioOutput> openAudioOutput(int sampleRate, std::string& silenceReason) {
    std::string problem;
    const DeviceTable* devices = loadDeviceTable(problem);
    if (devices != nullptr) {
        // On null, `problem` is expected to hold the reason, and control falls through to the same
        // message as a failed load.
        if (std::unique_ptr<AudioOutput> output{devices->makeAudioOutput(sampleRate, problem)}) {
            return output;
        }
    }
    silenceReason = "There is no sound: " + problem + ".";
    return nullptr;
}

bool writeStereoWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
                    std::string& problem) {
    const DeviceTable* devices = loadDeviceTable(problem);
    if (devices == nullptr) {
        // The loader gives a bare clause, so it is wrapped here; later failures are worded by the
        // library's own function.
        problem = "The WAV file cannot be written: " + problem + ".";
        return false;
    }
    return devices->writeStereoWav(path, samples, sampleRate, problem);
}

bool resampleStereo(const std::vector<float>& samples, double fromRate, int toRate,
                    std::vector<float>& out, std::string& problem) {
    const DeviceTable* devices = loadDeviceTable(problem);
    if (devices == nullptr) {
        problem = "The sound cannot be converted: " + problem + ".";
        return false;
    }
    return devices->resampleStereo(samples, fromRate, toRate, out, problem);
}

} // namespace vemmo

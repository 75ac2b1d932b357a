// WAV files of the consoles' own sound, written by libsndfile in the device library, and their
// rate conversion by libsoxr.
#pragma once

#include <string>
#include <vector>

namespace vemmo {

bool writeStereoWavWithSndfile(const std::string& path, const std::vector<float>& samples,
                               int sampleRate, std::string& problem);

// The GBA mixer's own rate to an output's, by libsoxr at its high quality.
bool resampleStereoWithSoxr(const std::vector<float>& samples, double fromRate, int toRate,
                            std::vector<float>& out, std::string& problem);

} // namespace vemmo

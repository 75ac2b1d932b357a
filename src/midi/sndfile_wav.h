// WAV files of the consoles' own sound, written by libsndfile in the device library.
#pragma once

#include <string>
#include <vector>

namespace vemmo {

bool writeStereoWavWithSndfile(const std::string& path, const std::vector<float>& samples,
                               int sampleRate, std::string& problem);

} // namespace vemmo

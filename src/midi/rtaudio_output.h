// The audio output of the device library: RtAudio's default output device (JACK, ALSA or
// PulseAudio, whichever the machine runs), fed from a queue by its callback.
#pragma once

#include "midi/audio_output.h"

namespace vemmo {

// Null with the reason, as a clause, in `problem`.
AudioOutput* makeRtAudioOutput(int sampleRate, std::string& problem);

} // namespace vemmo

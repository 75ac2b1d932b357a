// The Game Boy Color engine's own per-slot values; everything else of a channel lives in its
// TrackState.
#pragma once

#include <array>
#include <cstdint>

namespace vemmo {

struct GbChannelState {
    std::int32_t speed = 0;
    std::int32_t octave = 0;
};

using GbChannelStates = std::array<GbChannelState, 17>;

} // namespace vemmo

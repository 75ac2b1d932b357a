// The ticks a headless export may pass over in one step: those in which a track would only count
// its gate and its wait down. Shared by both engines, which know which of their tracks run.
#pragma once

#include "session/track_state.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vemmo {

inline constexpr std::int32_t idleForever = std::numeric_limits<std::int32_t>::max();

// How many ticks, from the next one on, the track's step would only count down: the gate ends
// (the chord's release) in the tick where it has run out, unless the chord is tied or its voice
// holds it; the commands run in the tick where the wait has run out. `waitCounts` is false for a
// track whose stream has ended and which only lets its gate run.
// The ticks before the wait runs out, and before a gate that ends runs out.
inline std::int32_t waitIdleTicks(const TrackState& track) {
    return track.waitTicks > 1 ? track.waitTicks - 1 : 0;
}
inline std::int32_t gateIdleTicks(const TrackState& track) {
    return track.gateTicks > 1 ? track.gateTicks - 1 : 0;
}

inline std::int32_t trackIdleTicks(const TrackState& track, bool waitCounts, bool voiceHolds) {
    const bool gateEnds = track.sounding && !track.tied && !voiceHolds;
    std::int32_t idle = idleForever;
    if (gateEnds) {
        idle = gateIdleTicks(track);
    }
    if (waitCounts) {
        idle = std::min(idle, waitIdleTicks(track));
    }
    return idle;
}

// What `ticks` idle steps of the track leave behind, `ticks` being at most its idle ticks.
inline void passIdleTicks(TrackState& track, bool waitCounts, std::int32_t ticks) {
    if (track.gateTicks > 1) {
        track.gateTicks = std::max(track.gateTicks - ticks, 1);
    }
    if (waitCounts) {
        track.waitTicks -= ticks;
    }
}

} // namespace vemmo

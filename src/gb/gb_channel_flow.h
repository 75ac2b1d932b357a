// How far each Game Boy Color channel has come through its song: the code it has played, the
// loops it has completed and whether it has ended. The song ends once every channel has looped
// often enough or has ended.
#pragma once

#include "session/position_ticks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vemmo {

// What decides a channel's way through its stream at a counted loop: with the same state the
// channel plays the same again.
struct GbFlowState {
    std::int32_t position = 0;
    std::int32_t loopCounter = 0;
    std::int32_t returnPosition = 0;
    bool inSubroutine = false;
    bool noiseOn = false;
    std::uint8_t condition = 0;
    bool sfxNotes = false;
    bool operator==(const GbFlowState&) const = default;
};

struct GbFlowStateHash {
    std::size_t operator()(const GbFlowState& state) const {
        std::uint64_t h = static_cast<std::uint32_t>(state.position);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(state.returnPosition);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(state.loopCounter);
        h = h * 0x9E3779B97F4A7C15ull ^
            (static_cast<unsigned>(state.inSubroutine) | static_cast<unsigned>(state.noiseOn) << 1 |
             static_cast<unsigned>(state.condition) << 2 |
             static_cast<unsigned>(state.sfxNotes) << 10);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct GbChannelFlow {
    // A return outside a call has ended the channel; it stays silent for the rest of the song.
    bool ended = false;
    // Loops completed: jumps back into code the channel has played, and returns to a state it
    // has been in at a counted loop.
    int loops = 0;
    // The tick at which the channel first played each command position.
    PositionTicks played;
    // The states after each counted loop command since the last completed loop, with the tick
    // each was first reached in.
    std::unordered_map<GbFlowState, std::int32_t, GbFlowStateHash> loopStates;

    void reset() {
        ended = false;
        loops = 0;
        played.clear();
        loopStates.clear();
    }
};

using GbChannelFlows = std::array<GbChannelFlow, 4>;

inline void resetGbChannelFlows(GbChannelFlows& flows) {
    for (GbChannelFlow& flow : flows) {
        flow.reset();
    }
}

} // namespace vemmo

// A write to one of the Game Boy's sound registers: what the GB engine's frame player produces,
// the sound chip consumes and a VGM file records.
#pragma once

#include <cstdint>
#include <vector>

namespace vemmo {

// A write to the sound register at $FF00 + `address` ($10-$3F).
struct GbRegisterWrite {
    std::uint8_t address = 0;
    std::uint8_t value = 0;
    bool operator==(const GbRegisterWrite&) const = default;
};

// The writes of one video frame, in the order made.
using GbFrameWrites = std::vector<GbRegisterWrite>;

} // namespace vemmo

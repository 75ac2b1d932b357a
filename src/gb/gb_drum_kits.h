// The General MIDI drums of the engine's own drum kits: what the noise channel's drums sound as
// before a game's instrument map says otherwise.
#pragma once

#include <cstdint>

namespace vemmo {

struct InstrumentMap;

inline constexpr int gbDrumKitCount = 6;
inline constexpr int gbDrumsPerKit = 12;

// The drum map's key for an empty kit entry: no MIDI key, so nothing is sent.
inline constexpr std::uint8_t gbNoDrumKey = 255;

// The General MIDI key of drum `drum` (1-12) of kit `kit` (0-5), or gbNoDrumKey.
std::uint8_t gbDefaultDrumKey(int kit, int drum);

// The envelope byte the engine gives the noise channel at the start of drum `drum` (1-12) of
// kit `kit` (0-5): its volume in the high nibble, its fall in the low bits. -1 for a drum that
// plays nothing and outside the kits.
int gbDrumEnvelope(int kit, int drum);

// Writes the kits' keys into the drum map at 12 x kit + drum, where the noise channel looks its
// drums up; the rest of the map keeps its defaults. A game's map, read afterwards, overrides them.
void setGbDefaultDrumKeys(InstrumentMap& map);

} // namespace vemmo

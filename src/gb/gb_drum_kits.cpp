// The engine's drum kits as General MIDI drums, drawn from the sound of each kit entry: kicks
// 35/36, snares 37/38/40, closed, pedal and open hi-hats 42/44/46, crashes 49/57, triangles 80/81.
#include "gb/gb_drum_kits.h"

#include "catalog/instrument_map.h"

#include <array>
#include <cstddef>

namespace vemmo {

namespace {

constexpr std::uint8_t none = gbNoDrumKey;

constexpr std::array<std::array<std::uint8_t, gbDrumsPerKit>, gbDrumKitCount> drumKits = {{
    {38, 38, 38, 38, 49, 80, 81, 42, 40, 40, 40, 42},
    {42, 40, 40, 40, 42, 46, 40, 80, 81, 38, 38, 37},
    {38, 38, 38, 37, 49, 80, 81, 42, 40, 40, 40, 42},
    {40, 37, 38, 36, 81, 42, 46, 42, 44, none, 35, 57},
    {42, 37, 38, 36, 40, 81, 42, 44, 37, 44, 35, 49},
    {38, 38, 37, 46, 42, 44, 49, 80, 49, 38, 37, 35},
}};

// The envelope byte (the noise channel's volume register) of each drum's first sound; 0 for an
// entry that plays nothing.
constexpr std::array<std::array<std::uint8_t, gbDrumsPerKit>, gbDrumKitCount> drumEnvelopes = {{
    {0xC1, 0xB1, 0xA1, 0x81, 0x84, 0x51, 0x41, 0x81, 0x82, 0x82, 0x82, 0xA1},
    {0x81, 0x82, 0x82, 0x82, 0xA1, 0xA2, 0xA2, 0xA1, 0x91, 0x91, 0x71, 0x61},
    {0xC1, 0x91, 0x71, 0x61, 0x84, 0x51, 0x41, 0x81, 0x82, 0x82, 0x82, 0xA1},
    {0x91, 0x51, 0x81, 0x88, 0x91, 0x11, 0x92, 0x91, 0x91, 0x00, 0xA8, 0x84},
    {0x11, 0x51, 0x81, 0x88, 0xA1, 0x91, 0x81, 0x51, 0x51, 0x81, 0xA8, 0x88},
    {0x91, 0x71, 0x61, 0x92, 0x91, 0x91, 0x84, 0x51, 0x88, 0x81, 0x51, 0xA8},
}};

bool isKitDrum(int kit, int drum) {
    return kit >= 0 && kit < gbDrumKitCount && drum >= 1 && drum <= gbDrumsPerKit;
}

} // namespace

int gbDrumEnvelope(int kit, int drum) {
    if (!isKitDrum(kit, drum)) {
        return -1;
    }
    const std::uint8_t envelope =
        drumEnvelopes[static_cast<std::size_t>(kit)][static_cast<std::size_t>(drum - 1)];
    return envelope == 0 ? -1 : envelope;
}

std::uint8_t gbDefaultDrumKey(int kit, int drum) {
    if (!isKitDrum(kit, drum)) {
        return gbNoDrumKey;
    }
    return drumKits[static_cast<std::size_t>(kit)][static_cast<std::size_t>(drum - 1)];
}

void setGbDefaultDrumKeys(InstrumentMap& map) {
    for (int kit = 0; kit < gbDrumKitCount; ++kit) {
        for (int drum = 1; drum <= gbDrumsPerKit; ++drum) {
            map.drumKeyMap[static_cast<std::size_t>(gbDrumsPerKit * kit + drum)] =
                gbDefaultDrumKey(kit, drum);
        }
    }
}

} // namespace vemmo

// A batch's songs read the same instrument map lines over the same defaults at every set-up; the
// outcome of the last reading is kept so that the next one can take it without parsing again.
#pragma once

#include "catalog/instrument_map.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vemmo {

// What a reading of a map's lines starts from and changes beyond the envelopes it writes: the
// tables a song's set-up resets or fills in, and voice 0's envelope setting and start, which the
// reset sets. The other envelopes and settings are written by readings only.
struct InstrumentMapTables {
    VoiceTable voiceTable{};
    std::array<std::uint8_t, 128> drumKeyMap{};
    std::array<std::uint8_t, 128> drumProgramMap{};
    std::array<std::uint8_t, 128> noiseKeyMap{};
    std::array<std::uint8_t, 128> noiseProgramMap{};
    std::uint8_t pitchEnvelopeSetting = 0;
    std::array<EnvelopePoint, 2> pitchEnvelopeStart{};
    std::array<EnvelopePoint, 2> volumeEnvelopeStart{};

    bool operator==(const InstrumentMapTables&) const = default;
};

InstrumentMapTables tablesOf(const InstrumentMap& map);
void putTables(const InstrumentMapTables& tables, InstrumentMap& map);
bool tablesMatch(const InstrumentMapTables& tables, const InstrumentMap& map);

// The last reading of a batch's map lines into the player's map. A reading only writes, so the
// same lines over the same tables give the same tables and problem again, and rewrite the
// envelopes they name with the values they already hold; any other reading of a map ends it.
struct InstrumentMapMemo {
    // Null: nothing kept. Held, so that no other lines can come to the same address.
    std::shared_ptr<const InstrumentMapText> text;
    InstrumentMapTables before;
    InstrumentMapTables after;
    std::optional<std::string> problem;
};

} // namespace vemmo

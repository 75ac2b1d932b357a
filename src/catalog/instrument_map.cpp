// Stand-in until the instrument map reader lands: only the reset that ROM selection needs.
#include "catalog/instrument_map.h"

namespace vemmo {

void resetInstrumentMap(InstrumentMap& map) {
    for (int v = 0; v < 128; ++v) {
        map.voiceTable[v] = VoiceEntry{};
        map.voiceTable[v].program = static_cast<std::uint8_t>(v);
        map.drumKeyMap[v] = static_cast<std::uint8_t>(v);
        map.noiseKeyMap[v] = static_cast<std::uint8_t>(v);
        map.drumProgramMap[v] = 128;
        map.noiseProgramMap[v] = 128;
    }
    map.pitchEnvelopes[0][0] = {0, 0};
    map.volumeEnvelopes[0][0] = {0, 0};
    map.pitchEnvelopes[0][1] = {-1, 999};
    map.volumeEnvelopes[0][1] = {-1, 999};
    map.pitchEnvelopeSetting[0] = 0;
}

} // namespace vemmo

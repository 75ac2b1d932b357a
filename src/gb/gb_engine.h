// The Game Boy Color engine ("pkmngbc") behind the session's Engine interface.
#pragma once

#include "gb/gb_channel_state.h"
#include "session/engine.h"

#include <memory>

namespace vemmo {

class GbEngine final : public Engine {
public:
    SongStart setUpSong(Player& player) override;
    void stepTracks(Player& player) override;
    std::int32_t skipIdleTicks(Player& player, std::int32_t most) override;
    // The channels and the ROM bank of the last song. Each song's set-up starts its channels
    // from the same state anyway, so this only makes the engine look like a fresh one.
    void forgetCarriedState(Player& player) override;

    GbEngineState state;
};

std::unique_ptr<Engine> makeGbEngine();

} // namespace vemmo

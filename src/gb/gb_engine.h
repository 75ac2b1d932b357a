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
    // The channels' speed and octave and the ROM bank of the last song.
    void forgetCarriedState(Player& player) override;

    GbEngineState state;
};

std::unique_ptr<Engine> makeGbEngine();

} // namespace vemmo

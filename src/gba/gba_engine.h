// The Game Boy Advance engine ("sapphire") behind the session's Engine interface.
#pragma once

#include "session/engine.h"

#include <memory>

namespace vemmo {

class GbaEngine final : public Engine {
public:
    SongStart setUpSong(Player& player) override;
    void stepTracks(Player& player) override;
    std::int32_t skipIdleTicks(Player& player, std::int32_t most) override;
    // The engine keeps nothing of its own from song to song; what carries over lives in the
    // player's track states.
    void forgetCarriedState(Player& player) override;

private:
    // The idle ticks the last headless step found, for the skip that follows it in the same tick;
    // -1 when the last step had a display (or none ran since the skip).
    std::int32_t idleAfterStep_ = -1;
};

std::unique_ptr<Engine> makeGbaEngine();

} // namespace vemmo

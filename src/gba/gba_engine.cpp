// The engine's set-up and track step.
#include "gba/gba_engine.h"

#include "gba/song_setup.h"
#include "gba/track_interpreter.h"

namespace vemmo {

SongStart GbaEngine::setUpSong(Player& player) {
    return setUpGbaSong(player);
}

void GbaEngine::stepTracks(Player& player) {
    stepGbaTracks(player);
}

void GbaEngine::forgetCarriedState(Player&) {}

std::unique_ptr<Engine> makeGbaEngine() {
    return std::make_unique<GbaEngine>();
}

} // namespace vemmo

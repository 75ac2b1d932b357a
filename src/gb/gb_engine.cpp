// The engine's set-up and track step, and the state it forgets between songs.
#include "gb/gb_engine.h"

#include "gb/gb_song_setup.h"
#include "gb/gb_track.h"
#include "session/player.h"

namespace vemmo {

SongStart GbEngine::setUpSong(Player& player) {
    return setUpGbSong(player, state);
}

void GbEngine::stepTracks(Player& player) {
    stepGbTracks(player, state);
}

void GbEngine::forgetCarriedState(Player& player) {
    state = GbEngineState{};
    player.rom.lastBank = 0;
}

std::unique_ptr<Engine> makeGbEngine() {
    return std::make_unique<GbEngine>();
}

} // namespace vemmo

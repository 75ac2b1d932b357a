// The engine's set-up and track step.
#include "gba/gba_engine.h"

#include "gba/song_setup.h"
#include "gba/track_interpreter.h"
#include "session/player.h"

#include <string>

namespace vemmo {

namespace {

// A track plays on the channel of its slot; the drum channel, which no track owns, carries the
// drums of every track.
void nameGbaChannels(Player& player) {
    std::array<std::string, 16>& names = player.session.channelNames;
    for (int i = 0; i < playedTrackCount(player.songHeader); ++i) {
        const int slot = trackSlot(i);
        if (slot < 16) {
            names[static_cast<std::size_t>(slot)] = "Track " + std::to_string(i + 1);
        }
    }
    names[9] = "Drums";
}

} // namespace

SongStart GbaEngine::setUpSong(Player& player) {
    const SongStart start = setUpGbaSong(player);
    if (start == SongStart::Playable) {
        nameGbaChannels(player);
    }
    return start;
}

void GbaEngine::stepTracks(Player& player) {
    stepGbaTracks(player);
}

void GbaEngine::forgetCarriedState(Player&) {}

std::unique_ptr<Engine> makeGbaEngine() {
    return std::make_unique<GbaEngine>();
}

} // namespace vemmo

// The engine's set-up and track step, and the state it forgets between songs.
#include "gb/gb_engine.h"

#include "gb/gb_song_setup.h"
#include "gb/gb_track.h"
#include "session/player.h"

#include <array>

namespace vemmo {

namespace {

constexpr std::array<const char*, 4> gbChannelNames = {"Square 1", "Square 2", "Wave", "Noise"};

} // namespace

SongStart GbEngine::setUpSong(Player& player) {
    const SongStart start = setUpGbSong(player, state);
    if (start == SongStart::Playable) {
        // A slot is named after the sound channel its header entry names, which need not be
        // the slot's own.
        for (std::size_t slot = 0; slot < gbChannelNames.size(); ++slot) {
            const auto kind = static_cast<std::size_t>(state.channels[slot].kind);
            player.session.channelNames[slot] =
                gbChannelNames[kind < gbChannelNames.size() ? kind : slot];
        }
        // The noise channel's drums play on the drum channel.
        player.session.channelNames[9] = "Noise";
    }
    return start;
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

// The engine's set-up and track step, and the state it forgets between songs.
#include "gb/gb_engine.h"

#include "gb/gb_song_setup.h"
#include "gb/gb_track.h"
#include "session/idle_ticks.h"
#include "session/played_tracks.h"
#include "session/player.h"

#include <algorithm>
#include <array>

namespace vemmo {

SongStart GbEngine::setUpSong(Player& player) {
    const SongStart start = setUpGbSong(player, state);
    if (start == SongStart::Playable) {
        // A slot is named after the sound channel its header entry names, which need not be
        // the slot's own.
        for (std::size_t slot = 0; slot < gbChannelKindNames.size(); ++slot) {
            const auto kind = static_cast<std::size_t>(state.channels[slot].kind);
            player.session.channelNames[slot] =
                gbChannelKindNames[kind < gbChannelKindNames.size() ? kind : slot];
        }
        // The noise channel's drums play on the drum channel.
        player.session.channelNames[9] = "Noise";
    }
    return start;
}

void GbEngine::stepTracks(Player& player) {
    stepGbTracks(player, state);
}

namespace {

// A slot outside the rows plays nothing; a channel whose stream has ended only lets its gate run.
bool slotSteps(int slot) {
    return slot >= 0 && slot < trackRowCount;
}

bool waitCounts(const GbEngineState& gb, int slot) {
    return !(slot < static_cast<int>(gb.flows.size()) &&
             gb.flows[static_cast<std::size_t>(slot)].ended);
}

} // namespace

std::int32_t GbEngine::skipIdleTicks(Player& player, std::int32_t most) {
    const int tracks = playedTrackCount(player.songHeader);
    std::int32_t ticks = most;
    for (int i = 0; i < tracks && ticks > 0; ++i) {
        const int slot = trackSlot(i);
        if (slotSteps(slot)) {
            ticks = std::min(ticks, trackIdleTicks(player.tracks[static_cast<std::size_t>(slot)],
                                                   waitCounts(state, slot), false));
        }
    }
    if (ticks > 0) {
        for (int i = 0; i < tracks; ++i) {
            const int slot = trackSlot(i);
            if (slotSteps(slot)) {
                TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
                track.newTick = true;
                passIdleTicks(track, waitCounts(state, slot), ticks);
            }
        }
    }
    // The loop count is the same after these ticks as after the last one: no flow changed.
    return ticks;
}

void GbEngine::forgetCarriedState(Player& player) {
    state = GbEngineState{};
    player.rom.lastBank = 0;
}

std::unique_ptr<Engine> makeGbEngine() {
    return std::make_unique<GbEngine>();
}

} // namespace vemmo

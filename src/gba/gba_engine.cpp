// The engine's set-up and track step.
#include "gba/gba_engine.h"

#include "gba/song_setup.h"
#include "gba/track_interpreter.h"
#include "session/idle_ticks.h"
#include "session/played_tracks.h"
#include "session/player.h"

#include <algorithm>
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

std::int32_t GbaEngine::skipIdleTicks(Player& player, std::int32_t most) {
    const int tracks = playedTrackCount(player.songHeader);
    std::int32_t ticks = most;
    for (int i = 0; i < tracks && ticks > 0; ++i) {
        const TrackState& track = player.tracks[static_cast<std::size_t>(trackSlot(i))];
        // The wait first: it alone often leaves nothing to pass over, and the gate's voice is
        // then never looked up.
        ticks = std::min(ticks, waitIdleTicks(track));
        if (track.sounding && !track.tied) {
            const std::int32_t gate = gateIdleTicks(track);
            // The voice cannot change before the commands run again.
            if (gate < ticks && !voiceEntryOf(player.instrumentMap, track.voice).hold) {
                ticks = gate;
            }
        }
    }
    if (ticks > 0) {
        for (int i = 0; i < tracks; ++i) {
            passIdleTicks(player.tracks[static_cast<std::size_t>(trackSlot(i))], true, ticks);
        }
    }
    return ticks;
}

void GbaEngine::forgetCarriedState(Player&) {}

std::unique_ptr<Engine> makeGbaEngine() {
    return std::make_unique<GbaEngine>();
}

} // namespace vemmo

// The engine's set-up and track step.
#include "gba/gba_engine.h"

#include "gba/song_setup.h"
#include "gba/track_interpreter.h"
#include "session/idle_ticks.h"
#include "session/played_tracks.h"
#include "session/player.h"

#include <algorithm>
#include <array>
#include <string>

namespace vemmo {

namespace {

// How many tracks have a channel of their own: slots 0-8 and 10-15.
constexpr std::size_t ownChannelTracks = 15;
static_assert(trackSlot(static_cast<int>(ownChannelTracks)) == 16);

// "Track 1" to "Track 15": made once, and copied whole into their places at every song's set-up.
const std::array<std::string, ownChannelTracks>& trackChannelNames() {
    static const std::array<std::string, ownChannelTracks> names = [] {
        std::array<std::string, ownChannelTracks> made;
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = "Track " + std::to_string(i + 1);
        }
        return made;
    }();
    return names;
}

// A track plays on the channel of its slot; the drum channel, which no track owns, carries the
// drums of every track.
void nameGbaChannels(Player& player) {
    static const std::string drumsName = "Drums";
    const std::array<std::string, ownChannelTracks>& trackNames = trackChannelNames();
    std::array<std::string, 16>& names = player.session.channelNames;
    const int named =
        std::min(playedTrackCount(player.songHeader), static_cast<int>(trackNames.size()));
    for (int i = 0; i < named; ++i) {
        names[static_cast<std::size_t>(trackSlot(i))] = trackNames[static_cast<std::size_t>(i)];
    }
    names[9] = drumsName;
}

} // namespace

SongStart GbaEngine::setUpSong(Player& player) {
    idleAfterStep_ = -1;
    const SongStart start = setUpGbaSong(player);
    if (start == SongStart::Playable) {
        nameGbaChannels(player);
    }
    return start;
}

void GbaEngine::stepTracks(Player& player) {
    if (player.displayShown) {
        idleAfterStep_ = -1;
        stepGbaTracks(player);
    } else {
        idleAfterStep_ = stepGbaTracksHeadless(player);
    }
}

std::int32_t GbaEngine::skipIdleTicks(Player& player, std::int32_t most) {
    const int tracks = playedTrackCount(player.songHeader);
    std::int32_t ticks = most;
    // The tracks have not changed since a headless step counted them.
    const bool counted = idleAfterStep_ >= 0;
    if (counted) {
        ticks = std::min(ticks, idleAfterStep_);
        idleAfterStep_ = -1;
    }
    for (int i = 0; i < tracks && ticks > 0 && !counted; ++i) {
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
        // Slots 0-8, then 10 on (trackSlot): slot 9 holds no track.
        TrackState* const slots = player.tracks.data();
        for (TrackState* track = slots; track < slots + std::min(tracks, 9); ++track) {
            passIdleTicks(*track, true, ticks);
        }
        for (TrackState* track = slots + 10; track < slots + tracks + 1; ++track) {
            passIdleTicks(*track, true, ticks);
        }
    }
    return ticks;
}

void GbaEngine::forgetCarriedState(Player&) {
    idleAfterStep_ = -1;
}

std::unique_ptr<Engine> makeGbaEngine() {
    return std::make_unique<GbaEngine>();
}

} // namespace vemmo

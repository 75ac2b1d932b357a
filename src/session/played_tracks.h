// The step of every track a song plays, once a tick, shared by both engines: each engine
// instantiates it with its own track step, so that the step is inlined into the loop.
#pragma once

#include "session/display_cells.h"
#include "session/player.h"
#include "session/song_header.h"

namespace vemmo {

// Shows each played track's command position in its "Loc" cell, then runs `stepTrack(player,
// slot, displayShown)` for it, in slot order. The loop is made twice, with and without a display,
// so that a headless step has no display code in it at all.
template <typename StepTrack> void stepPlayedTracks(Player& player, StepTrack stepTrack) {
    const int tracks = playedTrackCount(player.songHeader);
    if (player.displayShown) {
        for (int i = 0; i < tracks; ++i) {
            const int slot = trackSlot(i);
            player.display.rows[static_cast<std::size_t>(slot)].setNumber(
                TrackCell::Loc, player.tracks[static_cast<std::size_t>(slot)].position, formatHex);
            stepTrack(player, slot, true);
        }
    } else {
        for (int i = 0; i < tracks; ++i) {
            stepTrack(player, trackSlot(i), false);
        }
    }
}

} // namespace vemmo

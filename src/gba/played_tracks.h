// The step of every track a song plays, once a tick, shared by both engines: each engine
// instantiates it with its own track step, so that the step is inlined into the loop.
#pragma once

#include "gba/song_header.h"
#include "program.h"
#include "ui/model/display_cells.h"

namespace vemmo {

// Shows each played track's command position in its "Loc" cell, then runs `stepTrack(program,
// slot, displayShown)` for it, in slot order. The loop is made twice, with and without a display,
// so that a headless step has no display code in it at all.
template <typename StepTrack> void stepPlayedTracks(Program& program, StepTrack stepTrack) {
    const int tracks = playedTrackCount(program.songHeader);
    if (program.displayShown) {
        for (int i = 0; i < tracks; ++i) {
            const int slot = trackSlot(i);
            program.window.rows[static_cast<std::size_t>(slot)].setNumber(
                TrackCell::Loc, program.tracks[static_cast<std::size_t>(slot)].position, formatHex);
            stepTrack(program, slot, true);
        }
    } else {
        for (int i = 0; i < tracks; ++i) {
            stepTrack(program, trackSlot(i), false);
        }
    }
}

} // namespace vemmo

// The compact live view of `vemmo-cli play` on a terminal: the song, its counters and one line
// per track of the song, redrawn in place.
#pragma once

#include "ui/model/program.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemmo::cli {

// What the view shows now, one text per line: the two title lines joined, the song counters,
// and for each row the session has visited ("Loc" not empty) its track, note, voice and volume.
std::vector<std::string> liveViewLines(const Program& program);

struct LiveView {
    // Lines of the last drawing, which the next one overwrites.
    int linesDrawn = 0;
};

// Terminal text that replaces the last drawing with `lines`: cursor up, each line cleared and
// rewritten, and the lines of a longer previous drawing cleared.
std::string redrawLiveView(LiveView& view, const std::vector<std::string>& lines);

} // namespace vemmo::cli

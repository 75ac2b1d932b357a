// The view reads only the window state the sessions write, so it shows what the window would.
#include "cli/live_view.h"

#include "util/text.h"

#include <algorithm>

namespace vemmo::cli {

namespace {

std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string oneLineTitle(const std::string& title) {
    std::string line = title;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
}

} // namespace

std::vector<std::string> liveViewLines(const Program& program) {
    const SongDisplay& song = program.display.song;
    std::vector<std::string> lines;
    lines.push_back(terminalText(oneLineTitle(song.title)));
    const std::string limit =
        program.session.loopLimit == 0 ? "-" : std::to_string(program.session.loopLimit);
    lines.push_back("time " + padded(song.time, 6) + " beat " + padded(song.beat, 6) + " loop " +
                    padded(song.loop + "/" + limit, 7) + " tempo " + song.spd);
    for (std::size_t slot = 0; slot < program.display.rows.size(); ++slot) {
        const TrackDisplayRow& row = program.display.rows[slot];
        if (row.text(TrackCell::Loc).empty()) {
            continue;
        }
        std::string note = row.text(TrackCell::Note);
        // A chord held to the next one (the GB engine's steady notes) has no gate to light its
        // cells, yet it sounds.
        if (!row.isLit(TrackCell::Note) && !program.tracks[slot].sounding) {
            note = "-";
        }
        lines.push_back("  " + padded(row.text(TrackCell::Trk), 3) + (row.enabled ? " " : "x") +
                        " note " + padded(note, 14) + " voice " +
                        padded(row.text(TrackCell::Voic), 4) + " vol " + row.text(TrackCell::Vol));
    }
    return lines;
}

std::string redrawLiveView(LiveView& view, const std::vector<std::string>& lines) {
    std::string out;
    if (view.linesDrawn > 0) {
        out += "\r\x1b[" + std::to_string(view.linesDrawn) + "A";
    }
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < std::max(count, view.linesDrawn); ++i) {
        out += "\r\x1b[2K";
        if (i < count) {
            out += lines[i];
        }
        out += "\n";
    }
    if (view.linesDrawn > count) {
        // Back to just below the new last line, so the next drawing starts where this one did.
        out += "\x1b[" + std::to_string(view.linesDrawn - count) + "A";
    }
    view.linesDrawn = count;
    return out;
}

} // namespace vemmo::cli

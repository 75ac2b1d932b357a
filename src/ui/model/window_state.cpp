// Start-up state of the track display.
#include "ui/model/window_state.h"

namespace vemmo {

void resetTrackDisplay(WindowState& window) {
    for (int r = 0; r < trackRowCount; ++r) {
        TrackDisplayRow& row = window.rows[r];
        row.clearTexts();
        row.lit = {};
        row.setText(TrackCell::Trk, std::to_string(r <= 9 ? r + 1 : r));
    }
}

} // namespace vemmo

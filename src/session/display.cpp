// Start-up state of the track display.
#include "session/display.h"

namespace vemmo {

void resetTrackDisplay(SessionDisplay& display) {
    for (int r = 0; r < trackRowCount; ++r) {
        TrackDisplayRow& row = display.rows[r];
        row.clearTexts();
        row.lit = {};
        row.setText(TrackCell::Trk, std::to_string(r <= 9 ? r + 1 : r));
    }
}

} // namespace vemmo

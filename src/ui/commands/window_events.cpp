// Window events that steer a running song do so only through the session's flags and tempo,
// since they run inside the session's yield between two ticks.
#include "ui/commands/window_events.h"

#include "ui/commands/speed_commands.h"

namespace vemmo {

void onTrackBoxMouseDown(WindowState& window, int row, MouseButton button) {
    if (button != MouseButton::Right || row < 0 || row >= trackRowCount) {
        return;
    }
    for (int r = 0; r < trackRowCount; ++r) {
        window.rows[r].enabled = r == row;
    }
    window.Check2 = false;
}

void onAllTracksBoxClicked(WindowState& window, bool checked) {
    window.Check2 = checked;
    for (TrackDisplayRow& row : window.rows) {
        row.enabled = checked;
    }
}

void onKeyPress(Program& program, char key) {
    PlaybackSession& session = program.session;
    switch (key) {
    case '<':
    case ',':
        halveTempo(session);
        break;
    case '-':
    case '_':
        tempoMinusOne(session);
        break;
    case '+':
    case '=':
        tempoPlusOne(session);
        break;
    case '>':
    case '.':
        doubleTempo(session);
        break;
    default:
        break;
    }
}

bool confirmClose(Program& program) {
    MessageBox box;
    box.text = "Are you sure you want to close Vemmo?";
    box.title = "Confirm Close";
    box.buttons = MessageButtons::YesNo;
    box.defaultAnswer = MessageAnswer::No;
    return program.host->showMessage(box) == MessageAnswer::Yes;
}

void unloadWindow(Program& program) {
    program.session.manualStop = true;
    program.session.stopRequested = true;
    program.session.quitRequested = true;
    program.midiOut.close();
}

bool requestClose(Program& program) {
    if (!confirmClose(program)) {
        return false;
    }
    unloadWindow(program);
    return true;
}

} // namespace vemmo

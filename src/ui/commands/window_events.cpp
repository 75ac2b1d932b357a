// Window events that steer a running song do so only through the session's flags and tempo,
// since they run inside the session's yield between two ticks.
#include "ui/commands/window_events.h"

#include "catalog/user_data_folder.h"
#include "ui/commands/speed_commands.h"
#include "ui/model/catalog_loading.h"

#include <filesystem>

namespace vemmo {

namespace {

// The program's own name that switches the debug folder on.
constexpr const char* debugProgramName = "dodavave";

} // namespace

void startUp(Program& program, const std::string& programPath) {
    const std::filesystem::path path(programPath);
    // stem() drops the folder and the last extension, so the name matches with or without one.
    program.window.cD = path.stem().string() == debugProgramName;
    std::string folder = path.parent_path().string();
    // A path without a folder gives an empty parent. It must become "." before back() is called,
    // which is undefined on an empty string. "vemmo" ends as "./", "/opt/vemmo/vemmo" as
    // "/opt/vemmo/".
    if (folder.empty()) {
        folder = ".";
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    program.programFolder = folder;
    program.userDataFolder = userDataFolder();
    // Comes after the folders are set, because the catalogue's paths are built from them.
    loadCatalog(program);
    resetTrackDisplay(program.display);
}

void onRomTitleClicked(Program& program) {
    loadCatalog(program);
}

void onTrackBoxMouseDown(Program& program, int row, MouseButton button) {
    if (button != MouseButton::Right || row < 0 || row >= trackRowCount) {
        return;
    }
    for (int r = 0; r < trackRowCount; ++r) {
        program.display.rows[r].enabled = r == row;
    }
    // Set directly and not through onAllTracksBoxClicked, which would switch every row off and
    // undo the solo.
    program.window.Check2 = false;
}

void onAllTracksBoxClicked(Program& program, bool checked) {
    program.window.Check2 = checked;
    for (TrackDisplayRow& row : program.display.rows) {
        row.enabled = checked;
    }
}

void onKeyPress(Program& program, char key) {
    PlaybackSession& session = program.session;
    // Each pair is one key of a US keyboard with and without Shift, so the speed keys work either
    // way.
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
    // Any answer other than Yes keeps the window open.
    return program.host->showMessage(box) == MessageAnswer::Yes;
}

void unloadWindow(Program& program) {
    // These only set flags; a running session acts on them once it regains control, so the song
    // has not yet ended when this returns.
    program.session.manualStop = true;
    program.session.stopRequested = true;
    program.session.quitRequested = true;
    program.midiOut.close();
}

bool requestClose(Program& program) {
    // Asked before anything is changed, so after a No the song plays on undisturbed.
    if (!confirmClose(program)) {
        return false;
    }
    unloadWindow(program);
    return true;
}

} // namespace vemmo

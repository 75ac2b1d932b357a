// What the window does when the user acts: one slot per command. main() fills the slots with the
// toolkit-free commands; the window itself only draws, shows dialogs and calls these. An empty
// slot leaves its control in place doing nothing.
#pragma once

#include "ui/commands/output_commands.h"
#include "ui/model/window_state.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

struct WindowHandlers {
    // File menu (and the hidden buttons "Load ROM . . ." and "Export Song to .MID").
    std::function<void()> loadRom;
    std::function<void()> exportSong;

    // Control menu and the buttons of the upper area.
    std::function<void()> play;
    std::function<void()> stop;
    std::function<void()> songMinus;         // sD "-", "Song -1"
    std::function<void()> songPlus;          // sI "+", "Song +1"
    std::function<void()> songNumberEntered; // Enter in tstart
    std::function<void()> prevSong;          // "<" beside the song selector, "Prev Song"
    std::function<void()> nextSong;          // ">" beside the song selector, "Next Song"

    // The four speed buttons of the display panel.
    std::function<void()> speedHalve;
    std::function<void()> speedMinus;
    std::function<void()> speedPlus;
    std::function<void()> speedDouble;

    // Options menu. The window shows the check marks from the window state after each call.
    std::function<void()> toggleIgnoreMap;
    // The submenu "Sound": the sound picked, whether the loaded engine has a sound (the others
    // are greyed), the sound Play uses (checked), and "Stereo" for the console's sound.
    std::function<void(SoundChoice sound)> chooseSound;
    std::function<bool(SoundChoice sound)> soundAvailable;
    std::function<SoundChoice()> soundInUse;
    std::function<void()> toggleStereo;
    std::function<void()> toggleNoteNumbers;
    std::function<void()> toggleAutoAdvance;
    std::function<void()> toggleSongListAdvance;
    std::function<void()> toggleShuffle;
    std::function<void()> toggleChannelPositions;
    std::function<void()> loopLimitDialog;
    // "Add to Catalogue", for an image whose song table was found automatically.
    std::function<void()> addToCatalogue;
    std::function<bool()> canAddToCatalogue;
    // The submenu "MIDI Output": the outputs to offer when it opens, and the one picked.
    std::function<std::vector<MidiOutputChoice>()> midiOutputs;
    std::function<void(const std::optional<std::string>& port)> chooseMidiOutput;

    // Help menu.
    std::function<void()> supportedRoms;
    std::function<void()> about;

    // A character typed anywhere in the window, seen before the control that has the focus
    // (which still gets it).
    std::function<void(char key)> keyPressed;

    // The ROM title box was clicked.
    std::function<void()> titleBoxClicked;
    // A mouse button went down on the enable box of a track row (0-15); a left click goes on to
    // toggle the box, whose new state the window writes into the row before any handler runs.
    std::function<void(int row, bool rightButton)> trackBoxPressed;
    // The all-tracks box was clicked; its new state is already in the window state.
    std::function<void()> allTracksClicked;
    // The user picked an entry of a selector; the new index is already in the window state.
    std::function<void()> groupSelected;
    std::function<void()> songSelected;

    // The restart timer fired (every 20 ms while the window state arms it).
    std::function<void()> restartTimer;

    // The user asked to close the window: true lets it close. Without a handler it closes.
    std::function<bool()> closeRequested;
    // The window is closing for good.
    std::function<void()> unload;
};

} // namespace vemmo

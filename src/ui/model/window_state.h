// The window's state without any toolkit: the fields, the selectors, the options and the enabled
// state of the controls. The commands write here; a front end (the Qt window, the command line)
// renders it together with the session's display (session/display.h).
#pragma once

#include "session/display.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

// A drop-down list without free text. `index` is -1 when nothing is selected.
struct Selector {
    std::vector<std::string> entries;
    int index = -1;
};

// Controls whose enabled state the commands change.
struct EnabledControls {
    bool command3Stop = false; // Command3 "Stop"
    bool mStop = false;        // menu item "&Stop"
    bool command5Load = true;  // Command5 "Load ROM . . ."
    bool command10 = true;     // Command10 "Supported ROMs"
    bool command11Prev = true; // Command11 "<"
    bool command13Play = true; // Command13 "Play"
    bool sD = true;            // sD "-"
    bool tLoops = true;        // loop limit field
};

// The prompts of the ROM path field tFile: before any load, and after a failed one.
inline constexpr const char* startupRomPrompt = "To open a ROM use File -> Load ROM . . . (Ctrl+L)";
inline constexpr const char* failedLoadRomPrompt = "To open a ROM use \"Load ROM . . .\" -->";

// The sound a song plays with (Options -> Sound): the console's own sound chip, the cartridge's
// instruments as a SoundFont in the built-in synthesizer, or General MIDI programs.
enum class SoundChoice { Console, SoundFont, GeneralMidi };

struct WindowState {
    std::string tFile = startupRomPrompt;
    std::string Label23 = "No ROM Loaded";
    std::string gameName;
    std::string romCode;
    std::string ttable;
    std::string tSt2;
    std::string tend;
    std::string tstart;
    std::string tLoops = "2";
    std::string tmidi;

    Selector listGroups;
    Selector listSongs;

    bool cIMAP = false;
    bool cGBMode = false;
    // The user's choice, kept while the program runs; an engine that lacks it plays its own
    // default (see ui/commands/sound_choice.h).
    SoundChoice sound = SoundChoice::Console;
    // The console's sound honours the songs' panning commands; the cartridges play mono.
    bool stereo = false;
    bool cAuto = true;
    bool auto1 = false;
    bool auto2 = true;
    bool cRand = false;
    bool cD = false;
    bool Check2 = true;
    // "Show Channel Positions": every song's set-up shows the song's layout (its header and where
    // each track or channel starts). Off: a box would stop every song before it plays.
    bool showChannelPositions = false;

    // Why there is no sound, when the output chosen at start-up makes none: shown once, at the
    // first song that starts, rather than in the way of a window that has only just opened.
    std::string silenceNotice;

    // The restart timer: armed, it runs its handler once the current command has returned.
    bool Timer1 = false;
    // An export chosen while a song played: Timer1 runs it once that song has ended.
    bool exportPending = false;
    // The last failure to write vemmo.stt that was shown; the same failure is not shown again
    // at every song start.
    std::string shownNowPlayingProblem;
    // Where the open and save dialogs start: the folder of the last ROM chosen and of the last
    // export; empty until there was one.
    std::string lastRomFolder;
    std::string lastExportFolder;

    EnabledControls enabled;
};

} // namespace vemmo

/*
 * Binds each control of the window to the command that carries it out. The result is a set of
 * small functions that hold references into one Program, so the window can run commands without
 * knowing them. Some commands get the whole Program, others only its window state, session or
 * display. Nothing runs while the set is built; state is read when a control is used, and the
 * Program must outlive the handlers.
 */
#include "ui/qt/command_wiring.h"

#include "ui/commands/catalog_commands.h"
#include "ui/commands/navigation_commands.h"
#include "ui/commands/option_commands.h"
#include "ui/commands/output_commands.h"
#include "ui/commands/playback_commands.h"
#include "ui/commands/rom_commands.h"
#include "ui/commands/sound_choice.h"
#include "ui/commands/speed_commands.h"
#include "ui/commands/window_events.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/program.h"
#include "ui/model/selectors.h"
#include "ui/model/song_lists.h"

namespace vemmo {

WindowHandlers commandHandlers(Program& program) {
    // The functions below capture the objects these references name, not the local names, so they
    // stay valid after this function returns for as long as `program` stays in place.
    WindowState& window = program.window;
    PlaybackSession& session = program.session;
    WindowHandlers h;
    h.loadRom = [&program] { loadRomFromDialog(program); };
    h.exportSong = [&program] { exportSong(program); };

    h.play = [&program] { play(program); };
    h.stop = [&program] { stop(program); };
    h.songMinus = [&program] { songMinusOne(program); };
    h.songPlus = [&program] { songPlusOne(program); };
    h.songNumberEntered = [&program] { songNumberEntered(program); };
    h.prevSong = [&program] { prevSong(program); };
    h.nextSong = [&program] { nextSong(program); };

    h.speedHalve = [&session] { halveTempo(session); };
    h.speedMinus = [&session] { tempoMinusOne(session); };
    h.speedPlus = [&session] { tempoPlusOne(session); };
    h.speedDouble = [&session] { doubleTempo(session); };

    h.toggleIgnoreMap = [&window] { toggleIgnoreMap(window); };
    h.chooseSound = [&window](SoundChoice sound) { chooseSound(window, sound); };
    h.soundAvailable = [&program](SoundChoice sound) { return soundAvailable(program, sound); };
    h.soundInUse = [&program] { return soundInUse(program); };
    h.toggleStereo = [&window] { toggleStereo(window); };
    h.toggleNoteNumbers = [&program] { toggleNoteNumbers(program.display); };
    h.toggleAutoAdvance = [&window] { toggleAutoAdvance(window); };
    h.toggleSongListAdvance = [&window] { toggleSongListAdvance(window); };
    h.toggleShuffle = [&window] { toggleShuffle(window); };
    h.toggleChannelPositions = [&window] { toggleChannelPositions(window); };
    h.loopLimitDialog = [&program] { setLoopLimit(program); };
    h.addToCatalogue = [&program] { addToCatalogue(program); };
    h.canAddToCatalogue = [&program] { return canAddToCatalogue(program); };
    h.midiOutputs = [&program] { return midiOutputChoices(program); };
    // The optional is passed on as it is, so a choice without a port name reaches the command too.
    h.chooseMidiOutput = [&program](const std::optional<std::string>& port) {
        chooseMidiOutput(program, port);
    };

    h.supportedRoms = [&program] { showSupportedRoms(program); };
    h.about = [&program] { showAbout(program); };

    h.keyPressed = [&program](char key) { onKeyPress(program, key); };
    h.titleBoxClicked = [&program] { onRomTitleClicked(program); };
    h.trackBoxPressed = [&program](int row, bool rightButton) {
        // Any button other than the right one counts as the left.
        onTrackBoxMouseDown(program, row, rightButton ? MouseButton::Right : MouseButton::Left);
    };
    // Check2 is read at the click, so the window must store the box's new state before it calls
    // this.
    h.allTracksClicked = [&program] { onAllTracksBoxClicked(program, program.window.Check2); };
    h.groupSelected = [&program] { onListGroupSelected(program); };
    h.songSelected = [&window] { onListSongSelected(window); };

    h.restartTimer = [&program] { onTimer1(program); };
    // An answer of false keeps the window open.
    h.closeRequested = [&program] { return confirmClose(program); };
    // The window calls this when it closes and again from its destructor, so the command has to
    // bear a second run.
    h.unload = [&program] { unloadWindow(program); };
    return h;
}

} // namespace vemmo

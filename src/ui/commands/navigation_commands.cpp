// The navigation commands change tstart or the song selector; they start nothing themselves
// unless a song plays, and then startSong turns the start into a restart request.
#include "ui/commands/navigation_commands.h"

#include "ui/commands/playback_commands.h"
#include "ui/model/selectors.h"
#include "ui/model/song_lists.h"

namespace vemmo {

namespace {

void restartIfPlaying(Program& program) {
    if (program.session.playing) {
        startSong(program);
    }
}

// Song -1 and Song +1 move the song selector with the number, as typing it and Enter does.
void showSongNumber(Program& program, std::int32_t songNumber) {
    setSongNumber(program.window, songNumber);
    selectSongInLists(program, songNumber);
}

int randomEntry(Program& program, int count) {
    // The cast cuts off the fraction: 0.5 with a count of 9 gives 4. A random value below 1
    // therefore keeps the result below the count.
    return static_cast<int>(program.host->random() * count);
}

} // namespace

void songMinusOne(Program& program) {
    // Set even when the number is already 0 and nothing moves.
    program.session.manualStop = true;
    // The typed text is put in order before it is read as a number, since the step is counted from
    // it.
    normaliseSongNumber(program.window);
    const std::int32_t value = currentSongNumber(program.window);
    if (value > 0) {
        showSongNumber(program, value - 1);
        restartIfPlaying(program);
    }
}

void songPlusOne(Program& program) {
    program.session.manualStop = true;
    normaliseSongNumber(program.window);
    const std::int32_t value = currentSongNumber(program.window);
    if (value < songNumberCeiling) {
        showSongNumber(program, value + 1);
        restartIfPlaying(program);
    }
    // The random number is drawn after the step and replaces it, also when the ceiling left no
    // step to make. It ranges from 0 to one below songNumberCeiling.
    if (program.window.cRand) {
        showSongNumber(program, randomEntry(program, songNumberCeiling));
        restartIfPlaying(program);
    }
}

void songNumberEntered(Program& program) {
    normaliseSongNumber(program.window);
    selectSongInLists(program, currentSongNumber(program.window));
}

void prevSong(Program& program) {
    program.session.manualStop = true;
    const Selector& songs = program.window.listSongs;
    // At the first entry, or with an empty list, neither the selection nor a playing song changes.
    if (!songs.entries.empty() && songs.index > 0) {
        selectListSong(program.window, songs.index - 1);
        restartIfPlaying(program);
    }
}

void nextSong(Program& program) {
    program.session.manualStop = true;
    const Selector& songs = program.window.listSongs;
    const int count = static_cast<int>(songs.entries.size());
    if (!songs.entries.empty() && songs.index < count - 1) {
        selectListSong(program.window, songs.index + 1);
        restartIfPlaying(program);
    }
    if (program.window.cRand) {
        program.host->seedRandomFromTime();
        // A list of one has nothing else to draw, but its song still restarts if it is playing.
        if (count > 1) {
            selectListSong(program.window, randomEntry(program, count));
        }
        if (count > 0) {
            restartIfPlaying(program);
        }
    }
}

// Picks the next song without starting it: random order comes before stepping, and auto1, which
// works on song numbers, before auto2, which works on the list. At the highest number or the last
// entry the selection stays.
void advanceAutomatically(Program& program) {
    WindowState& window = program.window;
    const Selector& songs = window.listSongs;
    const int count = static_cast<int>(songs.entries.size());
    if (window.cRand) {
        program.host->seedRandomFromTime();
        // Only the number is set here, unlike Song +1, which also selects the song in the lists.
        if (window.auto1) {
            setSongNumber(window, randomEntry(program, songNumberCeiling));
        } else if (window.auto2 && count >= 2) {
            selectListSong(window, randomEntry(program, count));
        }
    } else if (window.auto1) {
        normaliseSongNumber(window);
        const std::int32_t value = currentSongNumber(window);
        if (value < songNumberCeiling) {
            setSongNumber(window, value + 1);
        }
    } else if (window.auto2 && count > 0 && songs.index < count - 1) {
        selectListSong(window, songs.index + 1);
    }
    // Switched on in every case, even when no branch moved the selection.
    window.Timer1 = true;
}

} // namespace vemmo

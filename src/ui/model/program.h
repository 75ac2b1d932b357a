// Everything the window owns for the life of the program, in one aggregate passed by reference.
// There are no globals: a test builds as many programs as it likes.
#pragma once

#include "catalog/catalog.h"
#include "catalog/song_list.h"
#include "engines/engine_table.h"
#include "engines/song_table_detection.h"
#include "midi/audio_output.h"
#include "session/player.h"
#include "ui/model/window_state.h"
#include "util/text_file.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// The entry number of an image the catalogue does not know whose song table detection found;
// above the catalogue's slots, so no lookup ever finds it and a reload leaves it alone.
inline constexpr int detectedEntryNumber = catalogSlots + 1;

// What Load ROM made of such an image: an entry from its header and the table found, and the
// song list of all its songs, kept in memory rather than in a data file.
struct DetectedRom {
    RomCatalogEntry entry;
    DetectedSongTable found;
    std::vector<std::string> songListLines;
};

// The window's program is a player (session/player.h) with what only the window has: the
// catalogue, the song lists, the engines and the window's fields.
struct Program : Player {
    // Folder of the running program, ending with "/"; the data folder lies in it.
    std::string programFolder;
    // When not empty, the folder (ending with "/") the data files are read from instead of the
    // data folder of baseFolder; the command line's --data sets it. Status files stay put.
    std::string dataFolderOverride;

    // The user's own data folder (ending with "/"), read after the data folder; empty: none.
    std::string userDataFolder;

    RomCatalog catalog;
    // 1 to catalogCount, detectedEntryNumber for the image in `detectedRom`, or 0 for none.
    int currentCatalogIndex = 0;
    std::optional<DetectedRom> detectedRom;
    SongList songList;
    // By song number: the entries of the current song table that are the game's placeholders
    // (findEmptySongs), which the song selector marks "(empty)". Empty before the first ROM.
    std::vector<bool> emptySongs;
    // The last reading of a song list file and the file's stamp then: the passes over the list
    // that one Load ROM or one export makes (the groups, the first group's songs, the song's
    // group, its title) read it once while it does not change.
    struct SongListReading {
        std::string path;
        FileStamp stamp;
        std::shared_ptr<const std::vector<std::string>> lines;
    } songListReading;

    // One instance of each engine, made when its first song plays.
    EngineSet engines;

    // The MIDI output chosen in the Options menu: a port name, or nothing for the default output.
    std::optional<std::string> midiPortChoice;
    // The ROM and song table whose SoundFont the output plays when the sound "SoundFont" put the
    // built-in synthesizer in place; empty otherwise.
    std::string gameInstrumentsOutput;

    // Opens the audio output the console's sound plays through at a song's start (tests put a
    // recorder in place); nothing, with one sentence why, when there is none.
    std::function<std::unique_ptr<AudioOutput>(int sampleRate, std::string& silenceReason)>
        openAudio = openAudioOutput;
    // The last reason shown for a song without the console's sound, so that a machine without
    // audio says it once, not at every song.
    std::string shownAudioSilence;

    WindowState window;
};

// The folder that holds the data folder and receives the status files. In debug mode (the hidden
// flag cD) it is the fixed folder "vemmo/" in the user's home folder; otherwise the program's own.
inline std::string baseFolder(const Program& program) {
    if (program.window.cD) {
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + "/vemmo/";
    }
    return program.programFolder;
}

// The folder (ending with "/") that receives the status files vemmo.stt and vemmo.xtt: the base
// folder when it can be written (a build tree, a portable copy), else $XDG_STATE_HOME/vemmo/
// (~/.local/state/vemmo/ by default), made when missing. An installed program's own folder is not
// the user's to write.
std::string statusFolder(const Program& program);

// The data folder (ending with "/"): the --data folder, else the one of baseFolder.
inline std::string dataFolder(const Program& program) {
    if (!program.dataFolderOverride.empty()) {
        return program.dataFolderOverride;
    }
    return baseFolder(program) + "data/";
}

// Where the data file `name` is read from: the data folder's, else the user's own when only
// that one exists (a game the user added), else the data folder's, whose absence is then named.
inline std::string dataFilePath(const Program& program, const std::string& name) {
    const std::string shipped = dataFolder(program) + name;
    std::error_code error;
    if (program.userDataFolder.empty() || std::filesystem::exists(shipped, error)) {
        return shipped;
    }
    const std::string own = program.userDataFolder + name;
    return std::filesystem::exists(own, error) ? own : shipped;
}

} // namespace vemmo

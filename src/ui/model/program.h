// Everything the window owns for the life of the program, in one aggregate passed by reference.
// There are no globals: a test builds as many programs as it likes.
#pragma once

#include "catalog/catalog.h"
#include "catalog/song_list.h"
#include "engines/engine_table.h"
#include "session/player.h"
#include "ui/model/window_state.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace vemmo {

// The window's program is a player (session/player.h) with what only the window has: the
// catalogue, the song lists, the engines and the window's fields.
struct Program : Player {
    Program() = default;
    // A program that never reads a song list, such as a worker of a batch export: its song
    // tables, most of a program's memory, are left empty.
    struct WithoutSongTables {};
    explicit Program(WithoutSongTables) : songList{{}, {}, {}} {}

    // Folder of the running program, ending with "/"; the data folder lies in it.
    std::string programFolder;
    // When not empty, the folder (ending with "/") the data files are read from instead of the
    // data folder of baseFolder; the command line's --data sets it. Status files stay put.
    std::string dataFolderOverride;

    RomCatalog catalog;
    int currentCatalogIndex = 0;
    SongList songList;

    // One instance of each engine, made when its first song plays.
    EngineSet engines;

    // The MIDI output chosen in the Options menu: a port name, or nothing for the default output.
    std::optional<std::string> midiPortChoice;
    // The ROM and song table whose SoundFont the output plays when "Game Instruments" put the
    // built-in synthesizer in place; empty otherwise.
    std::string gameInstrumentsOutput;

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

// Where the data file `name` is read from.
inline std::string dataFilePath(const Program& program, const std::string& name) {
    if (!program.dataFolderOverride.empty()) {
        return program.dataFolderOverride + name;
    }
    return baseFolder(program) + "data/" + name;
}

} // namespace vemmo

// Everything the window owns for the life of the program, in one aggregate passed by reference.
// There are no globals: a test builds as many programs as it likes.
#pragma once

#include "catalog/catalog.h"
#include "catalog/instrument_map.h"
#include "catalog/song_list.h"
#include "gb/gb_channel_state.h"
#include "gba/playback_session.h"
#include "gba/song_header.h"
#include "gba/track_state.h"
#include "midi/midi_device.h"
#include "midi/midi_out.h"
#include "midi/smf_writer.h"
#include "rom/rom_image.h"
#include "ui/model/host.h"
#include "ui/model/window_state.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace vemmo {

struct Program {
    Program() { connect(); }
    // A program that never reads a song list, such as a worker of a batch export: its song
    // tables, most of a program's memory, are left empty.
    struct WithoutSongTables {};
    explicit Program(WithoutSongTables) : songList{{}, {}, {}} { connect(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The front end's platform edge; set before any command runs.
    Host* host = nullptr;
    // Folder of the running program, ending with "/"; the data folder lies in it.
    std::string programFolder;
    // When not empty, the folder (ending with "/") the data files are read from instead of the
    // data folder of baseFolder; the command line's --data sets it. Status files stay put.
    std::string dataFolderOverride;

    RomCatalog catalog;
    int currentCatalogIndex = 0;
    SongList songList;
    InstrumentMap instrumentMap;

    PlaybackSession session;
    SongHeader songHeader;
    TrackStates tracks{};
    ChordTextSets chordTexts{};
    GbChannelStates gbChannels{};
    GbSongState gbSong;
    LengthTable lengths{};
    // The program last selected on the drum channel; survives from song to song.
    int drumChannelProgram = 0;

    // An export stops after this many ticks, so that every export ends.
    std::int32_t exportTickLimit = 2000000;
    // ... and once its track holds this many bytes, so that the file stays valid.
    std::int32_t exportByteLimit = 1 << 30;

    // The MIDI output chosen in the Options menu: a port name, or nothing for the default output.
    std::optional<std::string> midiPortChoice;

    RomImage rom;
    std::unique_ptr<MidiDevice> midiDevice = std::make_unique<NullMidiDevice>();
    MidiOut midiOut;
    SmfWriter smfWriter;

    WindowState window;
    // False when nothing shows the window's track and song display, as in a headless export:
    // the engines then neither format nor write the cells they update at every tick and event.
    bool displayShown = true;
    // False for the workers of a batch export: a batch plays no song, and hundreds of writes of
    // the song status file at once would only cost time (each is a rename in one folder).
    bool songStatusFileWritten = true;
    // Set for the workers of a batch export: the lines of the game's instrument map, read once
    // for the batch and read from by each song's set-up while its path is the map's.
    std::shared_ptr<const InstrumentMapText> instrumentMapText;

    void connect() {
        midiOut.device = midiDevice.get();
        midiOut.writer = &smfWriter;
        resetTrackDisplay(window);
    }

    // Replaces the output device; the old one is closed first if it is open.
    void setMidiDevice(std::unique_ptr<MidiDevice> device) {
        midiOut.close();
        midiDevice = std::move(device);
        midiOut.device = midiDevice.get();
    }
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

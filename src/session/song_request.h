// What a session plays: the front ends fill it in, the engines read it and nothing else of the
// window.
#pragma once

#include "midi/smf_layout.h"

#include <cstdint>
#include <string>

namespace vemmo {

enum class SessionMode {
    // In real time through the MIDI device, paced by the host's clock.
    Play,
    // As fast as it goes, into the MIDI file that the export has begun.
    Export,
};

// Whose instruments the MIDI is meant for: General MIDI programs through the instrument map, or
// the cartridge's own voices in the SoundFont built from it (bank = voice table, program = voice).
enum class Instruments {
    General,
    Game,
};

struct SongRequest {
    std::string romPath;
    std::int32_t songTableOffset = 0;
    std::int32_t songNumber = 0;
    // Completed passes of the first track's loop; 0 means no limit.
    int loopLimit = 0;
    SessionMode mode = SessionMode::Play;
    // The game's instrument map file; none when empty.
    std::string instrumentMapPath;
    // "Ignore MIDI MAP": the map file is not read, the defaults stay.
    bool ignoreInstrumentMap = false;
    // "GB Mode" of the voice mapping.
    bool gbMode = false;
    // The set-up shows the song's layout through Host::showSongLayout: its table entry, header,
    // voice table and the start of every track or channel.
    bool showSongLayout = false;
    // The folder (ending with "/") that receives the song status file vemmo.xtt.
    std::string statusFolder;
    // How an export marks the song's loop, and the layout of its file (0 or 1).
    LoopMarkerStyle loopMarkers = LoopMarkerStyle::LoopStart;
    int fileFormat = 0;
    // With the game's instruments the instrument map is not read, every track keeps its own
    // channel and its keys, and a voice change selects `instrumentBank` and the voice number.
    Instruments instruments = Instruments::General;
    // The SoundFont bank of the song's voice table.
    int instrumentBank = 0;
};

} // namespace vemmo

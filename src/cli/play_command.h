// The core of `vemmo-cli play`, apart from its terminal, so that tests can drive it.
#pragma once

#include "ui/model/program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo::cli {

struct PlayOptions {
    std::string romPath;
    std::optional<std::string> song;
    std::optional<std::string> loops;
    std::optional<std::string> port;
    // --table and --engine as export takes them; empty and none: the catalogue's.
    std::string table;
    std::optional<std::string> engine;
    std::string map;
    // --instruments game: the built-in synthesizer with the cartridge's SoundFont (GBA only).
    bool gameInstruments = false;
    // --instruments as typed.
    std::string instruments = "gm";
    // --sound as typed: console, soundfont or gm; empty: the engine's default (the console's
    // sound where the engine has it, else gm).
    std::string sound;
    // --stereo: the console's sound honours the panning commands.
    bool stereo = false;
};

// Loads the ROM and checks the song (its range), the map and the sound (--sound, --instruments)
// before any output is chosen, showing what is wrong through the host; the sound is then the
// window's choice. A GBA song asked for with the console's sound is told it plays General MIDI.
// exitSuccess with the song to play in `songNumber`, or the command's exit status.
int preparePlay(Program& program, const PlayOptions& options, std::int32_t& songNumber);

// After preparePlay: fills the song box and the loop limit and plays as the Play button does (the
// song ends without advancing). 0 when the song played, 1 when it could not start.
int playPrepared(Program& program, const PlayOptions& options, std::int32_t songNumber);

// Both of them. Loads the ROM, fills the song box and the loop limit, and plays as the Play button
// does (the song ends without advancing). A song outside the ROM's songs is refused with a message.
// The group that lists the song is selected first, so the title is the song's own. 0 when the song
// played, 1 when it could not start.
int playFromCommandLine(Program& program, const PlayOptions& options);

// Why the port that --port names cannot be used: no port's name contains `name`. The text lists
// the ports there are. Nothing when one matches.
std::optional<std::string> unmatchedPortProblem(const std::string& name,
                                                const std::vector<std::string>& portNames);

} // namespace vemmo::cli

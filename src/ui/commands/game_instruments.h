// The cartridge's own instruments for a song: the SoundFont bank of its voice table, the SoundFont
// that the built-in synthesizer plays it with, and the window's sound "SoundFont".
#pragma once

#include "engines/engine_table.h"
#include "instruments/soundfont_builder.h"
#include "session/song_request.h"
#include "ui/model/program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// What a GB cartridge gets when it asks for its instruments.
inline constexpr const char* gbGameInstrumentsProblem =
    "Game instruments for GB cartridges: the GB engine does not have them yet.";

// Why songs of `engine` cannot play with the game's instruments, or nothing when they can.
std::optional<std::string> gameInstrumentsProblem(const EngineKind* engine);

// The voice tables of a SoundFont, in bank order, and the bank of one song's table among them.
struct GameInstrumentBanks {
    std::vector<SongVoiceTable> tables;
    int bank = 0;
    // Songs of the range whose header names no voice table.
    std::vector<std::string> warnings;
};

// The distinct voice tables of songs `firstSong` to `lastSong` (the banks `vemmo-cli soundfont`
// writes) and the bank of song `song`; a song outside the range whose table none of them names
// gets the next bank. Nothing, with the reason in `problem`, when `song` names no voice table.
std::optional<GameInstrumentBanks> gameInstrumentBanks(const RomImage& rom, std::int32_t songTable,
                                                       std::int32_t firstSong,
                                                       std::int32_t lastSong, std::int32_t song,
                                                       std::string& problem);

// The same read from the ROM file at `romPath`; the problem names the file when it cannot be read.
std::optional<GameInstrumentBanks>
gameInstrumentBanks(const std::string& romPath, std::int32_t songTable, std::int32_t firstSong,
                    std::int32_t lastSong, std::int32_t song, std::string& problem);

// The SoundFont of the banks, built from the ROM file at `romPath`; tables[i] is bank
// firstBank + i. Its error names the file.
GameSoundFont gameInstrumentSoundFont(const std::string& romPath,
                                      const std::vector<SongVoiceTable>& tables,
                                      const std::string& name, int firstBank = 0);

// The SoundFont a song plays with: its own voice table alone, in the bank its MIDI selects.
GameSoundFont songSoundFont(const std::string& romPath, const GameInstrumentBanks& banks,
                            const std::string& name);

// Writes `soundFont` into a new file of the system's temporary folder and gives its path; empty,
// with the reason in `problem`, when it cannot. The caller removes the file.
std::string writeTemporarySoundFont(const GameSoundFont& soundFont, std::string& problem);

// The game's instruments can play: the loaded ROM is a GBA cartridge.
bool gameInstrumentsAvailable(const Program& program);

// Before a song of the window plays. With the SoundFont as the sound in use (a GBA cartridge),
// the request asks for the game's instruments in the bank of the song's voice table, and the
// output becomes the built-in synthesizer with the SoundFont of that table alone (built again
// only when the next song has another table). Otherwise an output that the option had put in place
// gives way to the chosen one. When the SoundFont or the synthesizer cannot be had, a box says why
// and the song plays with General MIDI programs through the output there was.
void applyGameInstruments(Program& program, SongRequest& request);

} // namespace vemmo

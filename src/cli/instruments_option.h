// --instruments of export, play and render: General MIDI programs through the instrument map
// (gm, the default), or the cartridge's own instruments (game) for GBA cartridges.
#pragma once

#include "cli/song_source.h"
#include "instruments/song_voice_tables.h"
#include "ui/commands/batch_export.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo::cli {

inline constexpr const char* generalInstrumentsName = "gm";
inline constexpr const char* gameInstrumentsName = "game";

// Registers --instruments gm|game on `command`.
CLI::Option* addInstrumentsOption(CLI::App& command, std::string& instruments,
                                  const std::string& description);

// Sets `request` to the game's instruments with the bank of song `song`'s voice table among the
// tables of the source's song range (the catalogue's, as `soundfont` writes them; one song
// alone when --table gives the table). `banks` receives the SoundFont's tables. The refusal in
// the user's words, or nothing.
std::optional<std::string> useGameInstruments(ExportRequest& request, const SongSource& source,
                                              std::int32_t song,
                                              std::vector<SongVoiceTable>* banks = nullptr);

// The same for every song of a batch: each song gets the bank of its own voice table.
std::optional<std::string> useGameInstruments(BatchExportRequest& batch, const SongSource& source);

} // namespace vemmo::cli

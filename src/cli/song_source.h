// What play, export and render share before a song starts: the ROM loaded through the catalogue
// (or taken as it is when --table names its song table), the request built from it, the check
// that the song exists, and the refusal of an output that is one of the inputs.
#pragma once

#include "ui/commands/song_export.h"
#include "ui/model/program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo::cli {

// The options of a subcommand that names a song of a ROM.
struct SongSourceOptions {
    std::string rom;
    // --table as typed; empty: the catalogue's song table.
    std::string table;
    // --engine as typed ("gba", "gb" or "gbc"); none: the catalogue's engine, or for a ROM the
    // catalogue does not know the detected one (or that of the platform its header names).
    std::optional<std::string> engine;
    std::string map;
    int loops = 2;
};

struct SongSource {
    // The catalogue knows the ROM, or detection found its table: the track name holds the game's
    // name and the song's title.
    bool identified = false;
    // The song table is the catalogue's, so its song range holds.
    bool catalogueRange = false;
    std::int32_t firstSong = 0;
    std::int32_t lastSong = 0;
    // Everything but the song and the output.
    ExportRequest request;
};

// Loads the ROM for a song. Without --table, or when `catalogueRequired`, a ROM the catalogue
// refuses has its box shown and gives nothing. With --table, a ROM the catalogue does not know is
// used as it is, the GBA engine unless --engine says otherwise.
std::optional<SongSource> loadSongSource(Program& program, const SongSourceOptions& options,
                                         bool catalogueRequired);

// The same for a song that plays through the window's commands: the song table and engine of
// the options become those of the current entry, and a ROM the catalogue does not know gets an
// entry of its own (uncounted, so no lookup ever finds it) when --table is given.
bool loadRomForPlay(Program& program, const SongSourceOptions& options);

// The source of the song the window's commands would play now, after loadRomForPlay.
SongSource currentSongSource(const Program& program, const SongSourceOptions& options);

// Why `songNumber` is no song of the source, in the user's words, or nothing when it is one:
// outside the catalogue entry's song range, or, for a ROM the catalogue does not know, without a
// song header at its table entry.
std::optional<std::string> missingSongProblem(const SongSource& source, std::int32_t songNumber);

// The track name of an export: the game's name, " - " and the song's title where the catalogue
// knows the game.
std::string exportTrackName(Program& program, const SongSource& source, std::int32_t songNumber);

// Why writing `output` would destroy one of `inputs` (the same file after links are followed,
// by device and inode), or nothing. An output that does not exist yet destroys nothing.
std::optional<std::string> overwrittenInputProblem(const std::string& output,
                                                   const std::vector<std::string>& inputs);

// The files a command reads besides the ROM: the instrument map.
std::vector<std::string> inputFiles(const Program& program, const SongSourceOptions& options);

} // namespace vemmo::cli

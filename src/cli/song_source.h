// What play, export and render share before a song starts: the ROM loaded through the catalogue
// (or taken as it is when --table names its song table), the request built from it, the checks
// that the song exists and that the map --map names can be read, and the files the command reads.
#pragma once

#include "ui/commands/song_export.h"
#include "ui/commands/status_file.h"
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

// Loads the ROM for a song that is written to a file. Without --table, or when
// `catalogueRequired`, a ROM the catalogue refuses has its box shown and gives nothing. With
// --table, a ROM the catalogue does not know is used as it is, the GBA engine unless --engine says
// otherwise. A map named by --map that cannot be read whole is refused as well.
std::optional<SongSource> loadSongSource(Program& program, const SongSourceOptions& options,
                                         bool catalogueRequired);

// The same for a song that plays through the window's commands: the song table and engine of
// the options become those of the current entry, and a ROM the catalogue does not know gets an
// entry of its own (uncounted, so no lookup ever finds it) when --table is given. The map is
// checked as loadSongSource checks it.
bool loadRomForPlay(Program& program, const SongSourceOptions& options);

// The source of the song the window's commands would play now, after loadRomForPlay.
SongSource currentSongSource(const Program& program, const SongSourceOptions& options);

// Why `songNumber` is no song of the source, in the user's words, or nothing when it is one:
// outside the catalogue entry's song range, or, for a ROM the catalogue does not know, without a
// song header at its table entry.
std::optional<std::string> missingSongProblem(const SongSource& source, std::int32_t songNumber);

// The song's title where the song list first names it; empty for a song it does not name and for
// a ROM that neither the catalogue nor detection knows.
std::string songTitle(Program& program, const SongSource& source, std::int32_t songNumber);

// The track name of an export: the game's name, " - " and the song's title where the catalogue
// (or detection) knows the game; the name alone for an untitled song.
std::string exportTrackName(Program& program, const SongSource& source, std::int32_t songNumber);

// What vemmo.stt says of the source's game: the ROM, the entry's code (the header's for a ROM
// nobody knows) and the game's name; the title is the song's to fill in.
NowPlayingSong nowPlayingGame(const Program& program, const SongSource& source);

// Why the instrument map that --map names cannot be used (it cannot be read, or a line of it is
// wrong: the message names the file and the line), or nothing. A map asked for by name is not
// half applied, as the catalogue's own map is after a warning.
std::optional<std::string> namedMapProblem(const SongSourceOptions& options);

// The files a command reads besides the ROM: the instrument map.
std::vector<std::string> inputFiles(const Program& program, const SongSourceOptions& options);

} // namespace vemmo::cli

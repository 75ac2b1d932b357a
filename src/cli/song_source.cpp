// Loading a ROM for one song, shared by play, export and render.
#include "cli/song_source.h"

#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "rom/rom_image.h"
#include "rom/rom_mapping.h"
#include "ui/commands/batch_export.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "ui/model/song_lists.h"
#include "util/number_text.h"

#include <algorithm>
#include <memory>

namespace vemmo::cli {

namespace {

std::string songText(std::int32_t number) {
    return hexFieldText(number);
}

// Opens the image at `path` with its pages mapped: these checks read a few bytes of it.
bool openMappedRom(RomImage& rom, const std::string& path, std::string& error) {
    rom.path = path;
    rom.sharedFile = mapRomFile(path, error);
    return rom.sharedFile != nullptr && openRom(rom, error);
}

// Whether the ROM's song table has a song header for `songNumber`, read as the engines' set-ups
// read it. A ROM that cannot be read passes: the export then names the file and the reason.
bool hasSongHeader(const ExportRequest& request, std::int32_t songNumber) {
    RomImage rom;
    std::string error;
    if (!openMappedRom(rom, request.romPath, error)) {
        return true;
    }
    const EngineKind* engine = engineByKeyword(request.engine);
    const bool found = engine == nullptr ||
                       engine->entryHasSongHeader(rom, request.songTableOffset +
                                                           engine->songEntrySize * songNumber);
    closeRom(rom);
    return found;
}

// The engine of the platform the image's headers name, for a song table given on the command
// line without --engine: the GBA engine where they name none.
std::string platformEngine(const std::string& path) {
    RomImage rom;
    std::string error;
    const EngineKind* engine = nullptr;
    if (openMappedRom(rom, path, error)) {
        engine = engineByPlatform(detectPlatform(rom, path).platform);
        closeRom(rom);
    }
    return std::string(engine != nullptr ? engine->keyword : engineKinds()[0].keyword);
}

// Whether the current entry is one of the catalogue's or the one detection made.
bool hasEntry(const Program& program) {
    return (program.currentCatalogIndex >= 1 &&
            program.currentCatalogIndex <= program.catalog.catalogCount) ||
           (program.currentCatalogIndex == detectedEntryNumber && program.detectedRom);
}

RomCatalogEntry& currentEntry(Program& program) {
    if (program.currentCatalogIndex == detectedEntryNumber && program.detectedRom) {
        return program.detectedRom->entry;
    }
    return program.catalog.entries[static_cast<std::size_t>(program.currentCatalogIndex)];
}

} // namespace

std::optional<std::string> namedMapProblem(const SongSourceOptions& options) {
    if (options.map.empty()) {
        return std::nullopt;
    }
    // On the heap: the map's tables are too large for a stack.
    auto map = std::make_unique<InstrumentMap>();
    resetInstrumentMap(*map);
    map->instrumentMapPath = options.map;
    return readInstrumentMap(*map);
}

std::optional<SongSource> loadSongSource(Program& program, const SongSourceOptions& options,
                                         bool catalogueRequired) {
    SongSource source;
    if (options.table.empty() || catalogueRequired) {
        if (!loadRomFromCommandLine(program, options.rom)) {
            return std::nullopt;
        }
        source.identified = true;
    } else {
        // The song table is given, so a ROM the catalogue does not know is used all the same.
        source.identified = !loadRom(program, options.rom).has_value();
    }
    ExportRequest& request = source.request;
    request.romPath = options.rom;
    request.loopLimit = options.loops;
    if (source.identified) {
        const RomCatalogEntry& entry = currentCatalogEntry(program);
        request.songTableOffset = entry.songTable;
        request.engine = entry.engine;
        source.firstSong = entry.firstSong;
        source.lastSong = entry.lastSong;
    }
    // The catalogue's range belongs to its song table, not to one of the command line.
    source.catalogueRange = source.identified && options.table.empty();
    if (!options.table.empty()) {
        request.songTableOffset = readCommandLineNumber(options.table);
    }
    if (options.engine) {
        request.engine = engineKeyword(*options.engine);
    } else if (!source.identified) {
        request.engine = platformEngine(options.rom);
    }
    if (!options.map.empty()) {
        if (const auto problem = namedMapProblem(options)) {
            showRefusal(program, *problem + "; no file is written.");
            return std::nullopt;
        }
        program.instrumentMap.instrumentMapPath = options.map;
    }
    if (source.identified && (!options.table.empty() || options.engine)) {
        // The placeholders of the table in use, which a batch skips.
        findEmptySongs(program, request.songTableOffset, request.engine);
    }
    return source;
}

bool loadRomForPlay(Program& program, const SongSourceOptions& options) {
    if (options.table.empty()) {
        if (!loadRomFromCommandLine(program, options.rom)) {
            return false;
        }
    } else if (loadRom(program, options.rom)) {
        // Unknown to the catalogue: an entry of its own in the first slot above the count.
        const int slot = program.catalog.catalogCount + 1;
        if (slot > catalogSlots) {
            return loadRomFromCommandLine(program, options.rom);
        }
        RomCatalogEntry& entry = program.catalog.entries[static_cast<std::size_t>(slot)];
        entry = RomCatalogEntry{};
        entry.code = program.window.romCode;
        entry.name = options.rom;
        entry.engine = platformEngine(options.rom);
        entry.lastSong = 0xFFFF;
        program.currentCatalogIndex = slot;
        WindowState& window = program.window;
        window.tFile = options.rom;
        resetInstrumentMap(program.instrumentMap);
        window.tstart = "&H0";
        window.tSt2 = window.tstart;
        window.tend = "&HFFFF";
        window.gameName = entry.name;
        program.display.song.title = entry.name;
        window.Label23 = entry.name;
        // No instrument map unless --map names one: the defaults play.
        program.instrumentMap.instrumentMapPath.clear();
    }
    RomCatalogEntry& entry = currentEntry(program);
    if (!options.table.empty()) {
        program.window.ttable = hexFieldText(readCommandLineNumber(options.table));
    }
    if (options.engine) {
        entry.engine = engineKeyword(*options.engine);
    }
    if (!options.map.empty()) {
        if (const auto problem = namedMapProblem(options)) {
            showRefusal(program, *problem + ".");
            return false;
        }
        program.instrumentMap.instrumentMapPath = options.map;
    }
    return true;
}

SongSource currentSongSource(const Program& program, const SongSourceOptions& options) {
    SongSource source;
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    source.identified = hasEntry(program);
    source.catalogueRange = source.identified && options.table.empty();
    source.firstSong = entry.firstSong;
    source.lastSong = entry.lastSong;
    source.request.romPath = options.rom;
    source.request.songTableOffset = readLeadingInteger(program.window.ttable);
    source.request.engine = entry.engine;
    source.request.loopLimit = options.loops;
    return source;
}

namespace {

// Whether the request's table holds a placeholder at `songNumber`, as the engine judges it. A ROM
// that cannot be read holds none: the song then names the file and the reason.
bool isEmptyEntry(const ExportRequest& request, std::int32_t songNumber) {
    const EngineKind* engine = engineByKeyword(request.engine);
    RomImage rom;
    std::string error;
    if (engine == nullptr || engine->entryIsEmpty == nullptr ||
        !openMappedRom(rom, request.romPath, error)) {
        return false;
    }
    const bool empty =
        engine->entryIsEmpty(rom, request.songTableOffset + engine->songEntrySize * songNumber);
    closeRom(rom);
    return empty;
}

std::string emptySongText(std::int32_t songNumber) {
    return "Song " + songText(songNumber) +
           " is an empty entry of the song table (a placeholder of the game's, with nothing to "
           "play)";
}

} // namespace

std::optional<std::string> missingSongProblem(const SongSource& source, std::int32_t songNumber) {
    if (source.catalogueRange) {
        if (songNumber >= source.firstSong && songNumber <= source.lastSong) {
            if (isEmptyEntry(source.request, songNumber)) {
                return emptySongText(songNumber);
            }
            return std::nullopt;
        }
        return "Song " + songText(songNumber) + " is outside this ROM's songs " +
               songText(source.firstSong) + " to " + songText(source.lastSong);
    }
    if (hasSongHeader(source.request, songNumber)) {
        return std::nullopt;
    }
    if (isEmptyEntry(source.request, songNumber)) {
        return emptySongText(songNumber);
    }
    const EngineKind* engine = engineByKeyword(source.request.engine);
    const std::int32_t entrySize = engine != nullptr ? engine->songEntrySize : 0;
    return "Song " + songText(songNumber) +
           " is not in this ROM: its entry of the song table, at " +
           songText(source.request.songTableOffset + entrySize * songNumber) +
           ", holds no song header";
}

std::string songTitle(Program& program, const SongSource& source, std::int32_t songNumber) {
    if (!source.identified) {
        return "";
    }
    if (const std::optional<std::string> title = listedSongTitle(program, songNumber)) {
        return *title;
    }
    const std::vector<BatchSong> songs = batchSongs(program);
    const auto found = std::find_if(songs.begin(), songs.end(), [songNumber](const BatchSong& s) {
        return s.number == songNumber;
    });
    return found != songs.end() ? found->title : "";
}

std::string exportTrackName(Program& program, const SongSource& source, std::int32_t songNumber) {
    if (!source.identified) {
        return "";
    }
    return songTrackName(program.window.gameName, songTitle(program, source, songNumber));
}

NowPlayingSong nowPlayingGame(const Program& program, const SongSource& source) {
    NowPlayingSong song;
    song.romPath = source.request.romPath;
    song.code = source.identified ? currentCatalogEntry(program).code : program.window.romCode;
    if (source.identified) {
        song.gameName = program.window.gameName;
    }
    return song;
}

std::vector<std::string> inputFiles(const Program& program, const SongSourceOptions& options) {
    return {options.rom, program.instrumentMap.instrumentMapPath};
}

} // namespace vemmo::cli

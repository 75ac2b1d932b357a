// `vemmo-cli export ROM --song N -o FILE.mid` and `vemmo-cli export ROM --all -o DIR`: the ROM is
// loaded through the catalogue as the window loads it, which gives the song table, the engine,
// the instrument map and the names; --table and --engine override the catalogue's. Message boxes
// go to standard error, the summary of a whole-game export to standard output.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/console_host.h"
#include "ui/commands/batch_export.h"
#include "ui/commands/song_export.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "util/number_text.h"
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vemmo::cli {

namespace {

struct ExportOptions {
    std::string rom;
    std::string table;
    std::string song;
    bool all = false;
    int loops = 2;
    std::string output;
    std::string map;
    std::optional<std::string> name;
    // "gba" or "gb"; none: the catalogue's engine, or the GBA engine for a ROM it does not know.
    std::optional<std::string> engine;
    int jobs = 0;
    std::string loopMarkers = "loopstart";
    int format = 0;
};

int defaultJobs() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : static_cast<int>(threads);
}

MessageBox problemBox(const std::string& text) {
    MessageBox box;
    box.text = text;
    box.icon = MessageIcon::Critical;
    return box;
}

// Shows what a refused song number or similar input is; the export then stops with status 1.
int refuse(Program& program, const std::string& text) {
    program.host->showMessage(problemBox(text));
    return 1;
}

std::string titleOf(const std::vector<BatchSong>& songs, std::int32_t number) {
    const auto found = std::find_if(songs.begin(), songs.end(), [number](const BatchSong& song) {
        return song.number == number;
    });
    return found != songs.end() ? found->title : "";
}

// What a ROM loaded for export gives the request: the catalogue's song table and engine, or
// those of the command line.
struct LoadedRom {
    bool identified = false;
    ExportRequest request;
};

std::optional<LoadedRom> loadForExport(Program& program, const ExportOptions& options,
                                       bool catalogueRequired) {
    LoadedRom loaded;
    if (options.table.empty() || catalogueRequired) {
        if (!loadRomFromCommandLine(program, options.rom)) {
            return std::nullopt;
        }
        loaded.identified = true;
    } else {
        // The song table is given, so a ROM the catalogue does not know is exported all the same.
        loaded.identified = !loadRom(program, options.rom).has_value();
    }
    ExportRequest& request = loaded.request;
    request.romPath = options.rom;
    request.loopLimit = options.loops;
    request.loopMarkers =
        loopMarkerStyleNamed(options.loopMarkers).value_or(LoopMarkerStyle::LoopStart);
    request.fileFormat = options.format;
    if (loaded.identified) {
        const RomCatalogEntry& entry = currentCatalogEntry(program);
        request.songTableOffset = entry.songTable;
        request.engine = entry.engine;
    }
    if (!options.table.empty()) {
        request.songTableOffset = readCommandLineNumber(options.table);
    }
    if (options.engine) {
        if (const EngineKind* kind = engineByName(*options.engine)) {
            request.engine = std::string(kind->keyword);
        }
    }
    if (!options.map.empty()) {
        program.instrumentMap.instrumentMapPath = options.map;
    }
    return loaded;
}

int exportOneSong(Program& program, const ExportOptions& options) {
    const auto loaded = loadForExport(program, options, false);
    if (!loaded) {
        return 1;
    }
    const std::optional<std::int32_t> number = readSongNumber(options.song);
    if (!number) {
        return refuse(program, "The song number \"" + options.song +
                                   "\" is not one of 0 to 65535 (0000 to FFFF).");
    }
    ExportRequest request = loaded->request;
    request.songNumber = *number;
    request.outputPath = options.output;
    if (options.name) {
        request.trackName = *options.name;
    } else if (loaded->identified) {
        request.trackName = program.window.gameName + " - " + titleOf(batchSongs(program), *number);
    }
    return exportSongFile(program, request).ok ? 0 : 1;
}

// Lines after the first of a message start indented under it.
std::string indented(const std::string& text) {
    std::string result = "  ";
    for (const char c : text) {
        result += c;
        if (c == '\n') {
            result += "    ";
        }
    }
    return result;
}

void printSummary(const BatchExportResult& batch, std::ostream& out) {
    out << batch.songs.size() << " songs: " << batch.written << " written, " << batch.failed
        << " failed\n";
    if (batch.failed > 0) {
        out << "Failed:\n";
        for (const BatchSongResult& song : batch.songs) {
            if (!song.written) {
                out << indented(song.path.filename().string() + ": " + song.failure) << "\n";
            }
        }
    }
    // A problem of the map file or the status file would otherwise repeat for every song.
    std::vector<std::string> notes;
    for (const BatchSongResult& song : batch.songs) {
        for (const std::string& note : song.notes) {
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
                notes.push_back(note);
            }
        }
    }
    if (!notes.empty()) {
        out << "Messages:\n";
        for (const std::string& note : notes) {
            out << indented(note) << "\n";
        }
    }
}

int exportAllSongs(Program& program, const ExportOptions& options) {
    const auto loaded = loadForExport(program, options, true);
    if (!loaded) {
        return 1;
    }
    BatchExportRequest batch;
    batch.song = loaded->request;
    batch.gameName = program.window.gameName;
    batch.songs = batchSongs(program);
    batch.outputFolder = options.output;
    batch.jobs = options.jobs > 0 ? options.jobs : defaultJobs();

    // Only a person at a terminal wants the line that counts up; a log file would fill with it.
    const bool terminal = isatty(fileno(stderr)) != 0;
    BatchProgress progress;
    if (terminal) {
        progress = [](const BatchSongResult& song, int finished, int total) {
            std::cerr << "\r\x1b[KExporting " << finished << "/" << total << ": "
                      << song.path.filename().string() << std::flush;
        };
    }
    const BatchExportResult result = runBatchExport(program, batch, progress);
    if (terminal) {
        std::cerr << "\r\x1b[K" << std::flush;
    }
    if (!result.failure.empty()) {
        return refuse(program, result.failure);
    }
    printSummary(result, std::cout);
    return result.failed == 0 ? 0 : 1;
}

int runExport(const ExportOptions& options, const std::string& dataFolder) {
    ConsoleHost host(std::cerr);
    // With the song table given, one song needs no catalogue, and a catalogue that cannot be
    // read is no news worth a message.
    std::ostream nowhere(nullptr);
    ConsoleHost quiet(nowhere);
    const bool catalogueOptional = !options.table.empty() && !options.all;
    // On the heap: the program's tables are too large for a stack.
    auto program = std::make_unique<Program>();
    startProgram(*program, catalogueOptional ? quiet : host, dataFolder);
    program->host = &host;
    // Nothing shows the cells of an export from the command line.
    program->displayShown = false;
    return options.all ? exportAllSongs(*program, options) : exportOneSong(*program, options);
}

} // namespace

std::int32_t readCommandLineNumber(const std::string& text) {
    const std::string trimmed = trimBlanks(text);
    if (trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) {
        return readLeadingInteger("&H" + trimmed.substr(2));
    }
    return readLeadingInteger(trimmed);
}

std::optional<std::int32_t> readSongNumber(const std::string& text) {
    const std::string trimmed = trimBlanks(text);
    const bool selectorForm =
        trimmed.size() == 4 && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
    const std::int32_t number =
        selectorForm ? readLeadingInteger("&H" + trimmed) : readCommandLineNumber(trimmed);
    if (number < 0 || number > 0xFFFF) {
        return std::nullopt;
    }
    return number;
}

void addExportCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<ExportOptions>();
    auto* command = app.add_subcommand(
        "export", "Export songs of a ROM the catalogue knows to Standard MIDI Files (48 ticks a "
                  "beat): one song to a file, or every song of its song list into a folder");
    command->add_option("rom", options->rom, "The ROM image")->required();
    auto* which = command->add_option_group("songs", "Which songs to export (one of)");
    which->add_option("--song", options->song,
                      "Song number: four hexadecimal digits as the song selector shows them "
                      "(015E), &H or 0x hexadecimal, or decimal");
    auto* all = which->add_flag("--all", options->all,
                                "Every song of the song list (or of the catalogue entry's song "
                                "range), one file each, named \"NNNN - title.mid\"");
    which->require_option(1);
    command
        ->add_option("-o,--output", options->output,
                     "The MIDI file to write; with --all, the folder to write into")
        ->required();
    command->add_option("--table", options->table,
                        "Offset of the song table instead of the catalogue's: &H or 0x "
                        "hexadecimal, or decimal. With --song, a ROM the catalogue does not "
                        "know is then exported too");
    command
        ->add_option("--engine", options->engine,
                     "Sound engine instead of the catalogue's: gba, or gb, the Game Boy Color "
                     "engine (default for a ROM the catalogue does not know: gba)")
        ->check(CLI::IsMember({"gba", "gb"}));
    command->add_option("--loops", options->loops, "Loop limit, 1 to 255 (default 2)");
    command->add_option("--map", options->map, "An instrument map file instead of the game's");
    command
        ->add_option("--name", options->name,
                     "Track name written into the file (default: the game's name, \" - \" and "
                     "the song's title)")
        ->excludes(all);
    command
        ->add_option("--loop-markers", options->loopMarkers,
                     "How the song's loop is marked: loopstart (\"loopStart\" and \"loopEnd\" "
                     "markers, the default), brackets (\"[\" and \"]\" markers), cc111 "
                     "(controller 111 at the loop's start on every channel) or none")
        ->check(CLI::IsMember({"loopstart", "brackets", "cc111", "none"}));
    command
        ->add_option("--format", options->format,
                     "MIDI file format: 0, one track (the default), or 1, a track for tempo and "
                     "markers, then one track per MIDI channel")
        ->check(CLI::IsMember({0, 1}));
    command
        ->add_option("--jobs", options->jobs,
                     "With --all, the songs exported at once (default: one per hardware thread)")
        ->check(CLI::PositiveNumber);
    command->callback([&commands, options] {
        commands.chosen = [&commands, options] { return runExport(*options, commands.dataFolder); };
    });
}

} // namespace vemmo::cli

// `vemmo-cli export ROM --song N -o FILE.mid` and `vemmo-cli export ROM --all -o DIR`: the ROM is
// loaded through the catalogue as the window loads it, which gives the song table, the engine,
// the instrument map and the names; --table and --engine override the catalogue's. Every message
// and the summary of a whole-game export go to standard error; with `-o -` the file itself goes
// to standard output.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/console_host.h"
#include "cli/instruments_option.h"
#include "cli/interrupt.h"
#include "cli/output_file.h"
#include "cli/song_source.h"
#include "cli/sound_option.h"
#include "cli/temporary_file.h"
#include "rom/rom_mapping.h"
#include "sound/vgm_file.h"
#include "ui/commands/batch_export.h"
#include "ui/commands/console_sound.h"
#include "ui/commands/song_export.h"
#include "ui/commands/status_file.h"
#include "ui/model/catalog_loading.h"
#include "util/number_text.h"
#include "util/text.h"
#include "util/text_file.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vemmo::cli {

namespace {

struct ExportOptions {
    SongSourceOptions source;
    std::string song;
    bool all = false;
    std::string output;
    std::optional<std::string> name;
    int jobs = 0;
    bool quiet = false;
    bool verbose = false;
    std::string loopMarkers = "loopstart";
    // "0" or "1", the MIDI file's format, or "vgm".
    std::string format = "0";
    std::string instruments = generalInstrumentsName;
    bool stereo = false;
};

constexpr const char* vgmFormatName = "vgm";

// A worker costs about as much to start (its thread, its program and their memory) as a dozen
// short songs take to export, so a small game is done sooner by fewer workers: the six songs of a
// demo cartridge took twice as long on six workers as on one.
constexpr std::size_t songsPerWorker = 16;
constexpr int mostJobs = 1024;

int defaultJobs(std::size_t songs) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted =
        std::max<std::size_t>(1, (songs + songsPerWorker - 1) / songsPerWorker);
    return static_cast<int>(std::min<std::size_t>(threads, wanted));
}

// The start of the message for a ROM file that another program shortened during the export.
std::string romShortenedText(const std::string& romPath) {
    return "The ROM file " + romPath + " was shortened while it was exported";
}

// The file's own options: the loop markers' style and the file format.
void applyFileOptions(ExportRequest& request, const ExportOptions& options) {
    request.loopMarkers =
        loopMarkerStyleNamed(options.loopMarkers).value_or(LoopMarkerStyle::LoopStart);
    request.fileFormat = options.format == "1" ? 1 : 0;
}

// A GB song's register writes, frame by frame, as a VGM file: the console's own sound for the
// players of the format.
int exportVgm(Program& program, const ExportOptions& options, const SongSource& source,
              std::int32_t number) {
    if (source.request.engine != "pkmngbc") {
        std::cerr << "VGM files hold the Game Boy sound chip's writes: GB songs only, not yet "
                     "GBA songs.\n";
        return exitUsage;
    }
    std::string error;
    const auto song = readSourceConsoleSong(source, number, options.stereo, 0, error);
    if (!song) {
        return showRefusal(program, "Cannot export: " + error + " No file is written.");
    }
    GbVgmSong vgm;
    vgm.frames = song->frames;
    // A player repeats from the loop point to the end: the last pass, so one pass is the loop.
    if (song->loopFrame) {
        const auto passes = static_cast<std::size_t>(std::clamp(source.request.loopLimit, 1, 255));
        vgm.loopFrame = *song->loopFrame + (passes - 1) * song->loopFrames;
    }
    vgm.tags.title = songTitle(program, source, number);
    vgm.tags.game = program.window.gameName;
    const std::string bytes = gbVgmFile(vgm);
    if (isStandardOutput(options.output)) {
        if (!writeToStandardOutput(bytes, error)) {
            return showRefusal(program, "The VGM file could not be written whole: " + error);
        }
    } else if (!writeWholeFile(options.output, bytes, error)) {
        return showRefusal(program, error);
    }
    if (!options.quiet) {
        const auto seconds = static_cast<std::int64_t>(
            std::lround(static_cast<double>(vgm.frames.size()) / consoleFrameRate));
        std::cerr << wroteText(options.output) << " (VGM, " << seconds / 60 << ":"
                  << (seconds % 60 < 10 ? "0" : "") << seconds % 60
                  << (song->loopFrame ? ", looping" : "") << ")\n";
    }
    return exitSuccess;
}

int exportOneSong(Program& program, const ExportOptions& options) {
    const auto source = loadSongSource(program, options.source, false);
    if (!source) {
        return exitFailure;
    }
    // The parser has checked the form; only the range is left.
    const std::int32_t number = *readSongNumber(options.song);
    if (const auto missing = missingSongProblem(*source, number)) {
        return showRefusal(program, *missing + "; no file is written.");
    }
    if (const auto problem =
            overwrittenInputProblem(options.output, inputFiles(program, options.source))) {
        return showRefusal(program, *problem);
    }
    if (options.format == vgmFormatName) {
        return exportVgm(program, options, *source, number);
    }
    const bool toStandardOutput = isStandardOutput(options.output);
    std::optional<TemporaryFile> temporary;
    if (toStandardOutput) {
        temporary.emplace("vemmo-export-XXXXXX.mid");
        if (temporary->path().empty()) {
            return showRefusal(program, temporary->problem());
        }
    }
    ExportRequest request = source->request;
    applyFileOptions(request, options);
    request.songNumber = number;
    request.outputPath = toStandardOutput ? temporary->path() : options.output;
    request.trackName = options.name ? *options.name : exportTrackName(program, *source, number);
    if (options.instruments == gameInstrumentsName) {
        if (const auto problem = useGameInstruments(request, *source, number)) {
            return showRefusal(program, *problem);
        }
    }

    // One song touches a few pages of the image: mapped, it is not read whole. What cannot be
    // mapped is read by the song's set-up, which reports it.
    std::string mapError;
    program.rom.sharedFile = mapRomFile(request.romPath, mapError);
    const std::int64_t lostBefore = mappedPagesLost();

    const InterruptCatcher interrupts;
    InterruptibleHost host(std::cerr, program);
    host.quiet = options.quiet;
    host.details = options.verbose ? &std::cerr : nullptr;
    host.namesWrittenFile = true;
    Host* before = program.host;
    program.host = &host;
    NowPlayingSong playing = nowPlayingGame(program, *source);
    playing.title = songTitle(program, *source, number);
    writeNowPlayingStatus(program, playing, number);
    const bool written = exportSongFile(program, request).ok;
    program.host = before;
    if (const int signal = InterruptCatcher::signalReceived(); signal != 0) {
        // The session stopped early: what it wrote is no whole song.
        std::error_code ignored;
        std::filesystem::remove(request.outputPath, ignored);
        std::cerr << "Interrupted: no file is written.\n";
        return interruptedStatus(signal);
    }
    if (!written) {
        return exitFailure;
    }
    if (mappedPagesLost() != lostBefore) {
        std::error_code ignored;
        std::filesystem::remove(request.outputPath, ignored);
        return showRefusal(program, romShortenedText(request.romPath) + "; no file is written.");
    }
    std::string error;
    if (toStandardOutput && !copyToStandardOutput(request.outputPath, error)) {
        return showRefusal(program, "The MIDI file could not be written whole: " + error);
    }
    if (!options.quiet) {
        std::cerr << wroteText(options.output) << "\n";
    }
    return exitSuccess;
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
        << " failed";
    if (batch.skipped > 0) {
        out << ", " << batch.skipped << " skipped as empty (placeholders of the song table)";
    }
    out << "\n";
    if (batch.failed > 0) {
        out << "Failed:\n";
        for (const BatchSongResult& song : batch.songs) {
            if (!song.written && !song.skipped) {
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
    const auto source = loadSongSource(program, options.source, true);
    if (!source) {
        return exitFailure;
    }
    BatchExportRequest batch;
    batch.song = source->request;
    applyFileOptions(batch.song, options);
    batch.gameName = program.window.gameName;
    batch.songs = batchSongs(program);
    batch.outputFolder = options.output;
    batch.jobs = options.jobs > 0 ? options.jobs : defaultJobs(batch.songs.size());
    batch.mapRom = true;
    batch.nowPlaying = nowPlayingGame(program, *source);
    if (options.instruments == gameInstrumentsName) {
        if (const auto problem = useGameInstruments(batch, *source)) {
            return showRefusal(program, *problem);
        }
    }
    const std::vector<std::string> inputs = inputFiles(program, options.source);
    for (const BatchSong& song : batch.songs) {
        if (const auto problem =
                overwrittenInputProblem(batchFilePath(batch.outputFolder, song).string(), inputs)) {
            return showRefusal(program, *problem);
        }
    }

    // Only a person at a terminal wants the line that counts up; a log file would fill with it.
    const bool terminal = !options.quiet && isatty(fileno(stderr)) != 0;
    BatchProgress progress;
    if (terminal) {
        progress = [](const BatchSongResult& song, int finished, int total) {
            std::cerr << "\r\x1b[KExporting " << finished << "/" << total << ": "
                      << song.path.filename().string() << std::flush;
        };
    }
    // Ctrl+C stops the songs being written and removes their files; those written stay.
    const InterruptCatcher interrupts;
    batch.cancelled = [] { return InterruptCatcher::signalReceived() != 0; };
    const std::int64_t lostBefore = mappedPagesLost();
    const BatchExportResult result = runBatchExport(program, batch, progress);
    if (terminal) {
        std::cerr << "\r\x1b[K" << std::flush;
    }
    if (const int signal = InterruptCatcher::signalReceived(); signal != 0) {
        std::cerr << "Interrupted: " << result.written
                  << " songs were written; the songs being written left no file.\n";
        return interruptedStatus(signal);
    }
    if (!result.failure.empty()) {
        return showRefusal(program, result.failure);
    }
    if (!options.quiet || result.failed > 0) {
        printSummary(result, std::cerr);
    }
    if (mappedPagesLost() != lostBefore) {
        return showRefusal(program,
                           romShortenedText(options.source.rom) +
                               "; the songs exported since may hold zeros for what it lost.");
    }
    return result.failed == 0 ? exitSuccess : exitFailure;
}

int runExport(const ExportOptions& options, const CommandTable& commands) {
    ConsoleHost host(std::cerr);
    // With the song table given, one song needs no catalogue, and a catalogue that cannot be
    // read is no news worth a message.
    std::ostream nowhere(nullptr);
    ConsoleHost quiet(nowhere);
    const bool catalogueOptional = !options.source.table.empty() && !options.all;
    // On the heap: the program's tables are too large for a stack.
    auto program = std::make_unique<Program>();
    applyVerbosity(commands, host, *program);
    // A data folder named with --data is read in any case, and must be there.
    if (!startProgram(*program, catalogueOptional && commands.dataFolder.empty() ? quiet : host,
                      commands.dataFolder)) {
        return finishCommand(commands, exitFailure);
    }
    program->host = &host;
    // Nothing shows the cells of an export from the command line.
    program->displayShown = false;
    return finishCommand(commands, options.all ? exportAllSongs(*program, options)
                                               : exportOneSong(*program, options));
}

} // namespace

void addExportCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<ExportOptions>();
    auto* command = app.add_subcommand(
        "export", "Export songs of a ROM to Standard MIDI Files (48 ticks a beat): one song to a "
                  "file, or every song of its song list into a folder");
    command->add_option("rom", options->source.rom, "The ROM image")->required();
    auto* which = command->add_option_group("songs", "Which songs to export (one of)");
    which->add_option("--song", options->song, songNumberForms)->check(songNumberCheck());
    auto* all = which->add_flag("--all", options->all,
                                "Every song of the song list (or of the catalogue entry's song "
                                "range), one file each, named \"NNNN - title.mid\"");
    which->require_option(1);
    command
        ->add_option("-o,--output", options->output,
                     "The MIDI file to write, - for standard output; with --all, the folder to "
                     "write into")
        ->required();
    command->add_option("--table", options->source.table,
                        "Offset of the song table instead of the catalogue's: &H or 0x "
                        "hexadecimal, or decimal. With --song, a ROM the catalogue does not "
                        "know is then exported too");
    addEngineOption(*command, options->source.engine,
                    "Sound engine instead of the catalogue's: gba, or gb (also gbc), the Game Boy "
                    "Color engine (default for a ROM the catalogue does not know: gba)");
    addLoopsOption(*command, options->source.loops, fewestFileLoops);
    command->add_option("--map", options->source.map,
                        "An instrument map file instead of the game's");
    command
        ->add_option("--name", options->name,
                     "Track name written into the file (default: the game's name, \" - \" and "
                     "the song's title)")
        ->excludes(all);
    addInstrumentsOption(*command, options->instruments,
                         "gm: General MIDI programs through the instrument map (the default); "
                         "game: the cartridge's own instruments (GBA), each track on its own "
                         "channel, bank select = the voice table's bank in the game's SoundFont "
                         "(vemmo-cli soundfont), program change = voice number, keys as played");
    command
        ->add_option("--loop-markers", options->loopMarkers,
                     "How the song's loop is marked: loopstart (\"loopStart\" and \"loopEnd\" "
                     "markers, the default), brackets (\"[\" and \"]\" markers), cc111 "
                     "(controller 111 at the loop's start on every channel) or none")
        ->check(CLI::IsMember({"loopstart", "brackets", "cc111", "none"}));
    command
        ->add_option("--format", options->format,
                     "File format: 0, a MIDI file of one track (the default); 1, a MIDI file of "
                     "a track for tempo and markers, then one track per MIDI channel; vgm, the "
                     "Game Boy sound chip's register writes as a VGM file (GB songs, --song)")
        ->check(CLI::IsMember({"0", "1", vgmFormatName}));
    command->add_flag("--stereo", options->stereo,
                      "With --format vgm, honour the songs' panning commands (the cartridge "
                      "itself plays in mono)");
    command
        ->add_option("--jobs", options->jobs,
                     "With --all, the songs exported at once, " + rangeText(1, mostJobs) +
                         " (default: one per hardware thread, and one for every 16 songs at "
                         "most)")
        ->check(wholeNumberCheck(1, mostJobs));
    command->callback([&commands, options] {
        if (options->all && options->format == vgmFormatName) {
            throw CLI::ValidationError("--format", "vgm takes one song: use --song");
        }
        if (options->all && isStandardOutput(options->output)) {
            throw CLI::ValidationError("--output",
                                       "with --all, the output is a folder; - (standard "
                                       "output) takes one song");
        }
        commands.chosen = [&commands, options] {
            options->quiet = commands.quiet;
            options->verbose = commands.verbose;
            return runExport(*options, commands);
        };
    });
}

} // namespace vemmo::cli

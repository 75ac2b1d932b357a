// `vemmo-cli export ROM --table OFFSET --song N [--loops L] [--engine gba|gb] -o FILE.mid`:
// exports one song with the headless host; message boxes go to standard error.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/console_host.h"
#include "ui/commands/song_export.h"
#include "util/number_text.h"
#include "util/text.h"

#include <iostream>
#include <memory>

namespace vemmo::cli {

namespace {

struct ExportOptions {
    std::string rom;
    std::string table;
    std::string song;
    int loops = 2;
    std::string output;
    std::string map;
    std::string name;
    std::string engine = "gba";
};

int runExport(const ExportOptions& options) {
    ConsoleHost host(std::cerr);
    auto program = std::make_unique<Program>();
    program->host = &host;
    // The status files go beside the program, as in the window.
    program->programFolder = executableFolder();
    if (!options.map.empty()) {
        program->instrumentMap.instrumentMapPath = options.map;
    }

    ExportRequest request;
    request.romPath = options.rom;
    request.songTableOffset = readCommandLineNumber(options.table);
    request.songNumber = readCommandLineNumber(options.song);
    request.loopLimit = options.loops;
    request.outputPath = options.output;
    request.trackName = options.name;
    request.engine = options.engine == "gb" ? "pkmngbc" : "sapphire";
    return exportSongFile(*program, request).ok ? 0 : 1;
}

} // namespace

std::int32_t readCommandLineNumber(const std::string& text) {
    const std::string trimmed = trimBlanks(text);
    if (trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) {
        return readLeadingInteger("&H" + trimmed.substr(2));
    }
    return readLeadingInteger(trimmed);
}

void addExportCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<ExportOptions>();
    auto* command = app.add_subcommand(
        "export", "Export one song of a GBA or GBC ROM to a Standard MIDI File (48 ticks a beat)");
    command->add_option("rom", options->rom, "The ROM image")->required();
    command
        ->add_option("--table", options->table,
                     "Offset of the song table: &H or 0x hexadecimal, or decimal")
        ->required();
    command->add_option("--song", options->song, "Song number: &H or 0x hexadecimal, or decimal")
        ->required();
    command->add_option("--loops", options->loops, "Loop limit, 1 to 255 (default 2)");
    command->add_option("-o,--output", options->output, "The MIDI file to write")->required();
    command->add_option("--map", options->map, "An instrument map file to apply");
    command->add_option("--name", options->name, "Track name written into the file");
    command
        ->add_option("--engine", options->engine,
                     "Sound engine of the ROM: gba (default) or gb, the Game Boy Color engine")
        ->check(CLI::IsMember({"gba", "gb"}));
    command->callback(
        [&commands, options] { commands.chosen = [options] { return runExport(*options); }; });
}

} // namespace vemmo::cli

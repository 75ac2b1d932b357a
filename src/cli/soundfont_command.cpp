// `vemmo-cli soundfont ROM -o FILE.sf2 [--song N]`: the cartridge's own instruments as a
// SoundFont, of every voice table the catalogue's songs name or of one song's. Skipped voices are
// listed on standard error; they do not fail the command.
#include "catalog/song_list.h"
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/output_file.h"
#include "cli/song_source.h"
#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_library.h"
#include "ui/commands/game_instruments.h"
#include "ui/model/catalog_loading.h"
#include "util/number_text.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace vemmo::cli {

namespace {

// Filled by the parser and read when the subcommand runs. An empty `song` means that --song was
// not given, and then the voice tables of the whole song range are written.
struct SoundFontCommandOptions {
    std::string output;
    std::string song;
};

// Voices that were skipped do not fail the command: with -q they are not written.
void printWarnings(const std::vector<std::string>& warnings, const CommandTable& commands) {
    if (commands.quiet) {
        return;
    }
    for (const std::string& warning : warnings) {
        std::cerr << "Warning: " << warning << "\n";
    }
}

// -v: which voice table became which bank, and the song that first names it.
void printBanks(const std::vector<SongVoiceTable>& tables, int firstBank) {
    // The position in `tables` decides the bank, so the order must be the one given to the build.
    // With firstBank 2 and a single table, the only line printed names bank 2.
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::cerr << "Bank " << firstBank + static_cast<int>(i) << ": voice table at &H"
                  << hexText(tables[i].offset) << ", first named by song "
                  << padHex(tables[i].firstSong, 4) << "\n";
    }
}

// Refuses whatever can be refused before the instruments are built, then builds every file in
// memory, and only then writes. Returns the process's exit code; the refusals go through
// showRefusal, except the one for several files on standard output, which is a usage error.
int runSoundFont(Program& program, const std::string& romPath,
                 const SoundFontCommandOptions& options, const CommandTable& commands) {
    SongSourceOptions sourceOptions;
    sourceOptions.rom = romPath;
    // The catalogue is required because the entry's song table and song range drive everything
    // below. When nothing comes back for a refused ROM, its message has already been shown, so
    // only the exit code is left to give.
    const auto source = loadSongSource(program, sourceOptions, true);
    if (!source) {
        return exitFailure;
    }
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    const EngineKind* engine = engineByKeyword(entry.engine);
    // The lookup gives null for a keyword that no engine has, hence the test before the platform
    // is read.
    if (engine != nullptr && engine->platform == Platform::Gb) {
        return showRefusal(program, gbGameInstrumentsProblem);
    }
    // The parser has checked the form; only the range is left.
    std::optional<std::int32_t> song;
    if (!options.song.empty()) {
        song = readSongNumber(options.song);
    }
    if (song) {
        if (const auto missing = missingSongProblem(*source, *song)) {
            return showRefusal(program, *missing + "; no file is written.");
        }
    }
    // Checked before the ROM is read and the SoundFont built, so that naming the ROM itself as the
    // output fails early. The names of split files are not known yet and get the same check
    // further down.
    if (const auto problem = overwrittenInputProblem(options.output, {romPath})) {
        return showRefusal(program, *problem);
    }
    RomImage rom;
    rom.path = romPath;
    std::string error;
    if (!openRom(rom, error)) {
        return showRefusal(program, error);
    }
    std::vector<std::string> warnings;
    std::vector<SongVoiceTable> tables;
    SoundFontOptions settings;
    settings.name = program.window.gameName;
    if (song) {
        // The bank `export --song N --instruments game` selects: the table's place among the
        // game's tables.
        std::string why;
        // Asked first so that a song without a voice table is refused with its reason before its
        // bank is looked up.
        if (!songVoiceTable(rom, entry.songTable, *song, why)) {
            return showRefusal(program, why + ", so it has no instruments to write.");
        }
        const auto banks =
            gameInstrumentBanks(rom, entry.songTable, entry.firstSong, entry.lastSong, *song, why);
        // Only one table is kept, but it keeps its number among the game's tables: for a song that
        // uses the third one, `bank` is 2, `tables` holds that single element and firstBank
        // becomes 2 rather than 0.
        tables.push_back(banks->tables[static_cast<std::size_t>(banks->bank)]);
        settings.firstBank = banks->bank;
    } else {
        tables = songVoiceTables(rom, entry.songTable, entry.firstSong, entry.lastSong, warnings);
        if (tables.empty()) {
            // Printed before the refusal, as the warnings gathered while scanning the songs would
            // otherwise be lost on this return.
            printWarnings(warnings, commands);
            return showRefusal(program, "No song of " + romPath + " names a voice table.");
        }
    }
    std::string problem;
    const SoundFontTable* library = loadSoundFontTable(problem);
    if (library == nullptr) {
        return showRefusal(program, "The SoundFont cannot be written: " + problem + ".");
    }
    GameSoundFont soundFont = library->build(rom, tables, settings);
    // The build's warnings join those of the table scan and are printed before ok() is tested, so
    // they also reach the user when the build fails.
    warnings.insert(warnings.end(), soundFont.warnings.begin(), soundFont.warnings.end());
    printWarnings(warnings, commands);
    if (commands.verbose) {
        printBanks(tables, settings.firstBank);
    }
    if (!soundFont.ok()) {
        return showRefusal(program, "The SoundFont cannot be written: " + soundFont.error);
    }
    // One path for each built file, in the same order: the listing at the end uses one index for
    // both `paths` and `soundFont.files`.
    const std::vector<std::string> paths = soundFontFilePaths(options.output, soundFont);
    if (isStandardOutput(options.output)) {
        if (soundFont.files.size() != 1) {
            // Several files cannot go down one stream.
            std::cerr << "--output: the SoundFont of this ROM is " << soundFont.files.size()
                      << " files, each a range of banks; - (standard output) takes one. Name a "
                         "file, and they are written beside it.\n";
            return exitUsage;
        }
        // Built in memory, the SoundFont is whole before its first byte goes out.
        const std::vector<std::uint8_t>& bytes = soundFont.files.front().bytes;
        if (!writeToStandardOutput(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                error)) {
            return showRefusal(program, "The SoundFont could not be written whole: " + error);
        }
    } else {
        // The files beside the output, when the voices need several, are outputs too.
        for (const std::string& path : paths) {
            // The earlier check saw only the name as typed. A split SoundFont goes to further
            // names derived from it, and one of those could be the ROM.
            if (const auto overwritten = overwrittenInputProblem(path, {romPath})) {
                return showRefusal(program, *overwritten);
            }
        }
        if (!library->write(options.output, soundFont, error)) {
            return showRefusal(program, error);
        }
    }
    if (commands.quiet) {
        return exitSuccess;
    }
    // The summary goes to standard error, since with an output of - standard output carries the
    // SoundFont's bytes and extra text would corrupt them.
    std::cerr << (paths.size() == 1 ? wroteText(options.output)
                                    : "Wrote " + std::to_string(paths.size()) + " files")
              << ": " << soundFont.presetCount << " presets in " << soundFont.bankCount
              << (soundFont.bankCount == 1 ? " bank, " : " banks, ") << soundFont.instrumentCount
              << " instruments, " << soundFont.sampleCount << " samples\n";
    if (paths.size() > 1) {
        std::cerr << "The voices do not fit the 16-bit counts of one SoundFont file, so each file "
                     "holds a range of banks:\n";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::cerr << "  " << paths[i] << ": banks " << soundFont.files[i].firstBank << "-"
                      << soundFont.files[i].lastBank << "\n";
        }
    }
    return exitSuccess;
}

} // namespace

void addSoundFontCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<SoundFontCommandOptions>();
    // The parser holds references into `options` after this function returns; the callback's copy
    // of the shared pointer keeps the record alive for them. `commands` is captured by reference,
    // so it must still exist when the subcommand runs.
    auto* command = addRomSubcommand(
        app, commands, "soundfont",
        "Write the cartridge's own instruments (GBA) as a SoundFont 2: bank = voice table in "
        "order of first use by song number, program = voice number",
        [options, &commands](Program& program, const std::string& romPath) {
            return runSoundFont(program, romPath, *options, commands);
        });
    command
        ->add_option("-o,--output", options->output,
                     "The SoundFont file to write, - for standard output")
        ->required();
    // The check covers only how the number is written; whether the game has such a song can be
    // told only once the ROM is loaded.
    command
        ->add_option("--song", options->song,
                     "Only this song's voice table. " + std::string(songNumberForms))
        ->check(songNumberCheck());
}

} // namespace vemmo::cli

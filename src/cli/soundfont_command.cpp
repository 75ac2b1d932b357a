// `vemmo-cli soundfont ROM -o FILE.sf2 [--song N]`: the cartridge's own instruments as a
// SoundFont, of every voice table the catalogue's songs name or of one song's. Skipped voices are
// listed on standard error; they do not fail the command.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_library.h"
#include "ui/commands/game_instruments.h"
#include "ui/model/catalog_loading.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace vemmo::cli {

namespace {

struct SoundFontCommandOptions {
    std::string output;
    std::string song;
};

int refuse(Program& program, const std::string& text) {
    MessageBox box;
    box.text = text;
    box.icon = MessageIcon::Critical;
    program.host->showMessage(box);
    return 1;
}

int runSoundFont(Program& program, const std::string& romPath,
                 const SoundFontCommandOptions& options) {
    if (!loadRomFromCommandLine(program, romPath)) {
        return 1;
    }
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    const EngineKind* engine = engineByKeyword(entry.engine);
    if (engine != nullptr && engine->platform == Platform::Gb) {
        return refuse(program, gbGameInstrumentsProblem);
    }
    RomImage rom;
    rom.path = romPath;
    std::string error;
    if (!openRom(rom, error)) {
        return refuse(program, error);
    }
    std::vector<std::string> warnings;
    std::vector<SongVoiceTable> tables;
    SoundFontOptions settings;
    settings.name = program.window.gameName;
    if (!options.song.empty()) {
        const std::optional<std::int32_t> song = readSongNumber(options.song);
        if (!song) {
            return refuse(program, "The song number \"" + options.song +
                                       "\" is not one of 0 to 65535 (0000 to FFFF).");
        }
        // The bank `export --song N --instruments game` selects: the table's place among the
        // game's tables.
        std::string why;
        if (!songVoiceTable(rom, entry.songTable, *song, why)) {
            return refuse(program, why + ", so it has no instruments to write.");
        }
        const auto banks =
            gameInstrumentBanks(rom, entry.songTable, entry.firstSong, entry.lastSong, *song, why);
        tables.push_back(banks->tables[static_cast<std::size_t>(banks->bank)]);
        settings.firstBank = banks->bank;
    } else {
        tables = songVoiceTables(rom, entry.songTable, entry.firstSong, entry.lastSong, warnings);
        if (tables.empty()) {
            for (const std::string& warning : warnings) {
                std::cerr << "Warning: " << warning << "\n";
            }
            return refuse(program, "No song of " + romPath + " names a voice table.");
        }
    }
    std::string problem;
    const SoundFontTable* library = loadSoundFontTable(problem);
    if (library == nullptr) {
        return refuse(program, "The SoundFont cannot be written: " + problem + ".");
    }
    GameSoundFont soundFont = library->build(rom, tables, settings);
    warnings.insert(warnings.end(), soundFont.warnings.begin(), soundFont.warnings.end());
    for (const std::string& warning : warnings) {
        std::cerr << "Warning: " << warning << "\n";
    }
    if (!library->write(options.output, soundFont, error)) {
        return refuse(program, error);
    }
    const std::vector<std::string> paths = soundFontFilePaths(options.output, soundFont);
    std::cout << "Wrote "
              << (paths.size() == 1 ? paths[0] : std::to_string(paths.size()) + " files") << ": "
              << soundFont.presetCount << " presets in " << soundFont.bankCount
              << (soundFont.bankCount == 1 ? " bank, " : " banks, ") << soundFont.instrumentCount
              << " instruments, " << soundFont.sampleCount << " samples\n";
    if (paths.size() > 1) {
        std::cout << "The voices do not fit the 16-bit counts of one SoundFont file, so each file "
                     "holds a range of banks:\n";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::cout << "  " << paths[i] << ": banks " << soundFont.files[i].firstBank << "-"
                      << soundFont.files[i].lastBank << "\n";
        }
    }
    return 0;
}

} // namespace

void addSoundFontCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<SoundFontCommandOptions>();
    auto* command = addRomSubcommand(
        app, commands, "soundfont",
        "Write the cartridge's own instruments (GBA) as a SoundFont 2: bank = voice table in "
        "order of first use by song number, program = voice number",
        [options](Program& program, const std::string& romPath) {
            return runSoundFont(program, romPath, *options);
        });
    command->add_option("-o,--output", options->output, "The SoundFont file to write")->required();
    command->add_option("--song", options->song,
                        "Only this song's voice table: four hexadecimal digits as the song "
                        "selector shows them (015E), &H or 0x hexadecimal, or decimal");
}

} // namespace vemmo::cli

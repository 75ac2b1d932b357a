// `vemmo-cli catalog add ROM [--name TEXT] [--to DIR]`: a ROM whose song table was found
// automatically gets a record in the user's catalogue (or DIR's), with a song list of its songs.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/output_file.h"
#include "ui/commands/catalog_commands.h"
#include "ui/model/catalog_loading.h"
#include "util/text.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace vemmo::cli {
namespace {

struct CatalogAddOptions {
    std::string romPath;
    std::string name;
    std::string folder;
};

int runCatalogAdd(Program& program, const CatalogAddOptions& options, bool quiet) {
    if (!loadRomFromCommandLine(program, options.romPath)) {
        return exitFailure;
    }
    if (!canAddToCatalogue(program)) {
        const RomCatalogEntry& entry = currentCatalogEntry(program);
        std::cerr << terminalText(options.romPath) << ": the catalogue already lists the code ["
                  << terminalText(entry.code) << "] as \"" << terminalText(entry.name)
                  << "\"; nothing is added.\n";
        return exitFailure;
    }
    const std::string folder =
        options.folder.empty() ? program.userDataFolder : dataFolderSetting(options.folder);
    if (folder.empty()) {
        std::cerr << "There is no folder for your own data: neither XDG_DATA_HOME nor HOME names "
                     "one. Name a data folder with --to DIR.\n";
        return exitFailure;
    }
    const CatalogAddition paths = catalogAdditionPaths(folder, program.detectedRom->entry);
    for (const std::string& path :
         {paths.catalogPath, paths.songListPath, paths.instrumentMapPath}) {
        if (const auto problem = overwrittenInputProblem(path, {options.romPath})) {
            return showRefusal(program, *problem);
        }
    }
    CatalogAddition written;
    if (const auto problem = addDetectedRomToCatalogue(program, folder, options.name, written)) {
        std::cerr << terminalText(*problem) << "\n";
        return exitFailure;
    }
    if (!quiet) {
        const RomCatalogEntry& entry = program.detectedRom->entry;
        std::cerr << "Added " << terminalText(options.name.empty() ? entry.name : options.name)
                  << " [" << terminalText(entry.code) << "] to " << written.catalogPath << "\n"
                  << "Song list: " << written.songListPath << "\n"
                  << "Instrument map: " << written.instrumentMapPath << "\n";
    }
    return exitSuccess;
}

} // namespace

void addCatalogCommand(CLI::App& app, CommandTable& commands) {
    auto* catalog = app.add_subcommand("catalog", "Work on the catalogue of your own games");
    catalog->require_subcommand(1);
    auto options = std::make_shared<CatalogAddOptions>();
    auto* add = catalog->add_subcommand(
        "add", "Add a ROM whose song table is found automatically to your catalogue "
               "($XDG_DATA_HOME/vemmo/vemmo.lst), with a song list of all its songs whose titles "
               "you can write in later");
    add->add_option("ROM", options->romPath, "The ROM file")->required();
    add->add_option("--name", options->name,
                    "The game's name in the catalogue (default: the title in the ROM's header)");
    add->add_option("--to", options->folder,
                    "The data folder to add it to instead of your own (for example the one "
                    "--data reads)")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& folder) -> std::string {
                // Three files go into the folder: none of them can be streamed.
                return isStandardOutput(folder) ? "a data folder, not - (standard output)" : "";
            },
            "", "folder"));
    add->callback([&commands, options] {
        commands.chosen = [&commands, options] {
            return runWithProgram(commands, [&commands, options](Program& program) {
                return runCatalogAdd(program, *options, commands.quiet);
            });
        };
    });
}

} // namespace vemmo::cli

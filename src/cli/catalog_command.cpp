// `vemmo-cli catalog add ROM [--name TEXT] [--to DIR]`: a ROM whose song table was found
// automatically gets a record in the user's catalogue (or DIR's), with a song list of its songs.
// `catalog list [--in DIR]` shows the records of that catalogue with their files, and
// `catalog remove CODE [--in DIR]` takes a record out again with the files only it names.
#include "catalog/catalog_writing.h"
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/output_file.h"
#include "ui/commands/catalog_commands.h"
#include "ui/model/catalog_loading.h"
#include "util/number_text.h"
#include "util/text.h"
#include "util/text_file.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

namespace vemmo::cli {
namespace {

// Registers the add, list and remove subcommands and holds the functions that carry them out.
// Parsing runs nothing: a subcommand's callback stores a closure in commands.chosen, and that
// closure, once called, goes through runWithProgram to get the Program it works on. The option
// strings live in shared structs that the closures keep alive, so what the parser wrote is still
// there when the command runs. Each run function settles its folder with chosenFolder, refuses an
// empty one, leaves changes to the catalogue to the called helpers and turns their outcome into an
// exit code. Records go to standard output, every other message to standard error.
struct CatalogAddOptions {
    std::string romPath;
    std::string name;
    std::string folder;
};

// The catalogue list and remove work on: DIR, else the user's own.
struct CatalogFolderOptions {
    std::string folder;
    std::string code;
};

constexpr const char* noUserFolder =
    "There is no folder for your own data: neither XDG_DATA_HOME nor HOME names one.";

// The result is empty when no folder was given and the user has none, so callers test for that
// before using it. They append file names directly, as in folder + "vemmo.lst", so a usable result
// has to end with "/".
std::string chosenFolder(const Program& program, const std::string& folder) {
    return folder.empty() ? program.userDataFolder : dataFolderSetting(folder);
}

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
    const std::string folder = chosenFolder(program, options.folder);
    if (folder.empty()) {
        std::cerr << noUserFolder << " Name a data folder with --to DIR.\n";
        return exitFailure;
    }
    // A folder of its own, made to be read with --data, also holds the games of the data folder
    // this command read; the user's own folder is read beside that one and needs none of them.
    const bool ownFolder =
        !program.userDataFolder.empty() && sameFolder(folder, program.userDataFolder);
    // Without --to, or with --to naming the user's own folder, this is empty and no games are
    // handed over to start from. When the user has no folder at all, ownFolder is false and the
    // data folder is passed on.
    const std::string startFrom = ownFolder ? "" : dataFolder(program);
    const CatalogAddition paths = catalogAdditionPaths(folder, program.detectedRom->entry);
    // All three targets are compared with the ROM before anything is written, so a refusal on the
    // third path leaves no half-finished addition behind.
    for (const std::string& path :
         {paths.catalogPath, paths.songListPath, paths.instrumentMapPath}) {
        if (const auto problem = overwrittenInputProblem(path, {options.romPath})) {
            return showRefusal(program, *problem);
        }
    }
    CatalogAddition written;
    if (const auto problem =
            addDetectedRomToCatalogue(program, folder, options.name, written, startFrom)) {
        std::cerr << terminalText(*problem) << "\n";
        return exitFailure;
    }
    // Quiet drops only this success report; the refusals and errors above are printed regardless.
    if (!quiet) {
        const RomCatalogEntry& entry = program.detectedRom->entry;
        std::cerr << "Added " << terminalText(options.name.empty() ? entry.name : options.name)
                  << " [" << terminalText(entry.code) << "] to " << written.catalogPath << "\n"
                  << "Song list: " << written.songListPath << "\n"
                  << "Instrument map: " << written.instrumentMapPath << "\n";
        // startedFrom comes back from the addition itself, so the message follows what was done
        // rather than what startFrom offered.
        if (!written.startedFrom.empty()) {
            std::cerr << "The new catalogue starts with the games of " << written.startedFrom
                      << " and their " << written.copiedFiles.size()
                      << " song lists and maps, so that --data " << folder
                      << " still reads them.\n";
        }
    }
    return exitSuccess;
}

// The error_code overload does not throw: if the check itself fails, exists returns false and the
// path is marked "(missing)" while the listing goes on.
std::string fileLine(const std::string& path) {
    std::error_code error;
    return path + (std::filesystem::exists(path, error) ? "" : " (missing)");
}

int runCatalogList(Program& program, const CatalogFolderOptions& options) {
    const std::string folder = chosenFolder(program, options.folder);
    if (folder.empty()) {
        std::cerr << noUserFolder << " Name a data folder with --in DIR.\n";
        return exitFailure;
    }
    const std::string path = folder + "vemmo.lst";
    std::error_code missing;
    // Having no catalogue yet counts as an empty list, not a failure: standard output stays empty
    // and the exit code is success.
    if (!std::filesystem::exists(path, missing)) {
        std::cerr << path << " does not exist yet: catalog add makes it.\n";
        return exitSuccess;
    }
    std::string error;
    const auto lines = readTextLines(path, error);
    if (!lines) {
        std::cerr << terminalText(error) << "\n";
        return exitFailure;
    }
    std::vector<CatalogProblem> problems;
    // Faulty records do not stop the listing; they are gathered in problems. With two readable
    // records and one problem, both records are printed, then the problem, and the exit code is
    // failure.
    const std::vector<CatalogRecordPlace> places = catalogRecordPlaces(*lines, path, problems);
    for (const CatalogRecordPlace& place : places) {
        const RomCatalogEntry& entry = place.entry;
        std::cout << "[" << terminalText(entry.code) << "] " << terminalText(entry.name) << "\n"
                  << "  Catalogue: " << path << ", line " << place.firstLine << "\n"
                  << "  Engine: " << terminalText(entry.engine) << ", song table "
                  << hexFieldText(entry.songTable) << ", songs " << entry.firstSong << " to "
                  << entry.lastSong << "\n"
                  << "  Song list: " << fileLine(folder + terminalText(entry.songList) + ".lst")
                  << "\n"
                  << "  Instrument map: "
                  << fileLine(folder + terminalText(entry.instrumentMap) + ".map") << "\n";
    }
    for (const CatalogProblem& problem : problems) {
        std::cerr << terminalText(problem.text) << "\n";
    }
    return problems.empty() ? exitSuccess : exitFailure;
}

int runCatalogRemove(Program& program, const CatalogFolderOptions& options, bool quiet) {
    const std::string folder = chosenFolder(program, options.folder);
    if (folder.empty()) {
        std::cerr << noUserFolder << " Name a data folder with --in DIR.\n";
        return exitFailure;
    }
    CatalogRemoval done;
    const auto problem = removeFromCatalogue(program, folder, options.code, done);
    // done is read even when the removal failed, since records may already be gone by then. Under
    // quiet a failure therefore still names the removed records, but not the files.
    if (!quiet || problem) {
        for (const CatalogRecordPlace& gone : done.removed) {
            std::cerr << "Removed [" << terminalText(gone.entry.code) << "] "
                      << terminalText(gone.entry.name) << " from " << done.catalogPath << ", line "
                      << gone.firstLine << "\n";
        }
    }
    if (!quiet) {
        for (const std::string& path : done.removedFiles) {
            std::cerr << "Removed " << path << "\n";
        }
        for (const std::string& kept : done.keptFiles) {
            std::cerr << "Kept " << terminalText(kept) << "\n";
        }
    }
    // The problem is printed last, after the account of what had already been changed.
    if (problem) {
        std::cerr << terminalText(*problem) << "\n";
        return exitFailure;
    }
    return exitSuccess;
}

// Registers --in DIR on a subcommand that reads or changes a catalogue.
void addFolderOption(CLI::App& command, std::string& folder) {
    // The option keeps a reference to folder, so the string must outlive parsing; callers pass a
    // member of their shared options.
    command
        .add_option("--in", folder,
                    "The data folder whose catalogue to use instead of your own (for example "
                    "one made with catalog add --to)")
        ->type_name("DIR");
}

} // namespace

void addCatalogCommand(CLI::App& app, CommandTable& commands) {
    auto* catalog = app.add_subcommand("catalog", "Work on the catalogue of your own games");
    // Exactly one subcommand is required, so a bare "catalog" is a parse error.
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
                    "The data folder to add it to instead of your own, to be read with --data "
                    "DIR; a new one starts with the games of the data folder this command reads")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& folder) -> std::string {
                // Three files go into the folder: none of them can be streamed.
                return isStandardOutput(folder) ? "a data folder, not - (standard output)" : "";
            },
            "", "folder"));
    // The closure holds commands by reference, so commands must outlive it. quiet is read when the
    // command runs, not when it is registered here.
    add->callback([&commands, options] {
        commands.chosen = [&commands, options] {
            return runWithProgram(commands, [&commands, options](Program& program) {
                return runCatalogAdd(program, *options, commands.quiet);
            });
        };
    });

    // List and remove each get their own struct, so one's --in cannot reach the other; list leaves
    // code empty.
    auto listed = std::make_shared<CatalogFolderOptions>();
    auto* list = catalog->add_subcommand(
        "list", "List the games of your catalogue with the song list and map of each");
    addFolderOption(*list, listed->folder);
    // Quiet is not passed on, because the listing is the result asked for.
    list->callback([&commands, listed] {
        commands.chosen = [&commands, listed] {
            return runWithProgram(
                commands, [listed](Program& program) { return runCatalogList(program, *listed); });
        };
    });

    auto removed = std::make_shared<CatalogFolderOptions>();
    auto* removeCommand = catalog->add_subcommand(
        "remove", "Remove a game from your catalogue, with the song list and map that catalog "
                  "add wrote for it (a file another entry also names is kept)");
    removeCommand
        ->add_option("CODE", removed->code, "The game's header code, as catalog list shows it")
        ->required();
    addFolderOption(*removeCommand, removed->folder);
    removeCommand->callback([&commands, removed] {
        commands.chosen = [&commands, removed] {
            return runWithProgram(commands, [&commands, removed](Program& program) {
                return runCatalogRemove(program, *removed, commands.quiet);
            });
        };
    });
}

} // namespace vemmo::cli

// Start-up and Load ROM for the subcommands.
#include "cli/cli_program.h"

#include "catalog/rom_identification.h"
#include "catalog/user_data_folder.h"
#include "cli/console_host.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "ui/model/selectors.h"
#include "ui/model/song_lists.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

namespace vemmo::cli {

// The link /proc/self/exe points at the running binary, so the folder depends neither on the
// working directory nor on how the program was called. The error_code overload reports a failed
// read without throwing, which leads to the "./" fallback.
std::string executableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) {
        return "./";
    }
    std::string folder = executable.parent_path().string();
    // parent_path gives "/opt/vemmo" without a final slash but "/" for a binary in the root, so a
    // slash is added only where none is there.
    return folder.ends_with('/') ? folder : folder + "/";
}

std::string dataFolderSetting(const std::string& folder) {
    // An empty setting must stay empty: with a slash added, an option that was not given would
    // turn into the file system's root.
    if (folder.empty() || folder.ends_with('/')) {
        return folder;
    }
    return folder + "/";
}

bool startProgram(Program& program, Host& host, const std::string& dataFolder) {
    program.host = &host;
    program.programFolder = executableFolder();
    program.dataFolderOverride = dataFolderSetting(dataFolder);
    program.userDataFolder = userDataFolder();
    // loadCatalog stands first so that it runs in every case. Its failure counts only when a
    // --data folder was named. The host and the folders are set before it because it works from
    // them.
    return loadCatalog(program) || dataFolder.empty();
}

void applyVerbosity(const CommandTable& commands, ConsoleHost& host, Program& program) {
    host.quiet = commands.quiet;
    host.details = commands.verbose ? &std::cerr : nullptr;
    program.window.showChannelPositions = commands.verbose;
}

int runWithProgram(const CommandTable& commands, const std::function<int(Program&)>& body) {
    ConsoleHost host(std::cerr);
    // On the heap: the program's tables are too large for a stack.
    auto program = std::make_unique<Program>();
    applyVerbosity(commands, host, *program);
    if (!startProgram(*program, host, commands.dataFolder)) {
        return finishCommand(commands, exitFailure);
    }
    const int status = body(*program);
    // Only a 0 is replaced: a body that returned 2 keeps its 2 even when boxes were shown.
    return finishCommand(commands, status == 0 && host.messagesShown > 0 ? 1 : status);
}

CLI::App* addRomSubcommand(CLI::App& app, CommandTable& commands, const std::string& name,
                           const std::string& description,
                           std::function<int(Program&, const std::string& romPath)> body) {
    auto* command = app.add_subcommand(name, description);
    // The parser writes the path long after this function has returned, so the string is shared:
    // the callback's copy of the pointer keeps it alive, and the stored command takes another.
    auto romPath = std::make_shared<std::string>();
    command->add_option("ROM", *romPath, "The ROM file")->required();
    // Parsing only stores the command; the work starts later, in CommandTable::run. `commands` is
    // captured by reference and must therefore outlive both the parse and the run.
    command->callback([&commands, romPath, body = std::move(body)] {
        commands.chosen = [&commands, romPath, body] {
            return runWithProgram(commands,
                                  [&](Program& program) { return body(program, *romPath); });
        };
    });
    return command;
}

int showRefusal(Program& program, const std::string& text) {
    MessageBox box;
    box.text = text;
    box.icon = MessageIcon::Critical;
    program.host->showMessage(box);
    return exitFailure;
}

bool loadRomFromCommandLine(Program& program, const std::string& path) {
    // Only Unreadable ends here; a file with any other header status goes on to loadRom, which
    // gives its own refusal.
    if (const RomHeaderCode header = readRomHeaderCode(path);
        header.status == RomHeaderCode::Status::Unreadable) {
        showRefusal(program, header.error);
        return false;
    }
    const auto refusal = loadRom(program, path);
    if (refusal) {
        program.host->showMessage(*refusal);
        return false;
    }
    return true;
}

} // namespace vemmo::cli

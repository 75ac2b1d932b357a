// The list of vemmo-cli's subcommands.
#include "cli/cli_commands.h"

namespace vemmo::cli {

void addCommands(CLI::App& app, CommandTable& commands) {
    app.add_option("--data", commands.dataFolder,
                   "Read the catalogue, song lists and maps from DIR instead of the data folder "
                   "beside the program")
        ->type_name("DIR");
    // The global options may also follow the subcommand.
    app.fallthrough();
    addPortsCommand(app, commands);
    addInfoCommand(app, commands);
    addListCommand(app, commands);
    addPlayCommand(app, commands);
    addExportCommand(app, commands);
    addRenderCommand(app, commands);
    addSoundFontCommand(app, commands);
    addDetectCommand(app, commands);
}

} // namespace vemmo::cli

// The list of vemmo-cli's subcommands.
#include "cli/cli_commands.h"

namespace vemmo::cli {

void addCommands(CLI::App& app, CommandTable& commands) {
    addPortsCommand(app, commands);
    addExportCommand(app, commands);
}

} // namespace vemmo::cli

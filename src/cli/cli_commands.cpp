// The list of vemmo-cli's subcommands.
#include "cli/cli_commands.h"

namespace vemmo::cli {

void addCommands(CLI::App& app, CommandTable& commands) {
    app.add_option("--data", commands.dataFolder,
                   "Read the catalogue, song lists and maps from DIR instead of the data folder "
                   "beside the program")
        ->type_name("DIR");
    auto* quiet = app.add_flag("-q,--quiet", commands.quiet,
                               "Write nothing but errors (the results of info, list and ports "
                               "still go to standard output)");
    app.add_flag("-v,--verbose", commands.verbose, "Write more detail to standard error")
        ->excludes(quiet);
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
    addCatalogCommand(app, commands);
}

} // namespace vemmo::cli

// vemmo-cli: the command-line front end of Vemmo. Each subcommand is a thin layer over the core.
#include "cli/cli_commands.h"
#include "util/version.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"Vemmo: play and convert the sequenced music of GBA and GBC ROMs", "vemmo-cli"};
    app.require_subcommand(0, 1);
    bool showVersion = false;
    app.add_flag("--version", showVersion, "Print the program's version and build");

    vemmo::cli::CommandTable commands;
    vemmo::cli::addCommands(app, commands, vemmo::cli::namedSubcommand(argc, argv));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Whatever the parser's own code, a command line it refuses is a usage error.
        app.exit(e, std::cerr, std::cerr);
        return vemmo::cli::exitUsage;
    }
    if (showVersion) {
        std::cout << "Vemmo " << vemmo::versionMajor << "." << vemmo::versionMinor << "\n"
                  << "build " << vemmo::versionText << " (" << vemmo::buildCommit << ", "
                  << vemmo::buildDate << ")\n";
        return vemmo::cli::exitSuccess;
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return vemmo::cli::exitUsage;
    }
    return commands.run();
}

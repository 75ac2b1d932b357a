// One run of vemmo-cli: the parser over a table of subcommands, the version and the help.
#include "cli/cli_commands.h"
#include "cli/command_line_definition.h"
#include "util/version.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace vemmo::cli {

namespace {

int printVersion() {
    std::cout << "Vemmo " << versionMajor << "." << versionMinor << "\n"
              << "build " << versionText << " (" << buildCommit << ", " << buildDate << ")\n";
    return exitSuccess;
}

} // namespace

bool versionAskedAlone(int argc, char** argv) {
    // The common case needs no parser at all.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        return true;
    }
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        asked = asked || std::string_view(argv[i]) == "--version";
    }
    if (!asked) {
        return false;
    }
    CommandLineDefinition parser;
    addGlobalOptions(parser.app, parser.commands);
    try {
        parser.app.parse(argc, argv);
    } catch (const CLI::Error&) {
        return false;
    }
    return parser.showVersion;
}

int finishCommand(const CommandTable& commands, int status) {
    if (commands.endsProcess) {
        // exit flushes the standard streams; the destructors of the objects still in scope
        // do not run.
        std::exit(status);
    }
    return status;
}

int runCommandLine(int argc, char** argv, std::span<const Subcommand> table, bool endsProcess) {
    const std::optional<std::string_view> named = namedSubcommand(argc, argv);
    if (!named && versionAskedAlone(argc, argv)) {
        return printVersion();
    }
    CommandLineDefinition parser(table, named);
    parser.commands.endsProcess = endsProcess;
    CLI::App& app = parser.app;

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Whatever the parser's own code, a command line it refuses is a usage error.
        app.exit(e, std::cerr, std::cerr);
        return exitUsage;
    }
    if (parser.showVersion) {
        return printVersion();
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return exitUsage;
    }
    return parser.commands.run();
}

} // namespace vemmo::cli

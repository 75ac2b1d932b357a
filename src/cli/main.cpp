// vemmo-cli: the command-line front end of Vemmo. Each subcommand is a thin layer over the core.
#include "cli/cli_commands.h"
#include "util/version.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

constexpr const char* description =
    "Vemmo: play and convert the sequenced music of GBA and GBC ROMs";

struct Parser {
    CLI::App app{description, "vemmo-cli"};
    bool showVersion = false;
    vemmo::cli::CommandTable commands;

    Parser() {
        app.require_subcommand(0, 1);
        app.add_flag("--version", showVersion, "Print the program's version and build");
    }
};

int printVersion() {
    std::cout << "Vemmo " << vemmo::versionMajor << "." << vemmo::versionMinor << "\n"
              << "build " << vemmo::versionText << " (" << vemmo::buildCommit << ", "
              << vemmo::buildDate << ")\n";
    return vemmo::cli::exitSuccess;
}

// A command line that names no subcommand and asks for the version parses the same without the
// subcommands, when it parses at all; every other outcome (an error, the help) is left to the
// whole parser, so that its messages list them.
bool versionAskedAlone(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        asked = asked || std::string_view(argv[i]) == "--version";
    }
    if (!asked) {
        return false;
    }
    Parser parser;
    vemmo::cli::addGlobalOptions(parser.app, parser.commands);
    try {
        parser.app.parse(argc, argv);
    } catch (const CLI::Error&) {
        return false;
    }
    return parser.showVersion;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<std::string_view> named = vemmo::cli::namedSubcommand(argc, argv);
    if (!named && versionAskedAlone(argc, argv)) {
        return printVersion();
    }
    Parser parser;
    CLI::App& app = parser.app;
    vemmo::cli::addCommands(app, parser.commands, named);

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
    if (parser.showVersion) {
        return printVersion();
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return vemmo::cli::exitUsage;
    }
    return parser.commands.run();
}

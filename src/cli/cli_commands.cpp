// The names and the silent part of vemmo-cli's subcommands, and the options every one takes.
#include "cli/cli_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <string_view>

namespace vemmo::cli {

namespace {

// Registered by the statically linked vemmo-cli: nothing here may reach the sound devices, the
// SoundFont writer or the window.
constexpr std::array<Subcommand, 5> silent{{
    {"info", addInfoCommand},
    {"list", addListCommand},
    {"export", addExportCommand},
    {"detect", addDetectCommand},
    {"catalog", addCatalogCommand},
}};

bool asksForHelp(std::string_view argument) {
    return argument == "-h" || argument.starts_with("--help");
}

} // namespace

std::optional<std::string_view> namedSubcommand(int argc, const char* const* argv) {
    // A request for help, anywhere, lists every subcommand.
    for (int i = 1; i < argc; ++i) {
        if (asksForHelp(argv[i])) {
            return std::nullopt;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--data") {
            ++i; // its value, whatever it reads like
            continue;
        }
        if (argument.starts_with("-")) {
            continue; // a global option without a value
        }
        for (const std::string_view name : subcommandNames) {
            if (argument == name) {
                return name;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void addGlobalOptions(CLI::App& app, CommandTable& commands) {
    app.add_option("--data", commands.dataFolder,
                   "Read the catalogue, song lists and maps from DIR instead of the data folder "
                   "beside the program")
        ->type_name("DIR");
    auto* quiet = app.add_flag("-q,--quiet", commands.quiet,
                               "Write nothing but errors (the results of info, list and ports "
                               "still go to standard output)");
    app.add_flag("-v,--verbose", commands.verbose,
                 "Write what a user debugging a ROM wants to standard error: each song's table "
                 "entry, song header, voice table and where each track or channel starts (and "
                 "which voice table became which bank of a SoundFont)")
        ->excludes(quiet);
    // The global options may also follow the subcommand.
    app.fallthrough();
}

std::span<const Subcommand> silentSubcommands() {
    return silent;
}

bool isSilentSubcommand(std::string_view name) {
    return std::any_of(silent.begin(), silent.end(),
                       [&](const Subcommand& command) { return command.name == name; });
}

void addCommands(CLI::App& app, CommandTable& commands, std::span<const Subcommand> table,
                 std::optional<std::string_view> only) {
    addGlobalOptions(app, commands);
    for (const Subcommand& subcommand : table) {
        if (!only || *only == subcommand.name) {
            subcommand.add(app, commands);
        }
    }
}

} // namespace vemmo::cli

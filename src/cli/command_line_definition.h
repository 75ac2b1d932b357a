// The one definition of vemmo-cli's command line: the CLI11 app that every run parses with, and
// that the manual page and the bash completion are made from when the program is built, so that
// neither can fall behind the options.
#pragma once

#include "cli/cli_commands.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <span>
#include <string_view>

namespace vemmo::cli {

struct CommandLineDefinition {
    // The program itself: its description, --version, the help's footer and whether a
    // subcommand must be named. With `table`, the global options and those subcommands (`only`:
    // that one alone, as a run that names its subcommand needs no other); without, none yet.
    CommandLineDefinition();
    CommandLineDefinition(std::span<const Subcommand> table,
                          std::optional<std::string_view> only = std::nullopt);
    CommandLineDefinition(const CommandLineDefinition&) = delete;
    CommandLineDefinition& operator=(const CommandLineDefinition&) = delete;

    CLI::App app;
    bool showVersion = false;
    CommandTable commands;
};

// What the manual says beyond the options, each a term and its meaning: the exit statuses, the
// environment variables and the files the program reads and writes. The help's footer and the
// manual page are made from these lists.
struct ManualItem {
    std::string_view term;
    std::string_view meaning;
};
std::span<const ManualItem> exitStatusItems();
std::span<const ManualItem> environmentItems();
std::span<const ManualItem> fileItems();

} // namespace vemmo::cli

// The manual page and the bash completion of vemmo-cli, made by walking its command-line
// definition: every subcommand, option, value and choice the parser knows is in both.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace vemmo::cli_manual {

// A subcommand with the words that name it below the program ("catalog add").
struct CommandNode {
    std::string path;
    CLI::App* app = nullptr;
};

// The program (path "") and every subcommand below it, depth first in the help's order.
std::vector<CommandNode> commandNodes(CLI::App& program);

// The options of a command, those of its option groups included, in the help's order.
std::vector<CLI::Option*> commandOptions(CLI::App& command);

// The values an option accepts when its check names them ("{gm,game}"); none otherwise.
std::vector<std::string> optionChoices(CLI::Option& option);

// The page in roff (man(7)): name, synopsis, description, the global options, a section per
// subcommand with its arguments and options, exit statuses, environment, files.
std::string manualPage(CLI::App& program);

// A bash completion script of the function _vemmo_cli: subcommands, options, choices, folders
// for DIR values and files for free text. It needs bash alone; bash-completion's _filedir is used
// when it is there.
std::string bashCompletion(CLI::App& program);

} // namespace vemmo::cli_manual

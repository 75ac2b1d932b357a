// The subcommands of vemmo-cli. Each one registers its options on the parser and, once chosen,
// runs and returns the process's exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace vemmo::cli {

struct CommandTable {
    // Set by the chosen subcommand's callback.
    std::function<int()> chosen;
    int run() const { return chosen ? chosen() : 0; }
};

void addCommands(CLI::App& app, CommandTable& commands);

// One registration function per subcommand file.
void addPortsCommand(CLI::App& app, CommandTable& commands);

} // namespace vemmo::cli

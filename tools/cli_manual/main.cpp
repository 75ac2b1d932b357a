// vemmo-cli-manual MAN-PAGE COMPLETION: writes vemmo-cli's manual page and bash completion from
// its command-line definition. Run by the build; not installed.
#include "cli/command_line_definition.h"
#include "cli_manual.h"
#include "util/text_file.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vemmo-cli-manual MAN-PAGE COMPLETION\n";
        return 2;
    }
    vemmo::cli::CommandLineDefinition definition(vemmo::cli::everySubcommand());
    std::string error;
    if (!vemmo::writeWholeFile(argv[1], vemmo::cli_manual::manualPage(definition.app), error) ||
        !vemmo::writeWholeFile(argv[2], vemmo::cli_manual::bashCompletion(definition.app), error)) {
        std::cerr << "vemmo-cli-manual: " << error << "\n";
        return 1;
    }
    return 0;
}

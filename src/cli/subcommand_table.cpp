// The whole list of vemmo-cli's subcommands, those that make sound included.
#include "cli/cli_commands.h"

#include <array>

namespace vemmo::cli {

namespace {

constexpr std::array<Subcommand, 9> every{{
    {"ports", addPortsCommand},
    {"info", addInfoCommand},
    {"list", addListCommand},
    {"play", addPlayCommand},
    {"export", addExportCommand},
    {"render", addRenderCommand},
    {"soundfont", addSoundFontCommand},
    {"detect", addDetectCommand},
    {"catalog", addCatalogCommand},
}};

} // namespace

std::span<const Subcommand> everySubcommand() {
    return every;
}

void addCommands(CLI::App& app, CommandTable& commands, std::optional<std::string_view> only) {
    addCommands(app, commands, every, only);
}

} // namespace vemmo::cli

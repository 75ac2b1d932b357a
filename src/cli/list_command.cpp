// `vemmo-cli list ROM`: the groups and songs of the game's song list as the selectors show them.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "ui/model/song_lists.h"
#include "util/text.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace vemmo::cli {
namespace {

int runList(Program& program, const std::string& romPath) {
    if (!loadRomFromCommandLine(program, romPath)) {
        return 1;
    }
    const std::vector<std::string> groups = program.window.listGroups.entries;
    const std::vector<ListedSong> songs = listedSongs(program);
    std::size_t next = 0;
    for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
        std::cout << terminalText(groups[g]) << "\n";
        for (; next < songs.size() && songs[next].group == g; ++next) {
            const ListedSong& song = songs[next];
            // An untitled song is named by its number, where a placeholder says what it is.
            const bool untitled = song.title.empty() && !song.empty && song.number >= 0;
            std::cout << "  " << terminalText(song.entry)
                      << (untitled ? "Song " + padHex(song.number, 4) : "") << "\n";
        }
    }
    return 0;
}

} // namespace

void addListCommand(CLI::App& app, CommandTable& commands) {
    addRomSubcommand(
        app, commands, "list",
        "List the groups and songs of a ROM's song list, as the song selectors show them", runList);
}

} // namespace vemmo::cli

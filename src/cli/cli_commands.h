// The subcommands of vemmo-cli. Each one registers its options on the parser and, once chosen,
// runs and returns the process's exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vemmo::cli {

struct CommandTable {
    // Set by the chosen subcommand's callback.
    std::function<int()> chosen;
    // The global option --data DIR: the data folder to read instead of the one beside the
    // program; empty when not given. Read when the chosen command runs, after parsing.
    std::string dataFolder;
    int run() const { return chosen ? chosen() : 0; }
};

void addCommands(CLI::App& app, CommandTable& commands);

// One registration function per subcommand file.
void addPortsCommand(CLI::App& app, CommandTable& commands);
void addInfoCommand(CLI::App& app, CommandTable& commands);
void addListCommand(CLI::App& app, CommandTable& commands);
void addPlayCommand(CLI::App& app, CommandTable& commands);
void addExportCommand(CLI::App& app, CommandTable& commands);
void addRenderCommand(CLI::App& app, CommandTable& commands);
void addSoundFontCommand(CLI::App& app, CommandTable& commands);
void addDetectCommand(CLI::App& app, CommandTable& commands);

// A number given on the command line, read like the window's fields ("&H" hexadecimal or
// decimal, reading stops at the first character that does not fit), or "0x" hexadecimal.
std::int32_t readCommandLineNumber(const std::string& text);

// A song number given on the command line: four hexadecimal digits as the song selector shows
// them ("015E"), or a number as readCommandLineNumber reads it. Nothing outside 0-65535.
std::optional<std::int32_t> readSongNumber(const std::string& text);

} // namespace vemmo::cli

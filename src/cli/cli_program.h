// What every subcommand that works on a ROM shares: a Program set up as the window's start-up
// sets it up, and Load ROM on the path given on the command line.
#pragma once

#include "cli/cli_commands.h"
#include "cli/console_host.h"
#include "ui/model/program.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vemmo::cli {

// Folder of the running executable, ending with "/" ("./" when the system does not say).
std::string executableFolder();

// The data folder given with --data, as dataFolderOverride wants it ("" stays "").
std::string dataFolderSetting(const std::string& folder);

// Connects the host, sets the program's folder and the --data folder (empty: the one beside the
// program) and reads the catalogue, as the window does at start-up. False when a --data folder
// was named and its catalogue cannot be read: the host has said why, and the command stops there
// with exitFailure instead of going on with a ROM it then cannot identify.
bool startProgram(Program& program, Host& host, const std::string& dataFolder);

// -q and -v of `commands` on a command's host and program: with -q the host writes only the
// boxes of faults; with -v it writes the details a user debugging a ROM wants to standard error,
// and every song's set-up shows the song's layout. Before startProgram, which may show boxes.
void applyVerbosity(const CommandTable& commands, ConsoleHost& host, Program& program);

// Runs `body` on a program started with a console host that writes its boxes to standard error.
// The exit status is what `body` returns, made 1 when it returned 0 but a box was shown: every
// box on this path reports something that did not go as asked. The program reads the --data
// folder of `commands`, and the command ends with finishCommand.
int runWithProgram(const CommandTable& commands, const std::function<int(Program&)>& body);

// Registers a subcommand that takes a ROM path; once chosen it runs `body` through
// runWithProgram with the --data folder. Returns the subcommand for further options.
CLI::App* addRomSubcommand(CLI::App& app, CommandTable& commands, const std::string& name,
                           const std::string& description,
                           std::function<int(Program&, const std::string& romPath)> body);

// Shows why a command does not start or fails, as a box with the critical icon through the
// program's host (standard error, "Vemmo: <text>"); returns exitFailure for the command to give.
int showRefusal(Program& program, const std::string& text);

// Load ROM with `path` as the dialog's answer; a refusal's message box is shown through the
// host. A file that cannot be read at all is reported by its cause alone ("<path>: No such file
// or directory"), without the box on ROM headers. True when the ROM's catalogue entry became
// current.
bool loadRomFromCommandLine(Program& program, const std::string& path);

} // namespace vemmo::cli

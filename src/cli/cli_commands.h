// The subcommands of vemmo-cli. Each one registers its options on the parser and, once chosen,
// runs and returns the process's exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Only named here: every file that includes CLI11 builds its validator objects at start-up, so it
// is included by the files that make or read options, and by no other.
namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace vemmo::cli {

// The exit statuses of every subcommand, as shells and scripts read them.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;
// 128 + SIGINT, after Ctrl+C: the shell's own reading of a program the user interrupted.
inline constexpr int exitInterrupted = 130;

struct CommandTable {
    // Set by the chosen subcommand's callback.
    std::function<int()> chosen;
    // The global option --data DIR: the data folder to read instead of the one beside the
    // program; empty when not given. Read when the chosen command runs, after parsing.
    std::string dataFolder;
    // -q/--quiet: only errors reach standard error.
    bool quiet = false;
    // -v/--verbose: the details a user debugging a ROM wants (each song's layout: table entry,
    // header, voice table, where each track or channel starts) go to standard error as well.
    bool verbose = false;
    // Set when the process ends with the chosen command, as in the statically linked program,
    // whose commands open no device: a command that made a program then ends the process
    // itself once its work is done (finishCommand).
    bool endsProcess = false;
    int run() const { return chosen ? chosen() : exitSuccess; }
};

// The end of a chosen command with `status`. When the process ends with it, the process ends
// here, its output flushed: what the command built (its program, the parser) is left for the
// kernel to take back at once, which costs less than freeing it block by block. Otherwise
// `status` is returned.
int finishCommand(const CommandTable& commands, int status);

// The names of the subcommands, in the order the help lists them.
inline constexpr std::string_view subcommandNames[] = {
    "ports", "info", "list", "play", "export", "render", "soundfont", "detect", "catalog"};

struct Subcommand {
    std::string_view name;
    void (*add)(CLI::App&, CommandTable&);
};

// Every subcommand, in the order of subcommandNames.
std::span<const Subcommand> everySubcommand();

// The subcommands that need no sound device, SoundFont writer or window library: the ones a
// statically linked vemmo-cli runs itself. Kept apart from everySubcommand so that linking these
// alone brings none of the others' code.
std::span<const Subcommand> silentSubcommands();
bool isSilentSubcommand(std::string_view name);

// The subcommand a command line names, when it names one and asks for no help: its first
// argument that is neither an option nor the value of --data. Nothing otherwise.
std::optional<std::string_view> namedSubcommand(int argc, const char* const* argv);

// Registers --data, --quiet and --verbose.
void addGlobalOptions(CLI::App& app, CommandTable& commands);

// Registers the global options and the subcommands of `table`; with `only`, that subcommand
// alone. Building the parser's options is most of what a short run does, and a command line that
// names its subcommand parses the same with the others left out.
void addCommands(CLI::App& app, CommandTable& commands, std::span<const Subcommand> table,
                 std::optional<std::string_view> only = std::nullopt);
// The same over every subcommand.
void addCommands(CLI::App& app, CommandTable& commands,
                 std::optional<std::string_view> only = std::nullopt);

// The whole run of vemmo-cli over the subcommands of `table`: parses the command line, answers
// --version and the help, runs the chosen subcommand and gives the exit status. With
// `endsProcess`, the chosen command may end the process itself (CommandTable::endsProcess).
int runCommandLine(int argc, char** argv, std::span<const Subcommand> table,
                   bool endsProcess = false);

// Whether the command line names no subcommand and asks for the version, and parses without the
// subcommands; every other outcome (an error, the help) is left to the whole parser, so that its
// messages list them.
bool versionAskedAlone(int argc, char** argv);

// Runs the program `fileName` beside this one in place of this process, with the same arguments.
// Returns only when it cannot be started, having said why on standard error, with exitFailure.
int handOverTo(const char* fileName, char** argv);

// One registration function per subcommand file.
void addPortsCommand(CLI::App& app, CommandTable& commands);
void addInfoCommand(CLI::App& app, CommandTable& commands);
void addListCommand(CLI::App& app, CommandTable& commands);
void addPlayCommand(CLI::App& app, CommandTable& commands);
void addExportCommand(CLI::App& app, CommandTable& commands);
void addRenderCommand(CLI::App& app, CommandTable& commands);
void addSoundFontCommand(CLI::App& app, CommandTable& commands);
void addDetectCommand(CLI::App& app, CommandTable& commands);
void addCatalogCommand(CLI::App& app, CommandTable& commands);

// A number given on the command line, read like the window's fields ("&H" hexadecimal or
// decimal, reading stops at the first character that does not fit), or "0x" hexadecimal.
std::int32_t readCommandLineNumber(const std::string& text);

// A song number given on the command line, the same for every subcommand: exactly four
// hexadecimal digits as `list` shows them ("015E"), "&H" or "0x" hexadecimal, or a decimal
// number of one to three digits; blanks around it are ignored. Nothing for any other text and
// for a number beyond 65535.
std::optional<std::int32_t> readSongNumber(const std::string& text);

// The text of --song in every subcommand's help: the forms readSongNumber takes.
inline constexpr const char* songNumberForms =
    "Song number: four hexadecimal digits as `list` shows them (015E), &H or 0x hexadecimal, or a "
    "decimal number of one to three digits";

// The parser's check of --song: a usage error naming the option and the accepted forms.
CLI::Validator songNumberCheck();

// The parser's check of a whole number option such as --loops or --jobs, from `low` to `high`,
// with a message in words. The option's text says the range with rangeText.
CLI::Validator wholeNumberCheck(int low, int high);

// "1 to 255": a range as the options' texts and the checks' messages both say it.
std::string rangeText(int low, int high);

// The parser's check of a number of seconds such as --fade, from `low` to `high`: a decimal
// number (a fraction too), never nan or inf, with a message in words.
CLI::Validator secondsCheck(int low, int high);

// The loop limits of --loops: a file needs one pass at least; play also takes 0, without end.
inline constexpr int fewestFileLoops = 1;
inline constexpr int fewestPlayLoops = 0;
inline constexpr int mostLoops = 255;

// Registers --loops from `fewest` to mostLoops, its text and its check made from the same numbers.
CLI::Option* addLoopsOption(CLI::App& command, int& loops, int fewest);
CLI::Option* addLoopsOption(CLI::App& command, std::optional<std::string>& loops, int fewest);

// The catalogue's engine keyword for an --engine value: "gba", or "gb" and its other name "gbc".
std::string engineKeyword(const std::string& name);

// Registers --engine with the names engineKeyword knows.
CLI::Option* addEngineOption(CLI::App& command, std::optional<std::string>& engine,
                             const std::string& description);

} // namespace vemmo::cli

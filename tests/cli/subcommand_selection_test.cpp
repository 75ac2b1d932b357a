// A command line that names its subcommand is parsed with that subcommand's options alone; the
// parser must come to the same result as with every subcommand registered.
#include "cli/cli_commands.h"
#include "fixtures/cli_runner.h"
#include "fixtures/temp_paths.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo::cli {
namespace {

// The pointers refer to the strings in the arguments, so those must outlive the result and stay
// unchanged. Index 0 holds the program name, as in main. No null pointer ends the list, so its
// size has to be passed along with it.
std::vector<const char*> argvOf(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"vemmo-cli"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return argv;
}

// What the parser made of the command line: the chosen subcommand's name and the global options,
// or the error it raised.
std::string parseOutcome(const std::vector<std::string>& arguments,
                         std::optional<std::string_view> only,
                         std::span<const Subcommand> table = everySubcommand()) {
    // The parser and the option storage are new for each call, so no value from one parse can show
    // up in the next. Both must live until the outcome is built, because parsing fills the storage
    // that is read afterwards.
    CLI::App app{"test", "vemmo-cli"};
    // Zero is allowed, so a line without a subcommand is no error at this level.
    app.require_subcommand(0, 1);
    bool version = false;
    app.add_flag("--version", version, "");
    CommandTable commands;
    addCommands(app, commands, table, only);
    const std::vector<const char*> argv = argvOf(arguments);
    try {
        // Failures arrive as exceptions. Their exit code and text become part of the outcome, so
        // two registrations agree only if they fail with the same code and the same words.
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Error& e) {
        return "error " + std::to_string(e.get_exit_code()) + ": " + e.what();
    }
    std::string outcome = "parsed";
    // Called without a filter, this returns the subcommands that were parsed, not those
    // registered. The line "--data /d -q list game.gba" gives "parsed list data=/d quiet=1
    // verbose=0 version=0". The subcommand's own option values are not in the text, so a
    // difference there shows only if it raises an error.
    for (const CLI::App* chosen : app.get_subcommands()) {
        outcome += " " + chosen->get_name();
    }
    return outcome + " data=" + commands.dataFolder + " quiet=" + std::to_string(commands.quiet) +
           " verbose=" + std::to_string(commands.verbose) + " version=" + std::to_string(version);
}

TEST(SubcommandSelection, NamesTheFirstArgumentThatIsNoOptionNorTheDataFolder) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string_view> named;
    };
    // In the second case "list" is the value of --data, so the search passes over it and names
    // "info". With "game.gba" first the search ends there, although "export" follows. A help flag
    // gives no name even after a valid subcommand.
    const std::vector<Case> cases = {
        {{"export", "game.gba", "--song", "1"}, "export"},
        {{"--data", "list", "info", "game.gba"}, "info"},
        {{"-q", "--data", "/d", "catalog", "add", "game.gba"}, "catalog"},
        {{"-v", "render", "game.gba"}, "render"},
        {{"game.gba", "export"}, std::nullopt},
        {{"exprt", "game.gba"}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"export", "--help"}, std::nullopt},
        {{"export", "game.gba", "-h"}, std::nullopt},
        {{"--version"}, std::nullopt},
        {{}, std::nullopt},
        {{"--data"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<const char*> argv = argvOf(c.arguments);
        EXPECT_EQ(namedSubcommand(static_cast<int>(argv.size()), argv.data()), c.named)
            << testing::PrintToString(c.arguments);
    }
}

TEST(SubcommandSelection, ParsesLikeTheWholeParser) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"export", "game.gba", "--song", "1", "-o", "out.mid"},
        {"export", "game.gba", "--all", "-o", "out", "--jobs", "4", "--loops", "3"},
        {"export", "game.gba", "--song", "1", "--all", "-o", "out"},
        {"export", "game.gba", "--loops", "x"},
        {"export", "game.gba", "--nonsense", "-o", "out.mid"},
        {"export"},
        {"--data", "/d", "-q", "list", "game.gba"},
        {"list", "game.gba", "-v", "--data", "/d"},
        {"info", "game.gba", "-q", "-v"},
        {"detect", "game.gba", "--json", "--all-candidates"},
        {"catalog", "add", "game.gba", "--name", "My game"},
        {"catalog"},
        {"play", "game.gba", "--song", "0x1", "--port", "x", "--engine", "gbc"},
        {"render", "game.gba", "--song", "1", "--fade", "2", "-o", "out.wav"},
        {"soundfont", "game.gba", "-o", "game.sf2"},
        {"ports", "extra"},
        {"export", "game.gba", "list", "-o", "out.mid"},
    };
    for (const auto& arguments : commandLines) {
        const std::vector<const char*> argv = argvOf(arguments);
        const auto named = namedSubcommand(static_cast<int>(argv.size()), argv.data());
        // Without a name the next comparison would set the whole parser against itself and prove
        // nothing, so the test stops here.
        ASSERT_TRUE(named.has_value()) << testing::PrintToString(arguments);
        const std::string whole = parseOutcome(arguments, std::nullopt);
        // Lines that do not parse count as well: "--loops x" or a bare "export" must raise the
        // same error with one subcommand registered as with all of them.
        EXPECT_EQ(parseOutcome(arguments, named), whole) << testing::PrintToString(arguments);
        // The statically linked vemmo-cli parses the silent ones with its own table.
        if (isSilentSubcommand(*named)) {
            EXPECT_EQ(parseOutcome(arguments, named, silentSubcommands()), whole)
                << testing::PrintToString(arguments);
        }
    }
}

TEST(SubcommandSelection, TheTablesHoldEveryNameOnceAndTheSilentOnesMakeNoSound) {
    const auto every = everySubcommand();
    // The loop below uses one index for both lists, so unequal sizes must end the test first.
    ASSERT_EQ(every.size(), std::size(subcommandNames));
    for (std::size_t i = 0; i < every.size(); ++i) {
        EXPECT_EQ(every[i].name, subcommandNames[i]);
    }
    std::vector<std::string_view> silent;
    for (const Subcommand& command : silentSubcommands()) {
        // The same registration as in the whole table.
        const auto same = std::find_if(every.begin(), every.end(), [&](const Subcommand& other) {
            return other.name == command.name;
        });
        // The entry is dereferenced on the next line, so a missing name has to stop the test here.
        ASSERT_NE(same, every.end()) << command.name;
        EXPECT_EQ(same->add, command.add) << command.name;
        silent.push_back(command.name);
    }
    const std::vector<std::string_view> expected = {"info", "list", "export", "detect", "catalog"};
    // The order counts as well as the names.
    EXPECT_EQ(silent, expected);
}

// The version is printed without the subcommands' options only where the whole parser would
// print it too; anything else the whole parser answers.
TEST(SubcommandSelection, TheVersionAloneIsPrintedAndEveryOtherCommandLineGoesToTheWholeParser) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string outStart;
        std::string errPart;
    };
    // With a folder after it, --data leaves the version request valid; without one it is a usage
    // error even though --version came first. A lone "-q" is refused too, with a message that
    // contains "export".
    const std::vector<Case> cases = {
        {{"--version"}, exitSuccess, "Vemmo ", ""},
        {{"-q", "--version", "--data", "/nowhere"}, exitSuccess, "Vemmo ", ""},
        {{"--version", "--data"}, exitUsage, "", "--data"},
        {{"--version", "exprt"}, exitUsage, "", "exprt"},
        {{"--bogus", "--version"}, exitUsage, "", "--bogus"},
        {{"-q"}, exitUsage, "", "export"},
        {{"export", "--version"}, exitUsage, "", "rom is required"},
    };
    const auto folder = vemmo::testing_support::testTempDir();
    for (const Case& c : cases) {
        const auto run = vemmo::testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli",
                                                            c.arguments, folder);
        const std::string context = testing::PrintToString(c.arguments) + "\n" + run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << context;
        // An empty expected start matches any output, and an empty error part is found at position
        // 0. The successful cases therefore test only standard output, and the failing ones only
        // the error stream.
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << context;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << context;
    }
}

} // namespace
} // namespace vemmo::cli

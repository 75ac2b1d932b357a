// The manual page and the bash completion that the build makes hold every subcommand, option and
// choice of the command-line definition; the completion is tried in bash as a shell would call it.
#include "cli/command_line_definition.h"
#include "fixtures/cli_runner.h"
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

namespace vemmo {
namespace {

// Both paths are joined by literal concatenation, so VEMMO_BINARY_DIR has to be a string literal.
// The build must have made the two files before these tests run.
const std::string manualPath = VEMMO_BINARY_DIR "/man/vemmo-cli.1";
const std::string completionPath = VEMMO_BINARY_DIR "/completion/vemmo-cli";

// A failed read is recorded without stopping the test and gives an empty text, so callers go on
// and fail at their own checks as well.
std::string readFile(const std::string& path) {
    std::string error;
    const auto content = readWholeFile(path, error);
    EXPECT_TRUE(content) << error;
    return content.value_or("");
}

// A command of the definition with the words that name it, its option names and the choices of
// those that list them. Walked here with CLI11 alone, apart from the generator's own walk.
struct DefinedCommand {
    // Empty for the program itself, otherwise the subcommand names joined by spaces, as in
    // "catalog add".
    std::string path;
    std::vector<std::string> options;
    // Keyed by the last name of the option, which is a long one whenever the option has any.
    std::map<std::string, std::vector<std::string>> choices;
    // Single names without the parent's path, as they would be typed next.
    std::vector<std::string> children;
};

// Appends to the command it is given, so that the recursion into option groups gathers everything
// in one record.
void collectOptions(CLI::App& app, DefinedCommand& command) {
    for (CLI::Option* option : app.get_options()) {
        // CLI11 hands out names without their dashes, so they are put back here. A positional
        // argument has no such names and leaves the list empty, which is why it is tested before
        // back() is used below.
        std::vector<std::string> names;
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        command.options.insert(command.options.end(), names.begin(), names.end());
        const std::string type = option->get_type_name();
        // CLI11 writes a set of choices into the type name. For "TEXT:{a,b}" the scan starts at
        // "a,b}": the comma stores a and the closing brace stores b.
        const std::size_t open = type.find(":{");
        if (open != std::string::npos && !names.empty()) {
            std::vector<std::string>& list = command.choices[names.back()];
            std::string choice;
            for (const char c : type.substr(open + 2)) {
                if (c == ',' || c == '}') {
                    list.push_back(choice);
                    choice.clear();
                } else {
                    choice += c;
                }
            }
        }
    }
    // Option groups hold options of the command itself.
    for (CLI::App* group : app.get_subcommands([](CLI::App* a) { return a->get_name().empty(); })) {
        collectOptions(*group, command);
    }
}

// Stores a command before its descendants, so the program itself, with the empty path, always
// comes first in the list.
void collect(CLI::App& app, const std::string& path, std::vector<DefinedCommand>& commands) {
    DefinedCommand command;
    command.path = path;
    collectOptions(app, command);
    commands.push_back(command);
    for (CLI::App* sub : app.get_subcommands([](CLI::App* a) { return !a->get_name().empty(); })) {
        // Children are named in a loop of their own, before any recursion: once a child has been
        // collected, back() would be that child or one of its descendants, no longer this command.
        commands.back().children.push_back(sub->get_name());
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App* a) { return !a->get_name().empty(); })) {
        collect(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), commands);
    }
}

std::vector<DefinedCommand> definedCommands() {
    // Static, so the definition is built once and shared by all tests, while the list is walked
    // anew on each call.
    static cli::CommandLineDefinition definition(cli::everySubcommand());
    std::vector<DefinedCommand> commands;
    collect(definition.app, "", commands);
    return commands;
}

// The name as the page writes it: roff's minus signs.
std::string roffText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// The page's part from the section `heading` to the next section.
std::string manualSection(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find(heading);
    if (start == std::string::npos) {
        return "";
    }
    // npos is the largest value, so the minimum picks whichever heading comes first, or the only
    // one found. With neither left, the section runs to the end of the page.
    const std::size_t end =
        std::min(page.find("\n.SS ", start + 1), page.find("\n.SH ", start + 1));
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What bash completes for the words of a command line, the last one being completed.
std::set<std::string> complete(const std::vector<std::string>& words) {
    // One scratch folder for every run: making a test's folder afresh empties it.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vemmo_manual_bash_" + std::to_string(getpid()));
    // The program name takes index 0, so the number of words is also the index of the last one.
    // For "export" and "-" the array has three elements and COMP_CWORD is 2.
    std::string array = "vemmo-cli";
    for (const std::string& word : words) {
        // The quotes keep an empty word as an element; without them it would vanish and COMP_CWORD
        // would point past the array. The words themselves must therefore contain no single quote.
        array += " '" + word + "'";
    }
    std::filesystem::create_directories(folder);
    const std::string script = "source '" + completionPath + "'\nCOMP_WORDS=(" + array +
                               ")\nCOMP_CWORD=" + std::to_string(words.size()) +
                               "\n_vemmo_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const auto run = testing_support::runProgram("/bin/bash", {"-c", script}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> replies;
    std::size_t at = 0;
    while (at < run.out.size()) {
        const std::size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        // With no replies, printf still prints one blank line. Skipping it makes "nothing offered"
        // an empty set.
        if (!line.empty()) {
            replies.insert(line);
        }
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    return replies;
}

// Splits at single spaces: "catalog add" gives two words, and the program's empty path gives none,
// not one empty word.
std::vector<std::string> pathWords(const std::string& path) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (!path.empty() && at <= path.size()) {
        const std::size_t end = path.find(' ', at);
        words.push_back(path.substr(at, end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return words;
}

TEST(Manual, TheDefinitionHoldsWhatTheUsersWereToldOf) {
    // Guards the walk below: were it to find nothing, every check after it would pass.
    std::set<std::string> paths;
    std::set<std::string> options;
    for (const DefinedCommand& command : definedCommands()) {
        paths.insert(command.path);
        options.insert(command.options.begin(), command.options.end());
    }
    for (const char* path :
         {"ports", "info", "list", "play", "export", "render", "soundfont", "detect", "catalog",
          "catalog add", "catalog list", "catalog remove"}) {
        EXPECT_TRUE(paths.count(path)) << path;
    }
    for (const char* option : {"--data", "--quiet", "--verbose", "--instruments", "--loop-markers",
                               "--format", "--fade", "--song", "--table"}) {
        EXPECT_TRUE(options.count(option)) << option;
    }
}

TEST(Manual, ThePageHasASectionPerSubcommandWithEachOfItsOptions) {
    const std::string page = readFile(manualPath);
    for (const DefinedCommand& command : definedCommands()) {
        // The closing quote belongs to the heading searched for, so "catalog" cannot match the
        // section of "catalog add".
        const std::string section = command.path.empty()
                                        ? manualSection(page, ".SH \"GLOBAL OPTIONS\"")
                                        : manualSection(page, ".SS \"" + command.path + "\"");
        ASSERT_FALSE(section.empty()) << "no section for \"" << command.path << "\"";
        for (const std::string& option : command.options) {
            // The font codes on both sides force a match of the whole name, so a longer option
            // that begins alike does not count. Choices below are only looked for as text anywhere
            // in the section.
            EXPECT_NE(section.find("\\fB" + roffText(option) + "\\fR"), std::string::npos)
                << option << " of \"" << command.path << "\"";
        }
        for (const auto& [option, choices] : command.choices) {
            for (const std::string& choice : choices) {
                EXPECT_NE(section.find(roffText(choice)), std::string::npos)
                    << choice << " of " << option;
            }
        }
    }
    for (const char* heading : {".SH \"EXIT STATUS\"", ".SH ENVIRONMENT", ".SH FILES"}) {
        EXPECT_NE(page.find(heading), std::string::npos) << heading;
    }
    using Items = std::span<const cli::ManualItem>;
    for (const Items items : {cli::exitStatusItems(), cli::environmentItems(), cli::fileItems()}) {
        for (const cli::ManualItem& item : items) {
            EXPECT_NE(page.find(".B " + roffText(std::string(item.term)) + "\n"), std::string::npos)
                << item.term;
        }
    }
}

TEST(Manual, TheCompletionOffersEverySubcommandOptionAndChoiceWhereItBelongs) {
    const std::vector<DefinedCommand> commands = definedCommands();
    // The first command is the program itself, so its options are the global ones.
    const std::vector<std::string> globals = commands.front().options;
    for (const DefinedCommand& command : commands) {
        std::vector<std::string> words = pathWords(command.path);
        words.push_back("-");
        const std::set<std::string> offered = complete(words);
        for (const std::string& option : command.options) {
            EXPECT_TRUE(offered.count(option)) << option << " after \"" << command.path << "\"";
        }
        // The program's options may follow any subcommand.
        for (const std::string& global : globals) {
            EXPECT_TRUE(offered.count(global)) << global << " after \"" << command.path << "\"";
        }
        // The dash asked for options; an empty word in its place asks for what may come next. The
        // comparison is exact, so an extra offer fails too.
        words.back() = "";
        if (!command.children.empty()) {
            EXPECT_EQ(complete(words),
                      std::set<std::string>(command.children.begin(), command.children.end()))
                << "\"" << command.path << "\"";
        }
        for (const auto& [option, choices] : command.choices) {
            std::vector<std::string> value = pathWords(command.path);
            // The option followed by an empty word puts the cursor on its value, where nothing but
            // its choices may be offered.
            value.insert(value.end(), {option, ""});
            EXPECT_EQ(complete(value), std::set<std::string>(choices.begin(), choices.end()))
                << option << " of \"" << command.path << "\"";
        }
    }
}

TEST(Manual, TheCompletionSkipsOptionValuesAndCompletesFilesAndFolders) {
    const std::filesystem::path folder = testing_support::testTempDir() / "tree";
    std::filesystem::create_directories(folder / "songs");
    std::string error;
    ASSERT_TRUE(writeWholeFile((folder / "game.gba").string(), "", error)) << error;
    // Joining an empty name adds the trailing separator, so completion looks inside the folder
    // instead of completing the folder's own name.
    const std::string base = (folder / "").string();
    // A value that reads like a subcommand is no subcommand.
    EXPECT_TRUE(complete({"--data", "export", "li"}).count("list"));
    // The global options' values are skipped after the subcommand too.
    EXPECT_TRUE(complete({"export", "--data", "x", "--loop-m"}).count("--loop-markers"));
    EXPECT_TRUE(complete({"export", "x.gba", "-o", base}).count(base + "game.gba"));
    EXPECT_TRUE(complete({"--data", base}).count(base + "songs"));
    EXPECT_FALSE(complete({"--data", base}).count(base + "game.gba")) << "folders only";
    EXPECT_TRUE(complete({"info", base}).count(base + "game.gba")) << "the ROM";
    // An exact check for no replies: neither files nor options may be offered where a song number
    // is expected.
    EXPECT_TRUE(complete({"export", "x.gba", "--song", ""}).empty()) << "a number";
}

} // namespace
} // namespace vemmo

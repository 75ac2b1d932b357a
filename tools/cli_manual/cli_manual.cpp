// The walk of the command line and its two writings.
#include "cli_manual.h"

#include "cli/command_line_definition.h"
#include "util/version.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vemmo::cli_manual {

namespace {

// Used by synopsis() alone. The fixed parts of the page and the whole bash script spell the name
// out themselves, so changing this constant alone leaves them behind.
constexpr const char* programName = "vemmo-cli";

// CLI11 keeps option groups in the same list as subcommands, but with an empty name. Every walk
// filters with this test, so a group neither appears as a command nor counts as a child.
bool isOptionGroup(const CLI::App* app) {
    return app->get_name().empty();
}

// Pre-order recursion: a command is stored before its children, so the program comes first with
// path "". The nodes hold plain pointers into the parser's tree and are valid only while the
// program object lives.
void addNodes(CLI::App& app, const std::string& path, std::vector<CommandNode>& nodes) {
    nodes.push_back({path, &app});
    // The first level gets its bare name and deeper levels are joined with a space: "" gives
    // "catalog", then "catalog add". The bash functions compare against exactly this form.
    for (CLI::App* sub : app.get_subcommands([](CLI::App* a) { return !isOptionGroup(a); })) {
        addNodes(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), nodes);
    }
}

// A plain flag expects zero items. Anything else consumes at least one following word, which
// decides both the placeholder in the page and whether the completion skips the next word.
bool takesValue(const CLI::Option& option) {
    return option.get_items_expected_max() != 0;
}

// The value's placeholder without the checks' texts that CLI11 appends ("TEXT:{gm,game}").
std::string valueName(const CLI::Option& option) {
    std::string name = option.get_type_name();
    const std::size_t checks = name.find(':');
    return checks == std::string::npos ? name : name.substr(0, checks);
}

// CLI11 stores names without their dashes, so they are put back here, short names first. A pure
// positional has neither kind and yields an empty list.
std::vector<std::string> flagNames(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) {
        names.push_back("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        names.push_back("--" + name);
    }
    return names;
}

// An argument that also has a short or long name counts as an option here, because nonpositional()
// is already true with one such name.
std::vector<CLI::Option*> positionals(CLI::App& command) {
    std::vector<CLI::Option*> found;
    for (CLI::Option* option : commandOptions(command)) {
        if (!option->nonpositional()) {
            found.push_back(option);
        }
    }
    return found;
}

std::string upper(std::string text) {
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 0x7F can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// ---- roff ----

// Text as roff reads it literally: backslashes and minus signs escaped, and no line that starts
// with a control character.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // A dot or apostrophe in first position would make roff read the line as a request. The
        // zero-width \& in front prevents that and prints nothing: ".a-b" becomes "\&.a\-b".
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        // Set after the character is written, so the control-character test applies again straight
        // after a newline inside the text.
        lineStart = c == '\n';
    }
    return out;
}

// Produces the tag line of a .TP entry. A positional appears as its upper-case name in italics; an
// option as its bold names separated by commas, then its placeholder in italics, as in "-o,
// --output FILE".
std::string optionHeading(const CLI::Option& option) {
    if (!option.nonpositional()) {
        return "\\fI" + roff(upper(option.get_name())) + "\\fR";
    }
    std::string heading;
    for (const std::string& name : flagNames(option)) {
        // The font escapes are added outside roff(), which would otherwise turn their backslashes
        // into printed ones.
        heading += (heading.empty() ? "" : ", ") + std::string("\\fB") + roff(name) + "\\fR";
    }
    if (takesValue(option)) {
        heading += " \\fI" + roff(valueName(option)) + "\\fR";
    }
    return heading;
}

std::string optionText(const CLI::Option& option) {
    std::string text = option.get_description();
    // optionChoices() takes a non-const reference because it looks up validators through the
    // mutable option. It only reads them, so casting the const away changes nothing.
    const std::vector<std::string> choices = optionChoices(const_cast<CLI::Option&>(option));
    if (!choices.empty()) {
        std::string list;
        for (const std::string& choice : choices) {
            list += (list.empty() ? "" : ", ") + choice;
        }
        // The choices and "Required." follow as sentences of their own, so an option's description
        // has to bring its own full stop. Command descriptions differ: manualPage() adds theirs.
        text += " One of: " + list + ".";
    }
    if (option.get_required()) {
        text += " Required.";
    }
    return text;
}

// .TP takes the next line as the tag and what follows as the indented body, so the heading must
// stay on a single line.
void writeOptions(std::ostringstream& page, CLI::App& command, bool withPositionals) {
    for (CLI::Option* option : commandOptions(command)) {
        if (!withPositionals && !option->nonpositional()) {
            continue;
        }
        page << ".TP\n" << optionHeading(*option) << "\n" << roff(optionText(*option)) << "\n";
    }
}

// Expects a subcommand's node; manualPage() skips the program itself, whose synopsis is written by
// hand there. The order is path, SUBCOMMAND if there are children, positionals, then options.
std::string synopsis(const CommandNode& node) {
    std::string line = "\\fB" + roff(std::string(programName) + " " + node.path) + "\\fR";
    CLI::App& command = *node.app;
    const bool hasChildren =
        !command.get_subcommands([](CLI::App* a) { return !isOptionGroup(a); }).empty();
    if (hasChildren) {
        line += " \\fISUBCOMMAND\\fR";
    }
    for (const CLI::Option* option : positionals(command)) {
        line += " \\fI" + roff(upper(option->get_name())) + "\\fR";
    }
    line += " [\\fIOPTION\\fR]...";
    return line;
}

// The heading is written as it comes, so a caller quotes one that contains a space. Terms and
// meanings go through roff() and are passed in as plain text.
void writeItems(std::ostringstream& page, const char* heading,
                std::span<const cli::ManualItem> items) {
    page << ".SH " << heading << "\n";
    for (const cli::ManualItem& item : items) {
        page << ".TP\n.B " << roff(std::string(item.term)) << "\n"
             << roff(std::string(item.meaning)) << "\n";
    }
}

// ---- bash ----

// A word list for a case branch's echo, quoted for bash.
std::string words(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& word : list) {
        text += (text.empty() ? "" : " ") + word;
    }
    return "'" + text + "'";
}

// An empty result matters to the script: a command without children gets no branch in
// _vemmo_cli_children, and completion then turns to its argument.
std::vector<std::string> childNames(CLI::App& command) {
    std::vector<std::string> names;
    for (CLI::App* sub : command.get_subcommands([](CLI::App* a) { return !isOptionGroup(a); })) {
        names.push_back(sub->get_name());
    }
    return names;
}

// How a value is completed: from its choices; as a folder for DIR; as a file for free text
// (TEXT, FILE), as a shell completes by default; not at all for numbers, names and values a
// check reads (a song number).
std::string valueCompletion(CLI::Option& option) {
    const std::vector<std::string> choices = optionChoices(option);
    if (!choices.empty()) {
        // The returned text is a bash command placed in a case branch. It reads $cur, a local of
        // _vemmo_cli, which bash makes visible to the functions called from there.
        return "COMPREPLY=($(compgen -W " + words(choices) + " -- \"$cur\"))";
    }
    // This is the full type name, not valueName(): a check's text after a colon makes the
    // comparisons below fail, so a checked "TEXT:..." value gets no file completion.
    const std::string name = option.get_type_name();
    if (name == "DIR") {
        return "_vemmo_cli_files -d";
    }
    if (name == "TEXT" || name == "FILE") {
        return "_vemmo_cli_files";
    }
    // The colon is bash's no-op; a case branch with it offers nothing.
    return ":";
}

} // namespace

std::vector<CommandNode> commandNodes(CLI::App& program) {
    std::vector<CommandNode> nodes;
    // The empty path marks the program itself. Callers that want subcommands only must skip that
    // node.
    addNodes(program, "", nodes);
    return nodes;
}

std::vector<CLI::Option*> commandOptions(CLI::App& command) {
    std::vector<CLI::Option*> options = command.get_options();
    // Groups can be nested, so the function calls itself for each. A command's own options come
    // first, followed by those of its groups.
    for (CLI::App* group : command.get_subcommands(isOptionGroup)) {
        const std::vector<CLI::Option*> more = commandOptions(*group);
        options.insert(options.end(), more.begin(), more.end());
    }
    return options;
}

std::vector<std::string> optionChoices(CLI::Option& option) {
    std::vector<std::string> choices;
    // The loop has no count to go by: asking for an index past the last validator throws
    // OptionNotFound, which is the normal way out.
    for (int i = 0;; ++i) {
        const CLI::Validator* check = nullptr;
        try {
            check = option.get_validator(i);
        } catch (const CLI::OptionNotFound&) {
            break;
        }
        const std::string text = check->get_description();
        // The size test comes first because front() and back() need a non-empty text, and because
        // size() - 2 below would wrap around for a single character. Checks described in another
        // form are passed over, and the search goes on.
        if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
            continue;
        }
        std::string choice;
        for (const char c : text.substr(1, text.size() - 2)) {
            if (c == ',') {
                choices.push_back(choice);
                choice.clear();
            } else {
                choice += c;
            }
        }
        // No comma follows the last choice, so it is stored here: for "{gm,game}" the loop stores
        // "gm" and this line "game".
        choices.push_back(choice);
    }
    return choices;
}

// The fixed text already carries its roff escapes and is written directly. Text taken from the
// definition goes through roff() exactly once, since a second pass would print the backslashes.
std::string manualPage(CLI::App& program) {
    std::ostringstream page;
    page << ".\\\" Made from vemmo-cli's command-line definition when it was built.\n"
         << ".TH VEMMO\\-CLI 1 \"\" \"Vemmo " << versionMajor << "." << versionMinor
         << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << "vemmo\\-cli \\- play and convert the music of GBA and GBC ROMs from the command "
            "line\n"
         << ".SH SYNOPSIS\n"
         << "\\fBvemmo\\-cli\\fR [\\fIGLOBAL OPTION\\fR]... \\fISUBCOMMAND\\fR "
            "[\\fIARGUMENT\\fR]... [\\fIOPTION\\fR]...\n"
         << ".br\n\\fBvemmo\\-cli \\-\\-version\\fR\n"
         << ".SH DESCRIPTION\n"
         << roff(program.get_description()) << ".\n"
         << ".PP\nStandard output carries results only: what info, list, ports and detect "
            "print, and the file itself with \\fB\\-o \\-\\fR. Every message, warning, progress "
            "line and the live view of play go to standard error.\n"
         << ".SH \"GLOBAL OPTIONS\"\n"
         << "They may stand before or after the subcommand.\n";
    // Positionals are left out here, as the section is for options; the subcommand sections below
    // include theirs.
    writeOptions(page, program, false);
    page << ".SH SUBCOMMANDS\n";
    for (const CommandNode& node : commandNodes(program)) {
        if (node.path.empty()) {
            continue;
        }
        page << ".SS \"" << roff(node.path) << "\"\n"
             << synopsis(node) << "\n.PP\n"
             << roff(node.app->get_description()) << ".\n";
        writeOptions(page, *node.app, true);
    }
    writeItems(page, "\"EXIT STATUS\"", cli::exitStatusItems());
    writeItems(page, "ENVIRONMENT", cli::environmentItems());
    writeItems(page, "FILES", cli::fileItems());
    page << ".SH \"SEE ALSO\"\n\\fBvemmo\\fR(1), \\fBfluidsynth\\fR(1)\n";
    return page.str();
}

// The fixed part of the script finds the current command path and hands it to small lookup
// functions. Those are generated below as case statements, one branch per path or per path and
// option, so the fixed part holds no command names.
std::string bashCompletion(CLI::App& program) {
    const std::vector<CommandNode> nodes = commandNodes(program);
    std::ostringstream script;
    script << "# bash completion for vemmo-cli, made from its command-line definition when it "
              "was built.\n\n"
           << "# Files (or with -d folders) for the word being completed.\n"
           << "_vemmo_cli_files() {\n"
           << "    if declare -F _filedir >/dev/null; then\n"
           << "        _filedir \"$@\"\n"
           << "    else\n"
           << "        compopt -o filenames 2>/dev/null\n"
           << "        COMPREPLY=($(compgen \"${1:--f}\" -- \"$cur\"))\n"
           << "    fi\n"
           << "}\n\n"
           << "_vemmo_cli() {\n"
           << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           << "    local path=\"\" i word\n"
           << "    # The subcommands named so far; an option's value is no subcommand.\n"
           << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           << "        word=${COMP_WORDS[i]}\n"
           << "        if _vemmo_cli_takes_value \"$path\" \"$word\"; then\n"
           << "            ((i++))\n"
           << "        elif [[ \" $(_vemmo_cli_children \"$path\") \" == *\" $word \"* ]]; then\n"
           << "            path=${path:+$path }$word\n"
           << "        fi\n"
           << "    done\n"
           << "    if _vemmo_cli_takes_value \"$path\" \"$prev\"; then\n"
           << "        _vemmo_cli_value \"$path\" \"$prev\"\n"
           << "        return\n"
           << "    fi\n"
           << "    if [[ $cur == -* ]]; then\n"
           << "        COMPREPLY=($(compgen -W \"$(_vemmo_cli_options \"$path\")\" -- \"$cur\"))\n"
           << "        return\n"
           << "    fi\n"
           << "    local children=$(_vemmo_cli_children \"$path\")\n"
           << "    if [[ -n $children ]]; then\n"
           << "        COMPREPLY=($(compgen -W \"$children\" -- \"$cur\"))\n"
           << "    else\n"
           << "        _vemmo_cli_argument \"$path\"\n"
           << "    fi\n"
           << "}\n\n";

    // The options every command takes: the program's own, which the parser lets follow the
    // subcommand too.
    std::vector<std::string> global;
    // Collected once, then merged into the list of each subcommand below.
    for (CLI::Option* option : commandOptions(program)) {
        for (const std::string& name : flagNames(*option)) {
            global.push_back(name);
        }
    }

    script << "_vemmo_cli_children() {\n    case \"$1\" in\n";
    for (const CommandNode& node : nodes) {
        // Commands without children are left out; for them the function prints nothing, which
        // _vemmo_cli tests with -n.
        if (const auto children = childNames(*node.app); !children.empty()) {
            script << "    \"" << node.path << "\") echo " << words(children) << " ;;\n";
        }
    }
    script << "    esac\n}\n\n";

    script << "_vemmo_cli_options() {\n    case \"$1\" in\n";
    for (const CommandNode& node : nodes) {
        // The program's node starts empty because the loop below adds those same options as its
        // own.
        std::vector<std::string> names = node.path.empty() ? std::vector<std::string>{} : global;
        for (CLI::Option* option : commandOptions(*node.app)) {
            for (const std::string& name : flagNames(*option)) {
                names.push_back(name);
            }
        }
        // std::unique removes only neighbouring duplicates, so sorting must come first. Duplicates
        // arise when a command defines a flag that the program has too.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        script << "    \"" << node.path << "\") echo " << words(names) << " ;;\n";
    }
    script << "    esac\n}\n\n";

    // Options with a value, by the command they belong to; the program's own count everywhere.
    std::vector<std::pair<std::string, CLI::Option*>> valued;
    for (const CommandNode& node : nodes) {
        for (CLI::Option* option : commandOptions(*node.app)) {
            // Plain flags stay out, or the script would skip the word after them as a value and
            // could miss a subcommand.
            if (option->nonpositional() && takesValue(*option)) {
                valued.emplace_back(node.path, option);
            }
        }
    }
    // Builds a pattern for "$1 $2", the path and the word. A command's option matches exactly, as
    // "catalog add --name"; the program's own becomes *" --name", with the star outside the quotes
    // so that it matches any path.
    const auto pattern = [](const std::string& path, const std::string& name) {
        return path.empty() ? "*\" " + name + "\"" : "\"" + path + " " + name + "\"";
    };
    script << "_vemmo_cli_takes_value() {\n    case \"$1 $2\" in\n";
    // The program's node is first in the list, so its patterns come first, and bash takes the
    // first branch that matches.
    for (const auto& [path, option] : valued) {
        for (const std::string& name : flagNames(*option)) {
            script << "    " << pattern(path, name) << ") return 0 ;;\n";
        }
    }
    // Reached when no pattern matched; the non-zero status is what the script's if tests read as
    // "takes no value".
    script << "    esac\n    return 1\n}\n\n";

    script << "_vemmo_cli_value() {\n    case \"$1 $2\" in\n";
    // Runs over the same list with the same patterns as above, so a word that
    // _vemmo_cli_takes_value accepts also has a branch here.
    for (const auto& [path, option] : valued) {
        for (const std::string& name : flagNames(*option)) {
            script << "    " << pattern(path, name) << ") " << valueCompletion(*option) << " ;;\n";
        }
    }
    script << "    esac\n}\n\n";

    script << "# The words that are no option: the ROM file of a command that takes one.\n"
           << "_vemmo_cli_argument() {\n    case \"$1\" in\n";
    for (const CommandNode& node : nodes) {
        for (CLI::Option* option : positionals(*node.app)) {
            script << "    \"" << node.path << "\") " << valueCompletion(*option) << " ;;\n";
            // One branch per command: bash would stop at the first match for the path anyway, so
            // the first positional decides how its arguments are completed.
            break;
        }
    }
    script << "    esac\n}\n\n"
           << "complete -F _vemmo_cli vemmo-cli\n";
    return script.str();
}

} // namespace vemmo::cli_manual

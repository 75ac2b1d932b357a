// The program's own part of the command line, and what its manual says beyond the options.
#include "cli/command_line_definition.h"

#include <array>
#include <string>

namespace vemmo::cli {

namespace {

constexpr const char* description =
    "Vemmo: play and convert the sequenced music of GBA and GBC ROMs";

// The list below spells the statuses as text, so a changed constant stops the build here until its
// text is changed too. 143 has no constant to compare with: it is 128 + 15, the number of SIGTERM.
static_assert(exitSuccess == 0 && exitFailure == 1 && exitUsage == 2 && exitInterrupted == 130,
              "the manual's exit statuses");
// The size is written out: one item too many does not compile, but one too few leaves an item with
// empty texts at the end. The same holds for the two lists below.
constexpr std::array<ManualItem, 5> exitStatuses{{
    {"0", "Success, also after q in play."},
    {"1", "The job failed: a ROM, song, data file or output that could not be used. The "
          "reason is on standard error."},
    {"2", "A usage error: an unknown subcommand or option, a bad or missing value. The usage "
          "is on standard error."},
    {"130", "Interrupted by Ctrl+C (SIGINT), once the notes are off, the port is closed and "
            "partial files are removed."},
    {"143", "Stopped by SIGTERM, the same way."},
}};

// The order is the order of the help's footer. The text of HOME refers to "the two above", so it
// has to stay right after the two XDG entries.
constexpr std::array<ManualItem, 5> environment{{
    {"VEMMO_MIDI_PORT", "play: the first MIDI output port whose name contains this text, "
                        "unless --port names one."},
    {"VEMMO_SOUNDFONT", "The SoundFont of the built-in synthesizer (play, render), unless "
                        "--soundfont names one; default: a General MIDI SoundFont in "
                        "/usr/share/sounds/sf2."},
    {"XDG_DATA_HOME", "Your own data folder is $XDG_DATA_HOME/vemmo/ (default "
                      "~/.local/share/vemmo/): the catalogue that catalog add, list and remove "
                      "work on, read after the shipped one."},
    {"XDG_STATE_HOME", "The status files go to $XDG_STATE_HOME/vemmo/ (default "
                       "~/.local/state/vemmo/) when the program's own folder cannot be written."},
    {"HOME", "Gives the defaults of the two above."},
}};

// The help's footer leaves this list out and sends the reader to the manual page for it.
constexpr std::array<ManualItem, 5> files{{
    {"data/vemmo.lst", "Beside the program (or in the folder --data names): the catalogue of "
                       "supported games, one record a line before ENDFILE."},
    {"data/NAME.lst, data/NAME.map",
     "The song list (groups and titles) and the instrument map of each game, named by its "
     "catalogue record."},
    {"$XDG_DATA_HOME/vemmo/vemmo.lst",
     "Your own catalogue, with the song lists and maps that catalog add writes beside it."},
    {"vemmo.stt", "The song now playing or exported, written at every song start, in the "
                  "program's folder or $XDG_STATE_HOME/vemmo/."},
    {"vemmo.xtt", "The song header's summary, written by each song's set-up, beside vemmo.stt."},
}};

// Gives the heading and then one line per item, such as "  HOME  Gives the defaults of the two
// above.", with no wrapping or aligned columns. The views are copied into strings because a string
// and a string_view cannot be joined with +.
std::string footerSection(const char* heading, std::span<const ManualItem> items) {
    std::string text = std::string(heading) + ":\n";
    for (const ManualItem& item : items) {
        text += "  " + std::string(item.term) + "  " + std::string(item.meaning) + "\n";
    }
    return text;
}

} // namespace

CommandLineDefinition::CommandLineDefinition() : app(description, "vemmo-cli") {
    // Naming no subcommand is accepted by the parser, so that --version can stand alone;
    // runCommandLine answers an empty choice itself, with the help and exitUsage. A second
    // subcommand is not accepted.
    app.require_subcommand(0, 1);
    // The app keeps a reference to showVersion, as the global options do to the members of
    // `commands`. A copied definition would still write into the first one, hence the deleted copy
    // operations.
    app.add_flag("--version", showVersion, "Print the program's version and build");
    // Made only when a help is printed: a run builds its parser before anything else.
    app.footer([] {
        return footerSection("Exit statuses", exitStatusItems()) + "\n" +
               footerSection("Environment", environmentItems()) +
               "\nman vemmo-cli has every subcommand's options, and the files.";
    });
}

// The delegated constructor finishes first, so `app` is set up and `commands`, declared after it,
// already exists when addCommands binds options to its members.
CommandLineDefinition::CommandLineDefinition(std::span<const Subcommand> table,
                                             std::optional<std::string_view> only)
    : CommandLineDefinition() {
    addCommands(app, commands, table, only);
}

// This view and the two below look into constants that last for the whole run, so callers may keep
// them.
std::span<const ManualItem> exitStatusItems() {
    return exitStatuses;
}

std::span<const ManualItem> environmentItems() {
    return environment;
}

std::span<const ManualItem> fileItems() {
    return files;
}

} // namespace vemmo::cli

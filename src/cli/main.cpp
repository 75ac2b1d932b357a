// vemmo-cli: the command-line front end of Vemmo. Each subcommand is a thin layer over the core.
#include "cli/cli_commands.h"

#include <optional>
#include <string_view>

#ifdef VEMMO_SOUND_PROGRAM
namespace {

// Whether this program runs the command line itself: a silent subcommand, or the version alone.
bool runsHere(int argc, char** argv) {
    const std::optional<std::string_view> named = vemmo::cli::namedSubcommand(argc, argv);
    if (!named) {
        return vemmo::cli::versionAskedAlone(argc, argv);
    }
    return vemmo::cli::isSilentSubcommand(*named);
}

} // namespace
#endif

int main(int argc, char** argv) {
#ifdef VEMMO_SOUND_PROGRAM
    // Linked statically, this program starts in the time of one that does nothing, but cannot
    // load the sound libraries: the commands that make sound, the help and every command line it
    // does not run itself go to the program linked with the shared C library.
    if (!runsHere(argc, argv)) {
        return vemmo::cli::handOverTo(VEMMO_SOUND_PROGRAM, argv);
    }
    return vemmo::cli::runCommandLine(argc, argv, vemmo::cli::silentSubcommands(), true);
#else
    return vemmo::cli::runCommandLine(argc, argv, vemmo::cli::everySubcommand());
#endif
}

// `vemmo-cli play ROM`: one song in real time through a MIDI port, as the window's Play button
// plays it, with a live view and the window's speed keys on a terminal.
#include "cli/play_command.h"

#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/terminal_host.h"
#include "midi/midi_device.h"
#include "ui/commands/playback_commands.h"

#include <iostream>
#include <memory>
#include <unistd.h>

namespace vemmo::cli {

int playFromCommandLine(Program& program, const PlayOptions& options) {
    if (!loadRomFromCommandLine(program, options.romPath)) {
        return 1;
    }
    if (options.song) {
        setSongNumber(program.window, readCommandLineNumber(*options.song));
    }
    if (options.loops) {
        program.window.tLoops = *options.loops;
    }
    play(program);
    runRestartTimer(program);
    // A song that could not start (a refusal, a missing file) has said why; it ran no tick.
    return program.session.tick > 0 ? 0 : 1;
}

void addPlayCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<PlayOptions>();
    auto* command = addRomSubcommand(
        app, commands, "play",
        "Play a song in real time through the built-in synthesizer or a MIDI port; on a "
        "terminal the keys < > - + change the speed and q or Ctrl+C stops",
        [options](Program& program, const std::string& romPath) {
            options->romPath = romPath;
            const bool terminalIn = isatty(STDIN_FILENO) != 0;
            const bool terminalOut = isatty(STDOUT_FILENO) != 0;
            Host* consoleHost = program.host;
            TerminalHost host(std::cerr, std::cout, program, terminalIn, terminalOut);
            program.host = &host;
            MidiDeviceChoice output =
                chooseDefaultMidiDevice(options->port ? options->port : midiPortSetting());
            program.setMidiDevice(std::move(output.device));
            std::cout << "Output: " << program.midiDevice->name() << "\n";
            if (!output.silenceReason.empty()) {
                std::cout << output.silenceReason << "\n";
            }
            std::cout << std::flush;
            const int status = playFromCommandLine(program, *options);
            host.drawView();
            if (host.interrupted()) {
                std::cout << "Interrupted: all notes off, port closed.\n";
            }
            program.host = consoleHost;
            return status;
        });
    command->add_option("--song", options->song,
                        "Song number as the song box reads it: decimal, &H1A or 0x1A (default: "
                        "the first song of the list)");
    command->add_option("--loops", options->loops,
                        "Loop limit, a whole number 0-255; 0 plays without end (default 2)");
    command
        ->add_option("--port", options->port,
                     "Play through the first MIDI output port whose name contains NAME "
                     "(default: VEMMO_MIDI_PORT, else the built-in synthesizer)")
        ->type_name("NAME");
}

} // namespace vemmo::cli

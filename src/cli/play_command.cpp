// `vemmo-cli play ROM`: one song in real time through a MIDI port, as the window's Play button
// plays it, with a live view and the window's speed keys on a terminal.
#include "cli/play_command.h"

#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/instruments_option.h"
#include "cli/interrupt.h"
#include "cli/song_source.h"
#include "cli/sound_option.h"
#include "cli/terminal_host.h"
#include "midi/midi_device.h"
#include "ui/commands/game_instruments.h"
#include "ui/commands/playback_commands.h"
#include "ui/commands/sound_choice.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/song_lists.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace vemmo::cli {

namespace {

// Only what decides where the song table comes from is copied; the song, loops and instruments are
// applied by playFromCommandLine() after the load.
SongSourceOptions sourceOptions(const PlayOptions& options) {
    SongSourceOptions source;
    source.rom = options.romPath;
    source.table = options.table;
    source.engine = options.engine;
    source.map = options.map;
    return source;
}

// Selects the first group that lists the song, as a user picks it before Play, so that the title
// names it; a song no group lists leaves the first group selected.
void selectGroupOfSong(Program& program, std::int32_t songNumber) {
    // With no groups there is no index to select, not even the fallback 0 below.
    if (program.window.listGroups.entries.empty()) {
        return;
    }
    const std::vector<ListedSong> songs = listedSongs(program);
    // The search stops at the first match, so a song listed in several groups selects the earliest
    // one in list order.
    const auto found = std::find_if(songs.begin(), songs.end(), [songNumber](const ListedSong& s) {
        return s.number == songNumber;
    });
    selectListGroup(program, found != songs.end() ? found->group : 0);
}

// The sound the song plays with, from --sound and --instruments, as render reads them; but a
// GBA song asked for with the console's sound is told so and plays General MIDI rather than
// not at all. Nothing, with the exit status in `refusal`, when the options contradict each other
// (a usage error, said on standard error) or the engine cannot have the SoundFont (shown).
std::optional<SoundChoice> playSound(Program& program, const PlayOptions& options,
                                     const SongSource& source, int& refusal) {
    const EngineKind* engine = engineByKeyword(currentCatalogEntry(program).engine);
    std::string problem;
    std::optional<SoundChoice> sound =
        soundFor(source, options.sound, options.gameInstruments, false, false, problem);
    if (!sound && (options.sound == consoleSoundName || smoothConsole(options.sound)) &&
        !options.gameInstruments) {
        // A notice, not a fault: the song plays.
        std::cerr << "The console's own sound plays GB songs, not yet GBA songs; this one plays "
                     "with General MIDI.\n";
        return SoundChoice::GeneralMidi;
    }
    if (!sound) {
        std::cerr << problem << "\n";
        refusal = exitUsage;
        return std::nullopt;
    }
    if (!soundAvailable(engine, *sound)) {
        refusal = showRefusal(program, gameInstrumentsProblem(engine).value_or(""));
        return std::nullopt;
    }
    return sound;
}

// The line that names what the song sounds through.
void announceOutput(std::ostream& out, const Program& program,
                    const std::string& midiSilenceReason) {
    const MidiDevice& midi = *program.midiDevice;
    switch (program.window.sound) {
    case SoundChoice::SoundFont:
        out << "Output: built-in synthesizer with the game's instruments\n";
        return;
    case SoundChoice::Console:
        out << "Output: the Game Boy sound chip, through the audio output";
        if (!midi.isBuiltInSynthesizer() && dynamic_cast<const NullMidiDevice*>(&midi) == nullptr) {
            out << "; MIDI to " << midi.name();
        }
        out << "\n";
        return;
    case SoundChoice::GeneralMidi:
        break;
    }
    out << "Output: " << midi.name() << "\n";
    if (!midiSilenceReason.empty()) {
        out << midiSilenceReason << "\n";
    }
}

} // namespace

int preparePlay(Program& program, const PlayOptions& options, std::int32_t& songNumber) {
    const SongSourceOptions source = sourceOptions(options);
    if (!loadRomForPlay(program, source)) {
        return exitFailure;
    }
    int refusal = exitFailure;
    const std::optional<SoundChoice> sound =
        playSound(program, options, currentSongSource(program, source), refusal);
    if (!sound) {
        return refusal;
    }
    // As the window's options: Play then builds the SoundFont and the synthesizer, or feeds the
    // chip.
    program.window.sound = *sound;
    program.window.stereo = options.stereo;
    songNumber = currentSongNumber(program.window);
    if (options.song) {
        const auto number = readSongNumber(*options.song);
        if (!number) {
            std::cerr << "The song number \"" << *options.song << "\" is no song number.\n";
            return exitUsage;
        }
        songNumber = *number;
    }
    if (const auto missing = missingSongProblem(currentSongSource(program, source), songNumber)) {
        return showRefusal(program, *missing + ".");
    }
    return exitSuccess;
}

int playPrepared(Program& program, const PlayOptions& options, std::int32_t songNumber) {
    selectGroupOfSong(program, songNumber);
    setSongNumber(program.window, songNumber);
    if (options.loops) {
        program.window.tLoops = *options.loops;
    }
    play(program);
    runRestartTimer(program);
    // A song that could not start (a refusal, a missing file) ran no tick; one that failed (it
    // read past the end of a cut image) stopped. Either has said why.
    return program.session.tick > 0 && program.session.failure.empty() ? exitSuccess : exitFailure;
}

int playFromCommandLine(Program& program, const PlayOptions& options) {
    std::int32_t songNumber = 0;
    if (const int status = preparePlay(program, options, songNumber); status != exitSuccess) {
        return status;
    }
    return playPrepared(program, options, songNumber);
}

// Matches a case-sensitive part of the port name: "USB" finds "USB MIDI 1", but "usb" does not. An
// empty name matches any port, yet is still a problem when the list is empty. Returns nothing when
// a port matches.
std::optional<std::string> unmatchedPortProblem(const std::string& name,
                                                const std::vector<std::string>& portNames) {
    if (std::any_of(portNames.begin(), portNames.end(), [&name](const std::string& port) {
            return port.find(name) != std::string::npos;
        })) {
        return std::nullopt;
    }
    std::string text = "No MIDI output port matches \"" + name + "\".";
    if (portNames.empty()) {
        return text + " There are no MIDI output ports.";
    }
    text += " The ports are:";
    for (const std::string& port : portNames) {
        text += "\n  " + port;
    }
    return text;
}

void addPlayCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<PlayOptions>();
    auto* command = addRomSubcommand(
        app, commands, "play",
        "Play a song in real time through the built-in synthesizer or a MIDI port; on a "
        "terminal the keys < > - + change the speed and q or Ctrl+C stops",
        [options, &commands](Program& program, const std::string& romPath) {
            options->romPath = romPath;
            if (options->port) {
                std::vector<std::string> names;
                for (const MidiPortInfo& port : listMidiOutputPorts(options->port)) {
                    names.push_back(port.name);
                }
                if (const auto problem = unmatchedPortProblem(*options->port, names)) {
                    std::cerr << *problem << "\n";
                    return exitFailure;
                }
            }
            options->gameInstruments = options->instruments == gameInstrumentsName;
            // Every argument is checked before the output is chosen and named.
            std::int32_t songNumber = 0;
            if (const int status = preparePlay(program, *options, songNumber);
                status != exitSuccess) {
                return status;
            }
            const bool terminalIn = isatty(STDIN_FILENO) != 0;
            const bool terminalView = !commands.quiet && isatty(STDERR_FILENO) != 0;
            Host* consoleHost = program.host;
            TerminalHost host(std::cerr, std::cerr, program, terminalIn, terminalView);
            applyVerbosity(commands, host, program);
            program.host = &host;
            MidiDeviceChoice output =
                chooseDefaultMidiDevice(options->port ? options->port : midiPortSetting());
            program.setMidiDevice(std::move(output.device));
            if (!commands.quiet) {
                announceOutput(std::cerr, program, output.silenceReason);
            }
            std::cerr << std::flush;
            int status = playPrepared(program, *options, songNumber);
            // Where the song stopped; a song that never started has nothing to show.
            if (!commands.quiet && (status == exitSuccess || host.interrupted())) {
                host.drawView();
            }
            if (host.interrupted()) {
                if (!commands.quiet) {
                    std::cerr << "Interrupted: all notes off, port closed.\n";
                }
                status = interruptedStatus(host.interruptSignal());
            }
            program.host = consoleHost;
            return status;
        });
    command
        ->add_option("--song", options->song,
                     std::string(songNumberForms) + " (default: the first song of the list)")
        ->check(songNumberCheck());
    addLoopsOption(*command, options->loops, fewestPlayLoops);
    auto* portOption =
        command
            ->add_option("--port", options->port,
                         "Play through the first MIDI output port whose name contains NAME; a name "
                         "no port has is an error (default: VEMMO_MIDI_PORT, else the built-in "
                         "synthesizer)")
            ->type_name("NAME");
    command->add_option("--table", options->table,
                        "Offset of the song table instead of the catalogue's: &H or 0x "
                        "hexadecimal, or decimal; a ROM the catalogue does not know then plays "
                        "too");
    addEngineOption(*command, options->engine,
                    "Sound engine instead of the catalogue's: gba, or gb (also gbc), the Game Boy "
                    "Color engine (default for a ROM the catalogue does not know: gba)");
    command->add_option("--map", options->map, "An instrument map file instead of the game's");
    addInstrumentsOption(*command, options->instruments,
                         "gm: General MIDI programs through the instrument map (the default); "
                         "game: the built-in synthesizer with the cartridge's own instruments "
                         "(GBA), from a SoundFont built from the ROM")
        ->excludes(portOption);
    addSoundOptions(*command, options->sound, options->stereo);
}

} // namespace vemmo::cli

// `vemmo-cli render ROM --song N [--table T] [--engine E] [--loops L] -o FILE.wav`: a song's
// export, rendered offline by the built-in synthesizer into a WAV file. Without --table the ROM is
// identified by the catalogue, which gives the song table, the engine and the instrument map.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/console_host.h"
#include "cli/instruments_option.h"
#include "cli/interrupt.h"
#include "cli/output_file.h"
#include "cli/song_source.h"
#include "cli/sound_option.h"
#include "cli/temporary_file.h"
#include "gba/gba_sound_player.h"
#include "instruments/soundfont_library.h"
#include "midi/audio_output.h"
#include "midi/fluidsynth_device.h"
#include "midi/smf_layout.h"
#include "midi/wav_render.h"
#include "ui/commands/console_sound.h"
#include "ui/commands/game_instruments.h"
#include "ui/commands/song_export.h"
#include "ui/commands/status_file.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace vemmo::cli {

namespace {

struct RenderOptions {
    SongSourceOptions source;
    std::string song;
    std::string output;
    std::string soundFont;
    bool quiet = false;
    bool verbose = false;
    double fade = 0.0;
    std::string instruments = generalInstrumentsName;
    std::string sound;
    bool stereo = false;
};

// A fade longer than a minute is no ending any more, and its WAV would grow without bound.
constexpr int mostFadeSeconds = 60;

// Thrown from the progress callback when a signal came: the renderer's own clean-up then removes
// the part of the WAV file it had written.
struct RenderInterrupted {};

std::string durationText(std::int64_t frames) {
    const std::int64_t seconds = (frames + wavSampleRate / 2) / wavSampleRate;
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// After the export at the loop limit: where its last loop ends in seconds, and the same song
// exported again with as many more loops as the fade lasts (the request's loop limit becomes
// theirs), so that the loop plays on while it fades. A song without a loop gets a fade of no
// seconds; nothing when the export fails.
std::optional<WavFade> playOnForFade(Program& program, ExportRequest& request, double seconds) {
    const LoopMark loop = program.session.loopMark;
    // The song's layout was shown by the first export.
    program.window.showChannelPositions = false;
    WavFade fade;
    if (!loop.found || request.loopLimit >= 255) {
        return fade;
    }
    std::string error;
    const auto bytes = readWholeFile(request.outputPath, error);
    const auto file = bytes ? parseSmf(*bytes, error) : std::nullopt;
    if (!file || file->tracks.empty()) {
        showRefusal(program, "Cannot render: " + error);
        return std::nullopt;
    }
    std::int32_t end = 0;
    for (const SmfTrack& track : file->tracks) {
        end = std::max(end, track.endTick);
    }
    const double loopSeconds =
        smfSecondsAt(*file, loop.endTick) - smfSecondsAt(*file, loop.startTick);
    const double passes = loopSeconds > 0.0 ? std::ceil(seconds / loopSeconds) : 1.0;
    request.loopLimit = static_cast<int>(std::min(255.0, request.loopLimit + passes + 1.0));
    if (!exportSongFile(program, request).ok) {
        return std::nullopt;
    }
    fade.startSeconds = smfSecondsAt(*file, end);
    fade.seconds = seconds;
    return fade;
}

// A GB song through the console's own sound chip: the engine read frame by frame, the chip's
// stereo at 44.1 kHz, written whole.
int renderConsoleSound(Program& program, const SongSource& source, std::int32_t number,
                       const RenderOptions& options, const std::string& wavPath) {
    std::string error;
    const auto song = readSourceConsoleSong(
        source, number, options.stereo,
        static_cast<std::size_t>(std::ceil(options.fade * consoleFrameRate)), error);
    if (!song) {
        return showRefusal(program, "Cannot render: " + error + " No file is written.");
    }
    // A song that ends by itself ends as it ends; only a loop plays on into a fade.
    const double fade = song->loopFrame ? options.fade : 0.0;
    const std::vector<float> pcm = renderConsoleSong(*song, wavSampleRate, fade);
    if (InterruptCatcher::signalReceived() != 0) {
        std::cerr << "Interrupted: no file is written.\n";
        return interruptedStatus(InterruptCatcher::signalReceived());
    }
    if (!writeStereoWav(wavPath, pcm, wavSampleRate, error)) {
        return showRefusal(program, error);
    }
    if (isStandardOutput(options.output) && !copyToStandardOutput(wavPath, error)) {
        return showRefusal(program, "The WAV file could not be written whole: " + error);
    }
    if (!options.quiet) {
        std::cerr << wroteText(options.output) << " ("
                  << durationText(static_cast<std::int64_t>(pcm.size() / 2))
                  << ", 44.1 kHz stereo, 16 bit, the console's own sound)\n";
    }
    return exitSuccess;
}

// The line that says how loud the game render was made.
std::string levelText(const WavLevel& level) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Level: %+.1f dB, to the General MIDI render's loudness (RMS %.1f dBFS; this "
                  "render %.1f dBFS, peak %.1f dBFS)",
                  level.gain, level.referenceRms, level.writtenRms, level.writtenPeak);
    std::string line = text;
    if (level.limited) {
        std::snprintf(text, sizeof text, "; peaks limited, by up to %.1f dB", level.mostLimiting);
        line += text;
    }
    return line;
}

// A GBA song through the console's own mixer at its own rate, converted to 44.1 kHz. A fade plays
// the loop on past the last pass for the fade's length and fades that out.
int renderGbaConsoleSound(Program& program, const SongSource& source, std::int32_t number,
                          const RenderOptions& options, const std::string& wavPath, bool smooth) {
    RomImage rom;
    rom.path = source.request.romPath;
    std::string error;
    if (!openRom(rom, error)) {
        return showRefusal(program, error);
    }
    GbaMixerSettings settings;
    settings.smooth = smooth;
    GbaSoundRender render = renderGbaSong(rom, source.request.songTableOffset, number,
                                          source.request.loopLimit, settings);
    if (!render.error.empty()) {
        return showRefusal(program, render.error + " No file is written.");
    }
    if (rom.firstReadPastEnd >= 0) {
        return showRefusal(program, "Cannot render: the song reads past the end of the ROM at &H" +
                                        hexText(static_cast<std::int32_t>(rom.firstReadPastEnd)) +
                                        "; the image may be truncated.");
    }
    double fade = 0.0;
    if (options.fade > 0.0) {
        const double seconds = static_cast<double>(render.samples.size() / 2) / render.sampleRate;
        GbaSoundRender longer = renderGbaSong(rom, source.request.songTableOffset, number, 0,
                                              settings, seconds + options.fade);
        // A song that ends by itself within that time ends as it ends.
        if (longer.error.empty() && !longer.ended) {
            render = std::move(longer);
            fade = options.fade;
        }
    }
    std::vector<float> pcm;
    if (!resampleStereo(render.samples, render.sampleRate, wavSampleRate, pcm, error)) {
        return showRefusal(program, "Cannot render: " + error);
    }
    // The smooth sums can pass full scale; the 8-bit ones never do.
    for (float& sample : pcm) {
        sample = std::clamp(sample, -1.0f, 1.0f);
    }
    const std::size_t frames = pcm.size() / 2;
    const auto fading = std::min(frames, static_cast<std::size_t>(fade * wavSampleRate));
    for (std::size_t i = 0; i < fading; ++i) {
        const float gain =
            fading > 1 ? static_cast<float>(fading - 1 - i) / static_cast<float>(fading - 1) : 0;
        pcm[2 * (frames - fading + i)] *= gain;
        pcm[2 * (frames - fading + i) + 1] *= gain;
    }
    if (!writeStereoWav(wavPath, pcm, wavSampleRate, error)) {
        return showRefusal(program, error);
    }
    if (isStandardOutput(options.output) && !copyToStandardOutput(wavPath, error)) {
        return showRefusal(program, "The WAV file could not be written whole: " + error);
    }
    if (!options.quiet) {
        std::cerr << wroteText(options.output) << " ("
                  << durationText(static_cast<std::int64_t>(frames))
                  << ", 44.1 kHz stereo, 16 bit, the console's own sound"
                  << (smooth ? ", smooth" : "") << ")\n";
    }
    return exitSuccess;
}

int runRender(const RenderOptions& options, const std::string& dataFolder) {
    const bool gameRequested = options.instruments == gameInstrumentsName;
    const bool named = !options.soundFont.empty();
    const bool toStandardOutput = isStandardOutput(options.output);
    // The refusals go out as export's do; the export's own boxes (its success, the GB channel
    // starts) are no news here and are shown only when the export fails.
    ConsoleHost console(std::cerr);
    console.quiet = options.quiet;
    auto program = std::make_unique<Program>();
    if (!startProgram(*program, console, dataFolder)) {
        return exitFailure;
    }
    program->displayShown = false;
    const auto source = loadSongSource(*program, options.source, false);
    if (!source) {
        return exitFailure;
    }
    std::string soundProblem;
    const auto sound = soundFor(*source, options.sound, gameRequested, named, true, soundProblem);
    if (!sound) {
        std::cerr << soundProblem << "\n";
        return exitUsage;
    }
    const bool game = *sound == SoundChoice::SoundFont;
    const bool consoleSound = *sound == SoundChoice::Console;
    const std::int32_t number = *readSongNumber(options.song);
    if (const auto missing = missingSongProblem(*source, number)) {
        return showRefusal(*program, *missing + "; no file is written.");
    }
    // With the game's instruments the SoundFont is the cartridge's, built below, and the General
    // MIDI one renders the song once more, for the loudness the game render takes on; the
    // console's own sound needs none.
    const SoundFontChoice soundFont =
        consoleSound
            ? SoundFontChoice{}
            : findSoundFont(named ? std::optional<std::string>(options.soundFont)
                                  : soundFontSetting(),
                            standardSoundFontPaths(), named ? "--soundfont" : "VEMMO_SOUNDFONT");
    if (!game && !consoleSound && soundFont.path.empty()) {
        return showRefusal(*program, "Cannot render: " + soundFont.problem + ".");
    }
    std::vector<std::string> inputs = inputFiles(*program, options.source);
    if (!soundFont.path.empty()) {
        inputs.push_back(soundFont.path);
    }
    if (const auto problem = overwrittenInputProblem(options.output, inputs)) {
        return showRefusal(*program, *problem);
    }

    TemporaryFile midi("vemmo-render-XXXXXX.mid");
    if (midi.path().empty()) {
        return showRefusal(*program, "Cannot render: " + midi.problem());
    }
    // To standard output the WAV is made whole first: its header holds its sizes.
    std::optional<TemporaryFile> wav;
    if (toStandardOutput) {
        wav.emplace("vemmo-render-XXXXXX.wav");
        if (wav->path().empty()) {
            return showRefusal(*program, "Cannot render: " + wav->problem());
        }
    }
    const std::string wavPath = toStandardOutput ? wav->path() : options.output;
    if (consoleSound) {
        // The WAV writer and the rate converter live in the device library.
        if (const std::string missing = midiPortProblem(); !missing.empty()) {
            return showRefusal(*program, "Cannot render " + options.output + ": " + missing + ".");
        }
        const InterruptCatcher interrupts;
        NowPlayingSong playing = nowPlayingGame(*program, *source);
        playing.title = songTitle(*program, *source, number);
        writeNowPlayingStatus(*program, playing, number);
        // The engine's own set-up and one pass of the song, into a file that is thrown away: it
        // refuses what the console's reading would play as zeros (a cut image, an empty entry)
        // with the same words, and with -v shows the song's layout.
        ExportRequest check = source->request;
        check.songNumber = number;
        check.loopLimit = 1;
        check.outputPath = midi.path();
        check.trackName = exportTrackName(*program, *source, number);
        std::ostringstream checkMessages;
        InterruptibleHost host(checkMessages, *program);
        host.details = options.verbose ? &std::cerr : nullptr;
        program->window.showChannelPositions = options.verbose;
        program->host = &host;
        const bool playable = exportSongFile(*program, check).ok;
        program->host = &console;
        if (!playable) {
            std::cerr << checkMessages.str();
            return exitFailure;
        }
        return source->request.engine == "pkmngbc"
                   ? renderConsoleSound(*program, *source, number, options, wavPath)
                   : renderGbaConsoleSound(*program, *source, number, options, wavPath,
                                           smoothConsole(options.sound));
    }
    ExportRequest request = source->request;
    request.songNumber = number;
    request.outputPath = midi.path();
    request.trackName = exportTrackName(*program, *source, number);
    std::string soundFontPath = soundFont.path;
    // The General MIDI export of the song, whose render's loudness the game render takes on.
    ExportRequest generalMidi = request;
    std::optional<TemporaryFile> generalMidiFile;
    // The cartridge's SoundFont lives as long as the render needs it.
    std::optional<TemporaryFile> gameSoundFontFile;
    if (game) {
        std::vector<SongVoiceTable> banks;
        if (const auto problem = useGameInstruments(request, *source, number, &banks)) {
            return showRefusal(*program, *problem);
        }
        // The song's own table alone, in the bank its MIDI selects.
        const GameSoundFont built = gameInstrumentSoundFont(
            request.romPath, {banks.at(static_cast<std::size_t>(request.instrumentBank))},
            program->window.gameName, request.instrumentBank);
        if (!options.quiet) {
            for (const std::string& warning : built.warnings) {
                std::cerr << "Warning: " << warning << "\n";
            }
        }
        gameSoundFontFile.emplace("vemmo-render-XXXXXX.sf2");
        std::string error = built.error;
        if (gameSoundFontFile->path().empty()) {
            error = gameSoundFontFile->problem();
        } else if (built.ok()) {
            // The SoundFont library built it, so it is there to write it too.
            if (const SoundFontTable* library = loadSoundFontTable(error)) {
                library->write(gameSoundFontFile->path(), built, error);
            }
        }
        if (!error.empty()) {
            return showRefusal(*program, "Cannot render with the game's instruments: " + error);
        }
        soundFontPath = gameSoundFontFile->path();
    }

    NowPlayingSong playing = nowPlayingGame(*program, *source);
    playing.title = songTitle(*program, *source, number);
    writeNowPlayingStatus(*program, playing, number);
    std::ostringstream exportMessages;
    InterruptibleHost host(exportMessages, *program);
    host.details = options.verbose ? &std::cerr : nullptr;
    program->window.showChannelPositions = options.verbose;
    program->host = &host;
    const InterruptCatcher interrupts;
    const bool exported = exportSongFile(*program, request).ok;
    if (const int signal = InterruptCatcher::signalReceived(); signal != 0) {
        std::cerr << "Interrupted: no file is written.\n";
        return interruptedStatus(signal);
    }
    if (!exported) {
        std::cerr << exportMessages.str();
        return exitFailure;
    }
    std::optional<WavFade> fade;
    if (options.fade > 0.0) {
        fade = playOnForFade(*program, request, options.fade);
        if (!fade) {
            std::cerr << exportMessages.str();
            return exitFailure;
        }
        if (fade->seconds <= 0.0) {
            // A song that ends by itself ends as it ends.
            fade.reset();
        }
    }
    std::optional<WavLevelMatch> level;
    if (game && soundFont.path.empty()) {
        if (!options.quiet) {
            std::cerr << "Warning: the game's instruments keep their own level, with no General "
                         "MIDI render to match: "
                      << soundFont.problem << ".\n";
        }
    } else if (game) {
        generalMidiFile.emplace("vemmo-render-XXXXXX.mid");
        generalMidi.outputPath = generalMidiFile->path();
        generalMidi.loopLimit = request.loopLimit;
        if (generalMidi.outputPath.empty()) {
            return showRefusal(*program, "Cannot render: " + generalMidiFile->problem());
        }
        if (!exportSongFile(*program, generalMidi).ok) {
            std::cerr << exportMessages.str();
            return exitFailure;
        }
        level = WavLevelMatch{generalMidi.outputPath, soundFont.path};
    }
    program->host = &console;

    // The progress line is for a person at a terminal; a log gets the result line alone.
    const bool terminal = !options.quiet && ::isatty(STDERR_FILENO) != 0;
    const std::string shownOutput = toStandardOutput ? "to standard output" : options.output;
    const RenderProgress progress = [&](double share) {
        if (InterruptCatcher::signalReceived() != 0) {
            throw RenderInterrupted{};
        }
        if (terminal) {
            std::cerr << "\rRendering " << shownOutput << ": " << static_cast<int>(share * 100.0)
                      << "%" << std::flush;
        }
    };
    WavRenderResult result;
    try {
        result = renderMidiToWav(midi.path(), wavPath, soundFontPath, progress, 3.0, fade, level);
    } catch (const RenderInterrupted&) {
        std::cerr << (terminal ? "\n" : "") << "Interrupted: no file is written.\n";
        return interruptedStatus(InterruptCatcher::signalReceived());
    }
    if (terminal) {
        std::cerr << "\n";
    }
    if (!result.ok()) {
        return showRefusal(*program, result.error);
    }
    std::string error;
    if (toStandardOutput && !copyToStandardOutput(wavPath, error)) {
        return showRefusal(*program, "The WAV file could not be written whole: " + error);
    }
    if (!options.quiet) {
        std::cerr << wroteText(options.output) << " (" << durationText(result.frames)
                  << ", 44.1 kHz stereo, 16 bit)\n";
        if (result.level) {
            std::cerr << levelText(*result.level) << "\n";
        }
    }
    return exitSuccess;
}

} // namespace

void addRenderCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<RenderOptions>();
    auto* command = app.add_subcommand(
        "render", "Render one song of a GBA or GBC ROM to a WAV file (44.1 kHz stereo, 16 bit): "
                  "GB songs in the console's own sound, GBA songs with the built-in synthesizer");
    command->add_option("rom", options->source.rom, "The ROM image")->required();
    command->add_option("--song", options->song, songNumberForms)
        ->required()
        ->check(songNumberCheck());
    command->add_option("--table", options->source.table,
                        "Offset of the song table (&H or 0x hexadecimal, or decimal); without "
                        "it the catalogue's entry of the ROM gives the table, engine and map");
    addLoopsOption(*command, options->source.loops, fewestFileLoops);
    command
        ->add_option("-o,--output", options->output, "The WAV file to write, - for standard output")
        ->required();
    command->add_option("--map", options->source.map, "An instrument map file to apply");
    addEngineOption(*command, options->source.engine,
                    "Sound engine instead of the catalogue's: gba (the default with --table), or "
                    "gb (also gbc), the Game Boy Color engine");
    command
        ->add_option("--fade", options->fade,
                     "Seconds of fade-out, " + rangeText(0, mostFadeSeconds) +
                         ": after the last loop the song plays on and fades out (default 0, no "
                         "fade)")
        ->check(secondsCheck(0, mostFadeSeconds));
    auto* soundFontOption =
        command->add_option("--soundfont", options->soundFont,
                            "The SoundFont to render with (default: VEMMO_SOUNDFONT, or a General "
                            "MIDI SoundFont in /usr/share/sounds/sf2)");
    addInstrumentsOption(*command, options->instruments,
                         "gm: General MIDI programs through the instrument map and the "
                         "SoundFont above (the default); game: the cartridge's own instruments "
                         "(GBA), as a SoundFont built from the ROM for this render")
        ->excludes(soundFontOption);
    addSoundOptions(*command, options->sound, options->stereo);
    command->callback([&commands, options] {
        commands.chosen = [&commands, options] {
            options->quiet = commands.quiet;
            options->verbose = commands.verbose;
            return runRender(*options, commands.dataFolder);
        };
    });
}

} // namespace vemmo::cli

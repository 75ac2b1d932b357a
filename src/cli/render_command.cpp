// `vemmo-cli render ROM --song N [--table T] [--loops L] -o FILE.wav`: a song's export, rendered
// offline by the built-in synthesizer into a WAV file. Without --table the ROM is identified by
// the catalogue, which gives the song table, the engine and the instrument map.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "cli/console_host.h"
#include "midi/fluidsynth_device.h"
#include "midi/smf_layout.h"
#include "midi/wav_render.h"
#include "ui/commands/song_export.h"
#include "util/text_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace vemmo::cli {

namespace {

struct RenderOptions {
    std::string rom;
    std::string table;
    std::string song;
    int loops = 2;
    std::string output;
    std::string map;
    std::string engine;
    std::string soundFont;
    double fade = 0.0;
};

// A temporary MIDI file for the export, removed when the render is done.
class TemporaryMidiFile {
public:
    TemporaryMidiFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vemmo-render-XXXXXX.mid").string();
        const int descriptor = ::mkstemps(pattern.data(), 4);
        if (descriptor >= 0) {
            ::close(descriptor);
            path_ = pattern;
        }
    }
    ~TemporaryMidiFile() {
        if (!path_.empty()) {
            std::remove(path_.c_str());
        }
    }
    TemporaryMidiFile(const TemporaryMidiFile&) = delete;
    TemporaryMidiFile& operator=(const TemporaryMidiFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string durationText(std::int64_t frames) {
    const std::int64_t seconds = (frames + wavSampleRate / 2) / wavSampleRate;
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// After the export at the loop limit: where its last loop ends in seconds, and the same song
// exported again with as many more loops as the fade lasts, so that the loop plays on while it
// fades. A song without a loop gets a fade of no seconds; nothing when the export fails.
std::optional<WavFade> playOnForFade(Program& program, ExportRequest request, double seconds) {
    const LoopMark loop = program.session.loopMark;
    WavFade fade;
    if (!loop.found || request.loopLimit >= 255) {
        return fade;
    }
    std::string error;
    const auto bytes = readWholeFile(request.outputPath, error);
    const auto file = bytes ? parseSmf(*bytes, error) : std::nullopt;
    if (!file || file->tracks.empty()) {
        std::cerr << "Cannot render: " << error << "\n";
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

int runRender(const RenderOptions& options, const std::string& dataFolder) {
    const bool named = !options.soundFont.empty();
    const SoundFontChoice soundFont =
        findSoundFont(named ? std::optional<std::string>(options.soundFont) : soundFontSetting(),
                      standardSoundFontPaths(), named ? "--soundfont" : "VEMMO_SOUNDFONT");
    if (soundFont.path.empty()) {
        std::cerr << "Cannot render: " << soundFont.problem << ".\n";
        return 1;
    }

    // The export's own boxes (its success, the GB channel starts) are no news here; they are
    // shown only when the export fails.
    std::ostringstream exportMessages;
    ConsoleHost host(exportMessages);
    auto program = std::make_unique<Program>();
    startProgram(*program, host, dataFolder);

    ExportRequest request;
    request.romPath = options.rom;
    request.songNumber = readCommandLineNumber(options.song);
    request.loopLimit = options.loops;
    if (options.table.empty()) {
        if (!loadRomFromCommandLine(*program, options.rom)) {
            std::cerr << exportMessages.str();
            return 1;
        }
        const RomCatalogEntry& entry = program->catalog.entries[program->currentCatalogIndex];
        request.songTableOffset = entry.songTable;
        request.engine = entry.engine;
        request.trackName = entry.name;
    } else {
        request.songTableOffset = readCommandLineNumber(options.table);
    }
    if (!options.engine.empty()) {
        if (const EngineKind* kind = engineByName(options.engine)) {
            request.engine = std::string(kind->keyword);
        }
    }
    if (!options.map.empty()) {
        program->instrumentMap.instrumentMapPath = options.map;
    }

    TemporaryMidiFile midi;
    if (midi.path().empty()) {
        std::cerr << "Cannot render: no temporary file could be made in "
                  << std::filesystem::temp_directory_path().string() << ".\n";
        return 1;
    }
    request.outputPath = midi.path();
    if (!exportSongFile(*program, request).ok) {
        std::cerr << exportMessages.str();
        return 1;
    }
    std::optional<WavFade> fade;
    if (options.fade > 0.0) {
        fade = playOnForFade(*program, request, options.fade);
        if (!fade) {
            std::cerr << exportMessages.str();
            return 1;
        }
        if (fade->seconds <= 0.0) {
            // A song that ends by itself ends as it ends.
            fade.reset();
        }
    }

    // The progress line is for a person at a terminal; a log gets the result line alone.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    const RenderProgress progress = [&](double share) {
        if (terminal) {
            std::cerr << "\rRendering " << options.output << ": " << static_cast<int>(share * 100.0)
                      << "%" << std::flush;
        }
    };
    const WavRenderResult result =
        renderMidiToWav(midi.path(), options.output, soundFont.path, progress, 3.0, fade);
    if (terminal) {
        std::cerr << "\n";
    }
    if (!result.ok()) {
        std::cerr << result.error << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.output << " (" << durationText(result.frames)
              << ", 44.1 kHz stereo, 16 bit)\n";
    return 0;
}

} // namespace

void addRenderCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<RenderOptions>();
    auto* command = app.add_subcommand(
        "render", "Render one song of a GBA or GBC ROM to a WAV file (44.1 kHz stereo, 16 bit) "
                  "with the built-in synthesizer");
    command->add_option("rom", options->rom, "The ROM image")->required();
    command->add_option("--song", options->song, "Song number: &H or 0x hexadecimal, or decimal")
        ->required();
    command->add_option("--table", options->table,
                        "Offset of the song table (&H or 0x hexadecimal, or decimal); without "
                        "it the catalogue's entry of the ROM gives the table, engine and map");
    command->add_option("--loops", options->loops, "Loop limit, 1 to 255 (default 2)");
    command->add_option("-o,--output", options->output, "The WAV file to write")->required();
    command->add_option("--map", options->map, "An instrument map file to apply");
    command
        ->add_option("--engine", options->engine,
                     "Sound engine of the ROM: gba (the default with --table) or gb")
        ->check(CLI::IsMember({"gba", "gb"}));
    command
        ->add_option("--fade", options->fade,
                     "Seconds of fade-out: after the last loop the song plays on and fades out "
                     "(default 0, no fade)")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--soundfont", options->soundFont,
                        "The SoundFont to render with (default: VEMMO_SOUNDFONT, or a General "
                        "MIDI SoundFont in /usr/share/sounds/sf2)");
    command->callback([&commands, options] {
        commands.chosen = [&commands, options] { return runRender(*options, commands.dataFolder); };
    });
}

} // namespace vemmo::cli

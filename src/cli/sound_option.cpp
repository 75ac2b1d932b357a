/*
 * Registers --sound and --stereo, settles which sound a song gets, and reads a song for the
 * console's own sound. Parsing fills the caller's variables; soundFor then weighs them against the
 * source's engine and the other instrument options. readSourceConsoleSong opens the ROM again from
 * the path in the request. Both report a refusal as an empty optional with its text in `problem`
 * and show nothing themselves.
 */
#include "cli/sound_option.h"

#include "engines/engine_table.h"
#include "session/setup_steps.h"

namespace vemmo::cli {

void addSoundOptions(CLI::App& command, std::string& sound, bool& stereo) {
    // The parser writes through these references later, while parsing, so `sound` and `stereo`
    // must outlive it. The check lets only the four names through, which soundFor relies on when
    // it takes its last remaining case as General MIDI.
    command
        .add_option("--sound", sound,
                    "console: the console's own sound (the default): the Game Boy sound chip "
                    "for GB songs, the GBA's 8-bit mixer for GBA songs; console-smooth: the GBA "
                    "mixer with 16-bit sums, without the 8-bit wrap; soundfont: the cartridge's "
                    "own instruments as a SoundFont (GBA); gm: General MIDI through the "
                    "built-in synthesizer")
        ->check(CLI::IsMember(
            {consoleSoundName, smoothConsoleSoundName, soundFontSoundName, generalMidiSoundName}));
    command.add_flag("--stereo", stereo,
                     "Honour the songs' panning commands in the console's sound (the cartridge "
                     "itself plays in mono)");
}

std::optional<SoundChoice> soundFor(const SongSource& source, const std::string& sound,
                                    bool gameInstruments, bool soundFontNamed, bool gbaConsole,
                                    std::string& problem) {
    const bool console = source.request.engine == "pkmngbc" || gbaConsole;
    if (sound.empty()) {
        if (gameInstruments) {
            return SoundChoice::SoundFont;
        }
        // A GBA song without --sound gets General MIDI when gbaConsole is false and Console when
        // it is true; a SoundFont named with --soundfont turns the second back into General MIDI.
        return console && !soundFontNamed ? SoundChoice::Console : SoundChoice::GeneralMidi;
    }
    if (soundFontNamed && sound != generalMidiSoundName) {
        problem = "--soundfont names the SoundFont of General MIDI; it does not go with --sound " +
                  sound + ".";
        return std::nullopt;
    }
    if (gameInstruments && sound != soundFontSoundName) {
        problem = "--instruments game is the SoundFont of the cartridge's instruments; it does "
                  "not go with --sound " +
                  sound + ".";
        return std::nullopt;
    }
    if (sound == consoleSoundName || sound == smoothConsoleSoundName) {
        if (!console) {
            problem = "The console's own sound plays GBA songs in renders only, not yet live; "
                      "use --sound gm or --sound soundfont.";
            return std::nullopt;
        }
        return SoundChoice::Console;
    }
    return sound == soundFontSoundName ? SoundChoice::SoundFont : SoundChoice::GeneralMidi;
}

std::optional<ConsoleSong> readSourceConsoleSong(const SongSource& source, std::int32_t number,
                                                 bool stereo, std::size_t extraFrames,
                                                 std::string& problem) {
    RomImage rom;
    rom.path = source.request.romPath;
    if (!openRom(rom, problem)) {
        return std::nullopt;
    }
    ConsoleSongRequest request;
    request.songTable = source.request.songTableOffset;
    request.songNumber = number;
    request.loopLimit = source.request.loopLimit;
    request.stereo = stereo;
    request.extraFrames = extraFrames;
    auto song = readConsoleSong(rom, request, problem);
    // A song can be read to its end and still have touched bytes beyond a cut image. A
    // firstReadPastEnd of 0 or more records that, so the song is dropped here.
    if (song && rom.firstReadPastEnd >= 0) {
        problem = readPastEndFailure(rom.firstReadPastEnd) + ".";
        return std::nullopt;
    }
    return song;
}

} // namespace vemmo::cli

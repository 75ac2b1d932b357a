#include "cli/sound_option.h"

#include "engines/engine_table.h"

namespace vemmo::cli {

void addSoundOptions(CLI::App& command, std::string& sound, bool& stereo) {
    command
        .add_option("--sound", sound,
                    "console: the console's own sound, the Game Boy sound chip (GB songs; the "
                    "default for them); soundfont: the cartridge's own instruments as a "
                    "SoundFont (GBA); gm: General MIDI through the built-in synthesizer (the "
                    "default for GBA songs)")
        ->check(CLI::IsMember({consoleSoundName, soundFontSoundName, generalMidiSoundName}));
    command.add_flag("--stereo", stereo,
                     "Honour the songs' panning commands in the console's sound (the cartridge "
                     "itself plays in mono)");
}

std::optional<SoundChoice> soundFor(const SongSource& source, const std::string& sound,
                                    bool gameInstruments, bool soundFontNamed,
                                    std::string& problem) {
    const bool gb = source.request.engine == "pkmngbc";
    if (sound.empty()) {
        if (gameInstruments) {
            return SoundChoice::SoundFont;
        }
        return gb && !soundFontNamed ? SoundChoice::Console : SoundChoice::GeneralMidi;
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
    if (sound == consoleSoundName) {
        if (!gb) {
            problem = "The console's own sound is there for GB songs only, not yet for GBA "
                      "songs; use --sound gm or --sound soundfont.";
            return std::nullopt;
        }
        return SoundChoice::Console;
    }
    return sound == soundFontSoundName ? SoundChoice::SoundFont : SoundChoice::GeneralMidi;
}

} // namespace vemmo::cli

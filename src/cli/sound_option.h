// --sound of play and render: the console's own sound (the Game Boy chip, for GB songs), the
// cartridge's instruments as a SoundFont (GBA), or General MIDI through FluidSynth; and what a
// command makes of it for the song it plays.
#pragma once

#include "cli/song_source.h"
#include "ui/commands/console_sound.h"
#include "ui/model/window_state.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace vemmo::cli {

inline constexpr const char* consoleSoundName = "console";
// The console's sound with the GBA mixer's 16-bit sums, without its 8-bit wrap; for GB songs the
// same as console. The choice it makes is Console; `smoothConsole` tells them apart.
inline constexpr const char* smoothConsoleSoundName = "console-smooth";
inline constexpr const char* soundFontSoundName = "soundfont";
inline constexpr const char* generalMidiSoundName = "gm";

// Registers --sound console|soundfont|gm and --stereo on `command`.
void addSoundOptions(CLI::App& command, std::string& sound, bool& stereo);

// The sound a song of `source` gets: --sound as given; without it the console's own where the
// command has it for the engine, unless --instruments game (`gameInstruments`) or a SoundFont named
// with
// --soundfont (`soundFontNamed`) asks for the synthesizer. Nothing, with the refusal in
// `problem`, for a choice the engine does not have or that the other options contradict.
// `gbaConsole`: whether the command has the console's sound for GBA songs (render does; live
// play not yet).
std::optional<SoundChoice> soundFor(const SongSource& source, const std::string& sound,
                                    bool gameInstruments, bool soundFontNamed, bool gbaConsole,
                                    std::string& problem);

// The GB song `number` of `source` read as the console plays it, for render and export --format
// vgm, with `extraFrames` of its loop after the last pass; nothing, with the refusal in
// `problem` (the ROM that cannot be opened, an entry without a song header, a song that reads
// past the end of a cut image), otherwise.
std::optional<ConsoleSong> readSourceConsoleSong(const SongSource& source, std::int32_t number,
                                                 bool stereo, std::size_t extraFrames,
                                                 std::string& problem);

// Whether --sound asks for the GBA mixer without its wrap.
inline bool smoothConsole(const std::string& sound) {
    return sound == smoothConsoleSoundName;
}

} // namespace vemmo::cli

// The cartridge's instruments as a SoundFont 2: one preset per voice that sounds, bank = the voice
// table's place in the game's order of first use, program = the voice number.
#pragma once

#include "instruments/song_voice_tables.h"
#include "rom/rom_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

struct SoundFontOptions {
    // The SoundFont's name (its INAM text); empty gives "Vemmo game instruments".
    std::string name;
};

struct GameSoundFont {
    // The whole SF2 file; empty when `error` says why none was made.
    std::vector<std::uint8_t> bytes;
    // Voices, keys and tables that were skipped, each naming the song and the voice.
    std::vector<std::string> warnings;
    std::string error;
    int bankCount = 0;
    int presetCount = 0;
    int sampleCount = 0;

    bool ok() const { return error.empty(); }
};

// Builds the SoundFont of `tables`: bank i holds the voices of tables[i]. Warnings name each
// table by its first song. At most 128 tables get a bank; the rest are left out with a warning.
GameSoundFont buildGameSoundFont(const RomImage& rom, const std::vector<SongVoiceTable>& tables,
                                 const SoundFontOptions& options = {});

// The same for bare voice table offsets (warnings then name the table by its offset).
GameSoundFont buildGameSoundFont(const RomImage& rom,
                                 const std::vector<std::int32_t>& voiceTableOffsets,
                                 const SoundFontOptions& options = {});

// Writes the built file whole (through a temporary file beside `path`), or leaves `path` as it
// was and gives the reason, naming the file, in `error`.
bool writeGameSoundFont(const std::string& path, const GameSoundFont& soundFont,
                        std::string& error);

// The timing the SoundFont gives the game's envelopes, in seconds and centibels, for tests and
// for anyone who checks a voice against the game.
struct SoundFontEnvelope {
    double attackSeconds = 0;
    double decaySeconds = 0;
    double sustainCentibels = 0;
    double releaseSeconds = 0;
};
// `sampled` selects the per-frame envelope of sampled voices; otherwise the sound hardware's.
SoundFontEnvelope soundFontEnvelope(std::uint8_t attack, std::uint8_t decay, std::uint8_t sustain,
                                    std::uint8_t release, bool sampled);

} // namespace vemmo

// The cartridge's instruments as a SoundFont 2: one preset per voice that sounds, bank = the voice
// table's place in the game's order of first use, program = the voice number; one instrument per
// distinct voice, shared by the presets of every bank.
#pragma once

#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_files.h"
#include "rom/rom_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

struct SoundFontOptions {
    // The SoundFont's name (its INAM text); empty gives "Vemmo game instruments".
    std::string name;
    // The bank of the first table; the others follow it. A song's own table alone keeps the
    // bank it has among the game's tables, so that its MIDI file finds it.
    int firstBank = 0;
};

// Builds the SoundFont of `tables`: bank firstBank + i holds the voices of tables[i], program =
// voice number. Voices equal in what they sound (the same samples, key splits, kits, envelopes
// and pan) share one instrument across all banks, and each sample is stored once. When the
// voices do not fit the format's 16-bit counts, the banks are spread over several files, each a
// range of banks within every count. Warnings name each table by its first song. At most 128
// banks are written; the rest are left out with a warning.
GameSoundFont buildGameSoundFont(const RomImage& rom, const std::vector<SongVoiceTable>& tables,
                                 const SoundFontOptions& options = {});

// The same for bare voice table offsets (warnings then name the table by its offset).
GameSoundFont buildGameSoundFont(const RomImage& rom,
                                 const std::vector<std::int32_t>& voiceTableOffsets,
                                 const SoundFontOptions& options = {});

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

// The boundary to the SoundFont library (vemmo-soundfont.so), which holds the SF2 writer: the
// commands that write or play the cartridge's instruments load it at run time, and no other
// command loads it.
#pragma once

#include "instruments/soundfont_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

// Raised whenever the table or a type it passes changes its layout.
inline constexpr std::uint32_t soundFontTableVersion = 2;
inline constexpr const char* soundFontLibraryFileName = "vemmo-soundfont.so";
inline constexpr const char* soundFontTableSymbol = "vemmo_soundfont_table";

// Both sides are built together by one compiler, so the table passes our C++ types; the version
// and the build commit keep a library of another build from being used.
struct SoundFontTable {
    std::uint32_t version;
    const char* buildCommit;
    GameSoundFont (*build)(const RomImage& rom, const std::vector<SongVoiceTable>& tables,
                           const SoundFontOptions& options);
    bool (*write)(const std::string& path, const GameSoundFont& soundFont, std::string& error);
};

// The table of the SoundFont library, loaded on the first call. Null when it cannot be loaded,
// with the reason in `problem` as a clause that fits into a sentence.
const SoundFontTable* loadSoundFontTable(std::string& problem);

} // namespace vemmo

// Defined by the SoundFont library only; the core finds it with dlsym.
extern "C" const vemmo::SoundFontTable* vemmo_soundfont_table();

// What a built SoundFont of the cartridge is: one SF2 file, or several when the game's voices
// do not fit the format's 16-bit counts, each holding a range of banks; the counts of each file,
// read back from its bytes; where the files go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// SF2 keeps every index of its bags, generators, modulators, instruments and samples in 16 bits,
// and each list ends with a record that holds the count itself.
inline constexpr int soundFontIndexLimit = 65535;

// The records of an SF2 file's lists, without the terminal records.
struct SoundFontCounts {
    int presets = 0;
    int presetZones = 0;
    int presetGenerators = 0;
    int presetModulators = 0;
    int instruments = 0;
    int instrumentZones = 0;
    int instrumentGenerators = 0;
    int instrumentModulators = 0;
    int samples = 0;

    bool operator==(const SoundFontCounts&) const = default;
};

// The first count beyond `soundFontIndexLimit`, as "instrument generators (70,001)"; nothing when
// every count fits.
std::optional<std::string> countBeyondLimit(const SoundFontCounts& counts);

// The counts as the file's chunk sizes give them; nothing when the bytes are no SF2 file with all
// its lists.
std::optional<SoundFontCounts> readSoundFontCounts(const std::vector<std::uint8_t>& bytes);

// One SF2 file of the SoundFont: the banks `firstBank` to `lastBank`.
struct GameSoundFontFile {
    int firstBank = 0;
    int lastBank = 0;
    std::vector<std::uint8_t> bytes;
    SoundFontCounts counts;
};

struct GameSoundFont {
    // In bank order; empty when `error` says why none was made.
    std::vector<GameSoundFontFile> files;
    // Voices, keys and tables that were skipped, each naming the song and the voice.
    std::vector<std::string> warnings;
    std::string error;
    int bankCount = 0;
    int presetCount = 0;
    // Distinct instruments and samples over all the files.
    int instrumentCount = 0;
    int sampleCount = 0;

    bool ok() const { return error.empty(); }
};

// Where the files of `soundFont` go: `path` itself for a single file, else one file per range of
// banks beside it, "NAME-banks-0-35.sf2" for "NAME.sf2".
std::vector<std::string> soundFontFilePaths(const std::string& path,
                                            const GameSoundFont& soundFont);

// Writes each file whole (through a temporary file beside it), in bank order. A file that cannot
// be written is left as it was and named, with the reason, in `error`; the ones before it stay
// written, whole.
bool writeGameSoundFont(const std::string& path, const GameSoundFont& soundFont,
                        std::string& error);

} // namespace vemmo

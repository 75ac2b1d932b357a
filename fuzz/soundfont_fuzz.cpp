// The SoundFont builder on any bytes as a GBA ROM: the song table's offset comes first, the rest
// is the image. Every voice that cannot be read must be skipped with a warning, and what is
// written must be whole SF2 files whose counts fit their 16-bit indices.
#include "fuzz_support.h"
#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_builder.h"

#include <string>
#include <vector>

using namespace vemmo;
using vemmo::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input{data, size};
    const std::int32_t songTable = input.takeUint16();
    const std::int32_t lastSong = input.takeByte() % 16;
    const std::string_view image = input.rest();

    RomImage rom;
    openRomBytes(rom, std::vector<std::uint8_t>(image.begin(), image.end()));
    std::vector<std::string> warnings;
    const std::vector<SongVoiceTable> tables =
        songVoiceTables(rom, songTable, 0, lastSong, warnings);
    for (const std::string& warning : warnings) {
        require(warning.rfind("Song ", 0) == 0, "a song table warning does not name the song");
    }
    if (tables.empty()) {
        return 0;
    }
    const GameSoundFont built = buildGameSoundFont(rom, tables);
    for (const std::string& warning : built.warnings) {
        require(warning.rfind("Song ", 0) == 0 || warning.rfind("The voice tables", 0) == 0,
                "a voice warning does not name the song");
    }
    require(built.ok() == !built.files.empty(),
            "a SoundFont without files, or files with an error");
    for (const GameSoundFontFile& file : built.files) {
        const auto& b = file.bytes;
        require(b.size() >= 12 && b[0] == 'R' && b[1] == 'I' && b[2] == 'F' && b[3] == 'F',
                "the SoundFont is no RIFF file");
        const std::uint32_t riffSize =
            b[4] | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
        require(riffSize + 8 == b.size(), "the RIFF size is not the file's");
        const auto counts = readSoundFontCounts(b);
        require(counts.has_value(), "the SoundFont lacks one of its lists");
        require(counts && !countBeyondLimit(*counts), "a count beyond what SF2 can index");
        require(built.presetCount > 0, "a SoundFont without presets");
    }
    return 0;
}

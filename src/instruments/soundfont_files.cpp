// The counts are read from the chunk sizes of the written bytes, so the check before a file goes
// out is the one a reader will make, whatever the writing library chose to put in.
#include "instruments/soundfont_files.h"

#include "util/text_file.h"

#include <array>
#include <filesystem>
#include <map>
#include <string_view>

namespace vemmo {

namespace {

// Joins four bytes, lowest first, as RIFF stores its numbers: 26 00 00 00 in hex gives 38. The
// caller must make sure that four bytes exist at `at`. Each byte is widened before its shift, so a
// high top byte cannot run into the sign bit of an int.
std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The sizes of the chunks below `at`..`end`, entering RIFF and LIST chunks.
void chunkSizes(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end,
                std::map<std::string, std::size_t>& sizes) {
    while (at + 8 <= end) {
        const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
        const std::size_t size = readU32(bytes, at + 4);
        // The loop has already shown that at + 8 is within `end`, so this subtraction cannot wrap.
        // A chunk that claims more than is left ends the walk at this level, and the sizes found
        // before it stay in the map.
        if (size > end - at - 8) {
            return;
        }
        // These two hold a four-byte form type before their children, hence the start at 12 and
        // the need for a size of at least 4.
        if ((id == "RIFF" || id == "LIST") && size >= 4) {
            chunkSizes(bytes, at + 12, at + 8 + size, sizes);
        } else {
            // An id met again replaces the earlier size.
            sizes[id] = size;
        }
        // Chunks are padded to an even length and the pad byte is not part of the size: a size of
        // 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
}

std::string thousands(int value) {
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

} // namespace

// The order of this list decides which count is named when several are too large.
std::optional<std::string> countBeyondLimit(const SoundFontCounts& counts) {
    const std::pair<const char*, int> named[] = {
        {"presets", counts.presets},
        {"preset zones", counts.presetZones},
        {"preset generators", counts.presetGenerators},
        {"preset modulators", counts.presetModulators},
        {"instruments", counts.instruments},
        {"instrument zones", counts.instrumentZones},
        {"instrument generators", counts.instrumentGenerators},
        {"instrument modulators", counts.instrumentModulators},
        {"samples", counts.samples},
    };
    for (const auto& [name, count] : named) {
        // 65,535 itself still fits, because the terminal record can hold it; 65,536 does not.
        if (count > soundFontIndexLimit) {
            return std::string(name) + " (" + thousands(count) + ")";
        }
    }
    return std::nullopt;
}

std::optional<SoundFontCounts> readSoundFontCounts(const std::vector<std::uint8_t>& bytes) {
    std::map<std::string, std::size_t> sizes;
    chunkSizes(bytes, 0, bytes.size(), sizes);
    // Every list has its record size and one terminal record.
    const std::array<std::pair<const char*, std::size_t>, 9> lists = {{{"phdr", 38},
                                                                       {"pbag", 4},
                                                                       {"pmod", 10},
                                                                       {"pgen", 4},
                                                                       {"inst", 22},
                                                                       {"ibag", 4},
                                                                       {"imod", 10},
                                                                       {"igen", 4},
                                                                       {"shdr", 46}}};
    std::array<int, 9> records{};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const auto found = sizes.find(lists[i].first);
        // A missing list, a broken record or a list without its terminal record rejects the whole
        // file.
        if (found == sizes.end() || found->second % lists[i].second != 0 ||
            found->second < lists[i].second) {
            return std::nullopt;
        }
        // The terminal record is taken off: a phdr of 114 bytes has 3 records, so 2 presets. A
        // list with nothing but its terminal record counts as 0.
        records[i] = static_cast<int>(found->second / lists[i].second) - 1;
    }
    SoundFontCounts counts;
    counts.presets = records[0];
    counts.presetZones = records[1];
    // The indices follow `lists`, where modulators come before generators, the reverse of the
    // order in SoundFontCounts.
    counts.presetModulators = records[2];
    counts.presetGenerators = records[3];
    counts.instruments = records[4];
    counts.instrumentZones = records[5];
    counts.instrumentModulators = records[6];
    counts.instrumentGenerators = records[7];
    counts.samples = records[8];
    return counts;
}

std::vector<std::string> soundFontFilePaths(const std::string& path,
                                            const GameSoundFont& soundFont) {
    // No files at all also gives one path, so the result can be longer than `files`.
    if (soundFont.files.size() <= 1) {
        return {path};
    }
    const std::filesystem::path whole(path);
    std::vector<std::string> paths;
    for (const GameSoundFontFile& file : soundFont.files) {
        std::filesystem::path part = whole;
        // Only the last part of the path changes, so the directory stays, and just the final
        // extension moves to the end.
        part.replace_filename(whole.stem().string() + "-banks-" + std::to_string(file.firstBank) +
                              "-" + std::to_string(file.lastBank) + whole.extension().string());
        paths.push_back(part.string());
    }
    return paths;
}

bool writeGameSoundFont(const std::string& path, const GameSoundFont& soundFont,
                        std::string& error) {
    // The check for no files must come before the loop, which would otherwise index an empty
    // `files` with the single path it gets.
    if (!soundFont.ok() || soundFont.files.empty()) {
        error = path + ": " + (soundFont.ok() ? "the SoundFont holds no file" : soundFont.error);
        return false;
    }
    const std::vector<std::string> paths = soundFontFilePaths(path, soundFont);
    // Path i belongs to file i, as soundFontFilePaths keeps their order. The first failure ends
    // the loop, so later files are not tried.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& bytes = soundFont.files[i].bytes;
        if (!writeWholeFile(
                paths[i],
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                error)) {
            return false;
        }
    }
    return true;
}

} // namespace vemmo

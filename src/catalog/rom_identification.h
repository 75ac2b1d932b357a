// Identifying a ROM file: its extension, where its header keeps the game code, and the header
// read itself (a short-lived handle of its own; playback opens the ROM again).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemmo {

// A ROM file shorter than this holds no complete header, whatever its extension.
inline constexpr std::int64_t minimumRomLength = 176;

// The characters after the last "." of a file name or path, case preserved ("" without a dot). A
// dot in a folder name counts as well.
std::string getext(std::string_view path);

// Offset of the 4 code bytes: the Game Boy Color manufacturer code for "gb" and "gbc" (exact
// case), the Game Boy Advance game code for every other extension.
std::int32_t romCodeOffset(std::string_view extension);

struct RomHeaderCode {
    enum class Status { Read, TooShort, Unreadable };
    Status status = Status::Unreadable;
    // Exactly 4 bytes when read; bytes beyond the end of the file read as 0, so a short Game Boy
    // file gets a code that no catalogue entry holds.
    std::string code;
    std::int64_t length = 0;
    // For TooShort and Unreadable: the path and what is wrong with it.
    std::string error;
};

RomHeaderCode readRomHeaderCode(const std::string& path);

} // namespace vemmo

// Reading the title field of either cartridge header.
#include "rom/header_title.h"

#include <cstddef>

namespace vemmo {

namespace {

// The platform picks the offset and length of the field, and printablePrefix does the bounds
// check, the cut and the trimming, so a missing title comes back as an empty string, not as an
// error.
constexpr std::size_t gbaTitleOffset = 0xA0;
constexpr std::size_t gbaTitleLength = 12;
constexpr std::size_t gbTitleOffset = 0x134;
constexpr std::size_t gbTitleLength = 16;
// With the colour flag set, 0x13F-0x142 hold the manufacturer code and 0x143 the flag itself.
constexpr std::size_t gbColourTitleLength = 11;
constexpr std::size_t gbColourFlagOffset = 0x143;

std::string printablePrefix(const RomImage& rom, std::size_t offset, std::size_t length) {
    if (rom.view.size() < offset + length) {
        return "";
    }
    std::string title;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = rom.view[offset + i];
        if (byte < 0x20 || byte > 0x7E) {
            break;
        }
        title += static_cast<char>(byte);
    }
    // A field without text, or with blanks alone, must leave here, since substr throws for a start
    // beyond the end.
    const std::size_t first = title.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string headerTitle(const RomImage& rom, Platform platform) {
    switch (platform) {
    case Platform::Gba:
        return printablePrefix(rom, gbaTitleOffset, gbaTitleLength);
    case Platform::Gb: {
        // The size is tested before the flag is read. An image too short for the flag is also too
        // short for the 16-byte field and gets the empty title.
        const bool colour =
            rom.view.size() > gbColourFlagOffset && (rom.view[gbColourFlagOffset] & 0x80) != 0;
        return printablePrefix(rom, gbTitleOffset, colour ? gbColourTitleLength : gbTitleLength);
    }
    case Platform::Unknown:
        break;
    }
    return "";
}

} // namespace vemmo

// The title fields of both cartridge headers, as they name an image the catalogue does not know.
#include "rom/header_title.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

// The image is zeros apart from `text`, so a title shorter than its field is followed by NULs.
// Text that would run past `size` is cut off there, never written beyond the end.
std::vector<std::uint8_t> imageWith(std::size_t offset, const std::string& text,
                                    std::size_t size = 0x200) {
    std::vector<std::uint8_t> bytes(size, 0);
    for (std::size_t i = 0; i < text.size() && offset + i < size; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
    }
    return bytes;
}

TEST(HeaderTitle, EachPlatformReadsItsOwnFieldUpToTheFirstUnprintableByte) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Platform platform;
        std::string title;
    };
    // The colour flag at 0x143 leaves 11 bytes of title before the manufacturer code.
    std::vector<std::uint8_t> colour = imageWith(0x134, "VEMMO DEMO\0ZQXC\x80", 0x200);
    // Eleven title characters and four code characters fill 0x134 to 0x142, so the 0x80 lands
    // exactly on the flag byte at 0x143.
    std::vector<std::uint8_t> colourFull = imageWith(0x134, "ELEVENCHARSZQXC\x80", 0x200);
    // In the case that is too short, 0xA8 bytes hold all of "MY GAME" (0xA0 to 0xA6) but not the
    // whole twelve-byte field, and the title must still come out empty. The literal with the
    // control byte is split in two because "\x01CD" would be read as one long hex escape.
    const Case cases[] = {
        {"GBA, NUL padded", imageWith(0xA0, "MY GAME"), Platform::Gba, "MY GAME"},
        {"GBA, all twelve bytes, the code after them", imageWith(0xA0, "TWELVE BYTESZQXJ"),
         Platform::Gba, "TWELVE BYTES"},
        {"GBA, blanks around", imageWith(0xA0, "  SPACED  "), Platform::Gba, "SPACED"},
        {"GBA, a control byte ends it",
         imageWith(0xA0, "AB\x01"
                         "CD"),
         Platform::Gba, "AB"},
        {"GB without colour flag: 16 bytes", imageWith(0x134, "SIXTEEN BYTES GB"), Platform::Gb,
         "SIXTEEN BYTES GB"},
        {"GB with colour flag, NUL padded", colour, Platform::Gb, "VEMMO DEMO"},
        {"GB with colour flag, eleven bytes", colourFull, Platform::Gb, "ELEVENCHARS"},
        {"the other header's field is not read", imageWith(0xA0, "GBA TITLE"), Platform::Gb, ""},
        {"too short for the field", imageWith(0xA0, "MY GAME", 0xA8), Platform::Gba, ""},
        {"unknown platform", imageWith(0xA0, "MY GAME"), Platform::Unknown, ""},
    };
    for (const Case& c : cases) {
        RomImage rom;
        openRomBytes(rom, c.bytes);
        EXPECT_EQ(headerTitle(rom, c.platform), c.title) << c.what;
    }
}

} // namespace
} // namespace vemmo

// Platform detection by the cartridge headers' checks, with the extension only as a tie-break.
#include "fixtures/rom_header_code.h"
#include "rom/platform_detection.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixed byte at 0xB2 goes in before the code is set, because it lies within the bytes that the
// header complement at 0xBD covers. A test that changes 0xB2 afterwards has to set the code again,
// or it would fail for its complement as well.
Bytes gbaHeader() {
    Bytes image(0x200, 0);
    image[0xB2] = 0x96;
    testing_support::setGbaHeaderCode(image, "ABCD");
    return image;
}

// The GB header with `entry` at 0x100.
Bytes gbHeader(std::vector<std::uint8_t> entry) {
    // The entry bytes lie outside 0x134 to 0x14C, the range of the header checksum, so different
    // entries leave the checksum at 0x14D right.
    Bytes image(0x200, 0);
    std::copy(entry.begin(), entry.end(), image.begin() + 0x100);
    testing_support::setGbHeaderCode(image, "ABCD");
    return image;
}

// The GBA fields lie below 0x100 and the GB ones from there on, so one image can pass both checks.
Bytes both() {
    Bytes image = gbHeader({0x00, 0xC3, 0x50, 0x01});
    image[0xB2] = 0x96;
    testing_support::setGbaHeaderCode(image, "ABCD");
    return image;
}

// `byExtension` is expected true only where the headers left the question open and the extension
// settled it; an Unknown result has it false.
struct Case {
    const char* name;
    Bytes image;
    const char* path;
    Platform platform;
    bool byExtension;
};

TEST(PlatformDetection, HeadersDecideAndTheExtensionOnlyBreaksATie) {
    Bytes badComplement = gbaHeader();
    badComplement[0xBD] ^= 1;
    Bytes noFixedByte = gbaHeader();
    noFixedByte[0xB2] = 0x95;
    testing_support::setGbaHeaderCode(noFixedByte, "ABCD");
    const Bytes wholeGba = gbaHeader();
    // 0xBF bytes still include the fixed byte and the complement; only the header's last byte, at
    // 0xBF, is gone.
    const Bytes shortGba(wholeGba.begin(), wholeGba.begin() + 0xBF);
    Bytes badChecksum = gbHeader({0x00, 0xC3, 0x50, 0x01});
    badChecksum[0x14D] ^= 1;
    // The jumps lead to 0x150, just behind the header: C3 50 01 names it directly, and 18 4E at
    // 0x100 gives 0x102 + 0x4E. Upper-case extensions count too, and the dot in "dir.gba/game"
    // belongs to the folder, so that path has no extension.
    const Case cases[] = {
        {"GBA header", gbaHeader(), "game.gbc", Platform::Gba, false},
        {"GB header, NOP and JP", gbHeader({0x00, 0xC3, 0x50, 0x01}), "game.gba", Platform::Gb,
         false},
        {"GB header, JP", gbHeader({0xC3, 0x50, 0x01}), "game", Platform::Gb, false},
        {"GB header, JR", gbHeader({0x18, 0x4E}), "game.bin", Platform::Gb, false},
        {"GB header, DI and JP", gbHeader({0xF3, 0xC3, 0x50, 0x01}), "game.rom", Platform::Gb,
         false},
        {"GB header without a jump", gbHeader({0x00, 0x00, 0x50, 0x01}), "game.GB", Platform::Gb,
         true},
        {"GBA complement wrong", badComplement, "x/game.gba", Platform::Gba, true},
        {"GBA fixed byte missing", noFixedByte, "game.rom", Platform::Unknown, false},
        {"GB checksum wrong", badChecksum, "game.GBC", Platform::Gb, true},
        {"both headers, .gb", both(), "game.gb", Platform::Gb, true},
        {"both headers, .agb", both(), "game.agb", Platform::Gba, true},
        {"both headers, no extension", both(), "dir.gba/game", Platform::Unknown, false},
        {"empty", {}, "game.gba", Platform::Gba, true},
        {"one byte short of the GBA header", shortGba, "game.bin", Platform::Gba, true},
    };
    for (const Case& c : cases) {
        RomImage rom;
        openRomBytes(rom, c.image);
        const PlatformDetection detection = detectPlatform(rom, c.path);
        EXPECT_EQ(detection.platform, c.platform) << c.name;
        EXPECT_EQ(detection.byExtension, c.byExtension) << c.name;
    }
}

} // namespace
} // namespace vemmo

// Which console a ROM image was made for, told from its cartridge header: the GBA header at
// 0xA0-0xBF and the Game Boy header at 0x100-0x14F each carry a check the other lacks.
#pragma once

#include "rom/rom_image.h"

#include <string_view>

namespace vemmo {

enum class Platform { Unknown, Gba, Gb };

struct PlatformDetection {
    Platform platform = Platform::Unknown;
    // Each header's own checks, whatever the verdict.
    bool gbaHeaderValid = false;
    bool gbHeaderValid = false;
    // True when the headers could not decide (both or neither passed) and the file name's
    // extension chose the platform; a caller then confirms it by what it finds in the image.
    bool byExtension = false;
};

// The fixed byte 0x96 at 0xB2 and the complement byte at 0xBD over 0xA0-0xBC.
bool gbaHeaderValid(const RomImage& rom);
// The entry code at 0x100 (a jump, or a NOP or DI before it) and the header checksum at 0x14D
// over 0x134-0x14C.
bool gbHeaderValid(const RomImage& rom);

// Decides by the headers; the extension of `path` ("gba", "agb", "bin", "mb"; "gb", "gbc",
// "cgb", "sgb", in any case) only breaks a tie, so an image is never taken for a platform by its
// name alone when its header says otherwise.
PlatformDetection detectPlatform(const RomImage& rom, std::string_view path);

// "gba", "gb" or "unknown".
const char* platformName(Platform platform);

} // namespace vemmo

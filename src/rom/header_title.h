// The game title a cartridge header carries, which names an image the catalogue does not know.
#pragma once

#include "rom/platform_detection.h"
#include "rom/rom_image.h"

#include <string>

namespace vemmo {

// GBA: the 12 bytes at 0xA0. Game Boy: the 16 bytes at 0x134, or the 11 before the manufacturer
// code when the colour flag at 0x143 says the header has one. The title ends at its first byte
// that is no printable ASCII character (a NUL pads it), and blanks around it are dropped; an
// image too short for the field, or of an unknown platform, has the empty title.
std::string headerTitle(const RomImage& rom, Platform platform);

} // namespace vemmo

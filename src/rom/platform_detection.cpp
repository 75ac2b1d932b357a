// Platform detection by the cartridge headers' own checks.
#include "rom/platform_detection.h"

#include <cctype>
#include <string>

namespace vemmo {

namespace {

// Each header is tested by its fixed bytes and checksum, and detectPlatform turns to the file
// extension only when the two tests agree, both passing or both failing. This helper reads without
// a range check, so both tests compare the image size first.
std::uint8_t at(const RomImage& rom, std::size_t offset) {
    return rom.view[offset];
}

std::string lowerExtension(std::string_view path) {
    // The folder part goes first, so that a dot in a folder name does not count: "songs.v2/rom"
    // has no extension.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    std::string extension;
    if (dot != std::string_view::npos) {
        for (const char c : name.substr(dot + 1)) {
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return extension;
}

Platform platformOfExtension(std::string_view path) {
    const std::string extension = lowerExtension(path);
    if (extension == "gba" || extension == "agb" || extension == "bin" || extension == "mb") {
        return Platform::Gba;
    }
    if (extension == "gb" || extension == "gbc" || extension == "cgb" || extension == "sgb") {
        return Platform::Gb;
    }
    return Platform::Unknown;
}

} // namespace

bool gbaHeaderValid(const RomImage& rom) {
    if (rom.view.size() < 0xC0 || at(rom, 0xB2) != 0x96) {
        return false;
    }
    // The checked range includes the fixed byte 0x96. Were all its other bytes zero, the expected
    // value would be -0x96 - 0x19, whose low byte is 0x51.
    int sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i) {
        sum += at(rom, i);
    }
    return ((-sum - 0x19) & 0xFF) == at(rom, 0xBD);
}

bool gbHeaderValid(const RomImage& rom) {
    if (rom.view.size() < 0x150) {
        return false;
    }
    // The entry point has four bytes: a jump (JP nnnn or JR e), possibly after a NOP or a DI.
    std::size_t entry = 0x100;
    if (at(rom, entry) == 0x00 || at(rom, entry) == 0xF3) {
        ++entry;
    }
    const std::uint8_t jump = at(rom, entry);
    if (jump != 0xC3 && jump != 0x18) {
        return false;
    }
    // Each of the 25 bytes takes off its value and one more, so an all-zero range gives -25, or
    // 0xE7.
    int check = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i) {
        check = check - at(rom, i) - 1;
    }
    return (check & 0xFF) == at(rom, 0x14D);
}

PlatformDetection detectPlatform(const RomImage& rom, std::string_view path) {
    PlatformDetection detection;
    detection.gbaHeaderValid = gbaHeaderValid(rom);
    detection.gbHeaderValid = gbHeaderValid(rom);
    // Only a single valid header decides; two valid ones say as little as none.
    if (detection.gbaHeaderValid != detection.gbHeaderValid) {
        detection.platform = detection.gbaHeaderValid ? Platform::Gba : Platform::Gb;
        return detection;
    }
    detection.platform = platformOfExtension(path);
    // Set only when the extension named a platform, not when it was merely tried.
    detection.byExtension = detection.platform != Platform::Unknown;
    return detection;
}

const char* platformName(Platform platform) {
    switch (platform) {
    case Platform::Gba:
        return "gba";
    case Platform::Gb:
        return "gb";
    case Platform::Unknown:
        break;
    }
    return "unknown";
}

} // namespace vemmo

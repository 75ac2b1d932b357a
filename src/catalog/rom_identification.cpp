// The header read of Load ROM.
#include "catalog/rom_identification.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vemmo {

// Reads four code bytes from a ROM file, at an offset chosen by the file's extension. The path's
// extension goes through romCodeOffset to readRomHeaderCode, whose early returns keep the default
// status Unreadable unless the length check sets TooShort; Read is set only after the last check.
std::string getext(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::int32_t romCodeOffset(std::string_view extension) {
    return (extension == "gb" || extension == "gbc") ? 0x13F : 0xAC;
}

RomHeaderCode readRomHeaderCode(const std::string& path) {
    RomHeaderCode result;
    std::error_code status;
    if (!std::filesystem::is_regular_file(path, status)) {
        result.error = path + ": " + (status ? status.message() : "not a file");
        return result;
    }
    // Cleared first, so that an error left by an earlier call is not reported as the reason for
    // this one.
    errno = 0;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        result.error = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened");
        return result;
    }
    result.length = static_cast<std::int64_t>(in.tellg());
    if (result.length < minimumRomLength) {
        result.status = RomHeaderCode::Status::TooShort;
        result.error = path + ": " + std::to_string(result.length) + " bytes, shorter than the " +
                       std::to_string(minimumRomLength) + " bytes of a ROM header";
        return result;
    }
    char bytes[4] = {0, 0, 0, 0};
    const std::int32_t offset = romCodeOffset(getext(path));
    // The minimum length, 176, is 0xAC + 4, so only offset 0x13F (319) can lie past the end: a
    // 200-byte "gb" file skips the read and keeps four zero bytes.
    if (offset < result.length) {
        in.seekg(offset);
        in.read(bytes, 4);
    }
    if (in.bad()) {
        result.error = path + ": " + (errno != 0 ? std::strerror(errno) : "read error");
        return result;
    }
    result.status = RomHeaderCode::Status::Read;
    result.code.assign(bytes, 4);
    return result;
}

} // namespace vemmo

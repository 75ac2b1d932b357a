// RomImage: the whole file is read at openRom so that reads never touch the disk mid-tick.
#include "rom/rom_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace vemmo {

namespace {

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path,
                                                       std::string& error) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Read in place, in one go where the system tells the size; a file that gives more than
    // that (it grew meanwhile) is read to its end all the same.
    std::vector<std::uint8_t> bytes;
    std::error_code sizeError;
    std::size_t expected = 0;
    if (std::filesystem::is_regular_file(path, sizeError)) {
        const auto size = std::filesystem::file_size(path, sizeError);
        expected = sizeError ? 0 : static_cast<std::size_t>(size);
    }
    bytes.resize(expected);
    const std::size_t count = std::fread(bytes.data(), 1, expected, file);
    bytes.resize(count);
    if (count == expected) {
        std::uint8_t buffer[65536];
        std::size_t more = 0;
        while ((more = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + more);
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": " + std::strerror(readErrno != 0 ? readErrno : EIO);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

bool openRom(RomImage& rom, std::string& error) {
    closeRom(rom);
    if (rom.sharedFile != nullptr && rom.sharedFile->path == rom.path) {
        rom.view = rom.sharedFile->bytes;
        rom.isOpen = true;
        return true;
    }
    auto bytes = readFileBytes(rom.path, error);
    if (!bytes) {
        return false;
    }
    openRomBytes(rom, std::move(*bytes));
    return true;
}

void openRomBytes(RomImage& rom, std::vector<std::uint8_t> bytes) {
    rom.bytes = std::move(bytes);
    rom.view = rom.bytes;
    rom.isOpen = true;
}

void closeRom(RomImage& rom) {
    rom.view = {};
    rom.bytes.clear();
    rom.bytes.shrink_to_fit();
    rom.isOpen = false;
}

std::shared_ptr<const RomFile> readRomFile(const std::string& path, std::string& error) {
    auto bytes = readFileBytes(path, error);
    if (!bytes) {
        return nullptr;
    }
    return std::make_shared<const RomFile>(RomFile{path, std::move(*bytes)});
}

std::int32_t readGbaPointer(const RomImage& rom, std::int32_t offset) {
    if (readByte(rom, std::int64_t{offset} + 3) != 0x08) {
        return noPointer;
    }
    return readByte(rom, offset) + readByte(rom, std::int64_t{offset} + 1) * 256 +
           readByte(rom, std::int64_t{offset} + 2) * 65536;
}

std::int32_t readGbBankedPointer(RomImage& rom, std::int32_t offset) {
    const std::int32_t bank = readByte(rom, offset);
    const std::int32_t low = readByte(rom, std::int64_t{offset} + 1);
    const std::int32_t high = readByte(rom, std::int64_t{offset} + 2);
    if (high < 0x40 || high > 0x7F) {
        return noPointer;
    }
    rom.lastBank = bank;
    return bank * 0x4000 + (high * 256 + low - 0x4000);
}

std::int32_t readGbNearPointer(const RomImage& rom, std::int32_t offset) {
    const std::int32_t low = readByte(rom, offset);
    const std::int32_t high = readByte(rom, std::int64_t{offset} + 1);
    if (high < 0x40 || high > 0x7F) {
        return noPointer;
    }
    return rom.lastBank * 0x4000 + (high * 256 + low - 0x4000);
}

} // namespace vemmo

// RomImage: the whole file is read at openRom so that reads never touch the disk mid-tick.
#include "rom/rom_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        rom.view = rom.sharedFile->bytes();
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

namespace {

// The parts of a parallel read are at least this large.
constexpr std::size_t readerPartSize = std::size_t{4} << 20;

// Reads `count` bytes at `offset` into `into`; false on an error or an early end of the file.
bool readPart(int fd, std::uint8_t* into, std::size_t count, off_t offset, int& readErrno) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, count, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            readErrno = got < 0 ? errno : 0;
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// The file read by `readers` threads into memory that is not filled first; nothing when the file
// is no regular file, changed its size while it was read, or a read failed with no reason
// (`readErrno` 0); the caller then reads it the ordinary way.
std::optional<RomFile> readInParts(const std::string& path, int readers, int& readErrno) {
    readErrno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        readErrno = errno;
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    RomFile file;
    file.path = path;
    file.size = static_cast<std::size_t>(status.st_size);
    file.data.reset(new std::uint8_t[file.size]);
    const std::size_t parts = std::max<std::size_t>(
        1, std::min<std::size_t>(static_cast<std::size_t>(readers), file.size / readerPartSize));
    const std::size_t partSize = (file.size + parts - 1) / parts;
    std::vector<int> errors(parts, 0);
    std::vector<char> done(parts, 0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t start = part * partSize;
            const std::size_t count = std::min(partSize, file.size - start);
            auto readThisPart = [&, part, start, count] {
                done[part] = readPart(fd, file.data.get() + start, count, static_cast<off_t>(start),
                                      errors[part]);
            };
            if (part + 1 == parts) {
                readThisPart();
            } else {
                threads.emplace_back(readThisPart);
            }
        }
    }
    // A file that grew meanwhile has more to read: the ordinary way reads it to its end.
    std::uint8_t probe = 0;
    const bool grew = ::pread(fd, &probe, 1, static_cast<off_t>(file.size)) > 0;
    ::close(fd);
    for (std::size_t part = 0; part < parts; ++part) {
        if (!done[part]) {
            readErrno = errors[part];
            return std::nullopt;
        }
    }
    if (grew) {
        return std::nullopt;
    }
    return file;
}

} // namespace

std::shared_ptr<const RomFile> readRomFile(const std::string& path, std::string& error,
                                           int readers) {
    int readErrno = 0;
    if (auto file = readInParts(path, readers, readErrno)) {
        return std::make_shared<const RomFile>(std::move(*file));
    }
    if (readErrno != 0) {
        error = path + ": " + std::strerror(readErrno);
        return nullptr;
    }
    auto bytes = readFileBytes(path, error);
    if (!bytes) {
        return nullptr;
    }
    RomFile file;
    file.path = path;
    file.size = bytes->size();
    file.data.reset(new std::uint8_t[file.size]);
    std::copy(bytes->begin(), bytes->end(), file.data.get());
    return std::make_shared<const RomFile>(std::move(file));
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

// The ROM file of a running session: byte and stored-pointer reads at absolute file offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vemmo {

// A stored value that is no valid pointer.
inline constexpr std::int32_t noPointer = -1;

// A ROM file read once and shared, read-only, by the sessions of several programs.
struct RomFile {
    std::string path;
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    // Instead of `data`: the file's pages mapped into memory (rom/rom_mapping.h), let go of with
    // the last holder.
    std::shared_ptr<const std::uint8_t> mapped;

    std::span<const std::uint8_t> bytes() const {
        return {mapped ? mapped.get() : data.get(), size};
    }
};

struct RomImage {
    RomImage() = default;
    // `view` points into the bytes, so an image is moved but never copied.
    RomImage(const RomImage&) = delete;
    RomImage& operator=(const RomImage&) = delete;
    RomImage(RomImage&&) = default;
    RomImage& operator=(RomImage&&) = default;

    std::string path;
    // The file's bytes, read whole at openRom and released at closeRom.
    std::vector<std::uint8_t> bytes;
    // What every read is served from, at an absolute offset: `bytes`, or those of `sharedFile`.
    std::span<const std::uint8_t> view;
    bool isOpen = false;
    // Bank of the last Game Boy banked pointer that qualified. Survives closeRom and ROM loads.
    std::int32_t lastBank = 0;
    // A batch export reads its ROM once for hundreds of songs on several workers: while `path`
    // names this file, openRom serves the reads from its bytes instead of reading the file.
    std::shared_ptr<const RomFile> sharedFile;
    // The first offset past the end of the file that a track played as part of a command (see
    // noteReadPastEnd), or that anything read beyond the look-ahead (romLookAhead), since it was
    // last set to -1; -1 while none was. A song that reads there runs on in data the file does
    // not have: its image may be truncated.
    mutable std::int64_t firstReadPastEnd = -1;
};

// Opens `rom.path`. On failure returns false and puts the path and the system's reason into
// `error`; the image then stays closed and every read yields 0.
bool openRom(RomImage& rom, std::string& error);
void closeRom(RomImage& rom);

// Reads the whole file at `path` for sharing; on failure nothing, and the path and the system's
// reason in `error`. A large regular file is read by up to `readers` threads at once, each its
// own part: on a fresh process most of a read's time goes into mapping the memory it fills, and
// that is done by the readers side by side.
std::shared_ptr<const RomFile> readRomFile(const std::string& path, std::string& error,
                                           int readers = 1);

// Opens the image on `bytes` without any file, as a test or a tool that built them wants it.
void openRomBytes(RomImage& rom, std::vector<std::uint8_t> bytes);

// The interpreters read a command's argument bytes before they know whether it has any, so the
// last command of a file is read a few bytes beyond it; reads that far are no sign of a cut.
inline constexpr std::int64_t romLookAhead = 4;

// A read outside the file, negative offsets included, yields 0; the first one beyond the file's
// look-ahead is kept in firstReadPastEnd.
inline std::uint8_t readByte(const RomImage& rom, std::int64_t offset) {
    if (offset >= 0 && static_cast<std::uint64_t>(offset) < rom.view.size()) {
        return rom.view[static_cast<std::size_t>(offset)];
    }
    if (rom.firstReadPastEnd < 0 &&
        offset >= static_cast<std::int64_t>(rom.view.size()) + romLookAhead) {
        rom.firstReadPastEnd = offset;
    }
    return 0;
}

// A track took the byte at `offset`, which the file does not have, as part of a command it plays:
// kept in firstReadPastEnd unless one was kept before. Reads ahead that a command does not take
// are no sign of a cut; these are.
inline void noteReadPastEnd(const RomImage& rom, std::int64_t offset) {
    if (rom.firstReadPastEnd < 0) {
        rom.firstReadPastEnd = offset;
    }
}

// The first offset of the `length` bytes at `offset` that the file does not have; -1 when it has
// them all. Negative offsets are outside any file but not past its end.
inline std::int64_t firstOffsetPastEnd(const RomImage& rom, std::int64_t offset,
                                       std::int64_t length) {
    const auto size = static_cast<std::int64_t>(rom.view.size());
    if (offset + length <= size) {
        return -1;
    }
    return offset > size ? offset : size;
}

// 4 bytes little-endian; only a top byte of 0x08 qualifies: the bus address minus 0x08000000.
std::int32_t readGbaPointer(const RomImage& rom, std::int32_t offset);
// Bank byte, then a 2-byte address in 0x4000-0x7FFF; sets lastBank when it qualifies.
std::int32_t readGbBankedPointer(RomImage& rom, std::int32_t offset);
// A 2-byte address in 0x4000-0x7FFF placed in lastBank.
std::int32_t readGbNearPointer(const RomImage& rom, std::int32_t offset);

} // namespace vemmo

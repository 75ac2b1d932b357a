// What the fuzz targets share: a per-process scratch folder for the readers that take a path, and
// a small reader that splits one fuzz input into the choices and the bytes a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vemmo::fuzzing {

// /dev/shm/vemmo_fuzz_<pid>/ (or in $TMPDIR when it is set), created on first use. Each libFuzzer
// job is its own process, so jobs running side by side never write over each other's files; the
// folders of ended processes are removed when the next target starts.
const std::filesystem::path& scratchFolder();

// Writes the bytes to <scratch>/<name> and returns the full path; aborts when the file cannot be
// written, since every later step of the target would then test nothing.
std::string writeScratchFile(const std::string& name, std::string_view bytes);

// Takes the fuzz input from the front: fixed-size choices first, whatever is left is the file.
struct InputReader {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t takeByte();
    // Little-endian; missing bytes read as 0.
    std::uint32_t takeUint32();
    // Little-endian; missing bytes read as 0.
    std::uint16_t takeUint16();
    // The next `count` bytes, or as many as are left.
    std::string_view takeBytes(std::size_t count);
    std::string_view rest() const;
};

// Stops the target with a message when an invariant does not hold, so libFuzzer records the
// input as a crash.
void require(bool condition, const char* what);

} // namespace vemmo::fuzzing

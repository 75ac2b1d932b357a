#include "fuzz_support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace vemmo::fuzzing {

namespace {

// Writing a file over and over on a disk file system costs more than the readers under test; a
// memory file system keeps the targets fast where there is one.
std::filesystem::path scratchParent() {
    std::error_code status;
    if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", status)) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

constexpr std::string_view scratchPrefix = "vemmo_fuzz_";

// libFuzzer ends a run with _Exit, past every exit handler, so each target sweeps up after the
// runs before it: the folders of processes that are gone.
void removeFoldersOfEndedRuns(const std::filesystem::path& parent) {
    std::error_code status;
    for (const auto& entry : std::filesystem::directory_iterator(parent, status)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(scratchPrefix, 0) != 0) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + scratchPrefix.size(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), status);
        }
    }
}

} // namespace

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path parent = scratchParent();
        removeFoldersOfEndedRuns(parent);
        auto path =
            parent / (std::string(scratchPrefix) + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::string writeScratchFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    require(static_cast<bool>(out), "the scratch file could not be written");
    return path.string();
}

std::uint8_t InputReader::takeByte() {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t value = *data;
    ++data;
    --size;
    return value;
}

std::uint32_t InputReader::takeUint32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(takeByte()) << (8 * i);
    }
    return value;
}

std::uint16_t InputReader::takeUint16() {
    const std::uint8_t low = takeByte();
    return static_cast<std::uint16_t>(low | takeByte() << 8);
}

std::string_view InputReader::takeBytes(std::size_t count) {
    const std::size_t taken = count < size ? count : size;
    const std::string_view bytes(reinterpret_cast<const char*>(data), taken);
    data += taken;
    size -= taken;
    return bytes;
}

std::string_view InputReader::rest() const {
    return {reinterpret_cast<const char*>(data), size};
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace vemmo::fuzzing

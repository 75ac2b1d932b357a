// How long song-table detection takes on a 32 MiB image (a demo cartridge padded with
// pseudo-random bytes) against reading that file once. The target: detection within 10 times
// the read. `scan_over_read` is that ratio, measured in the same iterations.
#include "engines/song_table_detection.h"
#include "fixtures/rom_header_code.h"
#include "gb/gb_song_table_scan.h"
#include "gba/gba_song_table_scan.h"
#include "rom/rom_image.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t imageSize = std::size_t{32} << 20;

// The padded images are removed when the benchmark ends.
struct WrittenImages {
    std::vector<std::string> paths;
    ~WrittenImages() {
        for (const std::string& path : paths) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

// The demo cartridge of `extension` padded to 32 MiB, written once per process.
std::string paddedDemo(const std::string& extension) {
    static WrittenImages written;
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("vemmo_detection_bench_" + std::to_string(::getpid()) + "." + extension))
            .string();
    if (!std::filesystem::exists(path)) {
        std::ifstream in(std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo." + extension,
                         std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const auto noise = vemmo::testing_support::randomBytes(imageSize - bytes.size(), 2024);
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        written.paths.push_back(path);
    }
    return path;
}

std::shared_ptr<const vemmo::RomFile> readOnce(const std::string& path) {
    std::string error;
    auto file = vemmo::readRomFile(path, error);
    if (!file) {
        throw std::runtime_error(error);
    }
    return file;
}

template <typename Scan>
void measure(benchmark::State& state, const std::string& extension, Scan scan) {
    const std::string path = paddedDemo(extension);
    double readSeconds = 0;
    double scanSeconds = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto file = readOnce(path);
        const auto read = std::chrono::steady_clock::now();
        vemmo::RomImage rom;
        rom.path = path;
        rom.sharedFile = file;
        std::string error;
        vemmo::openRom(rom, error);
        found = scan(rom);
        const auto scanned = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(found);
        readSeconds += std::chrono::duration<double>(read - start).count();
        scanSeconds += std::chrono::duration<double>(scanned - read).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1000 * readSeconds / iterations;
    state.counters["scan_ms"] = 1000 * scanSeconds / iterations;
    state.counters["scan_over_read"] = scanSeconds / readSeconds;
    state.counters["tables"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * imageSize));
}

// What `vemmo-cli detect` does: the GBA header decides, the GBA scan runs.
void detectGbaImage(benchmark::State& state) {
    measure(state, "gba", [](const vemmo::RomImage& rom) {
        return vemmo::detectSongTable(rom, rom.path).tables.size();
    });
}
BENCHMARK(detectGbaImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GB scan alone on an image far larger than any Game Boy cartridge.
void scanGbImage(benchmark::State& state) {
    measure(state, "gbc",
            [](const vemmo::RomImage& rom) { return vemmo::scanGbSongTables(rom).size(); });
}
BENCHMARK(scanGbImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where neither header decides, both scans run.
void scanBothEngines(benchmark::State& state) {
    measure(state, "gba", [](const vemmo::RomImage& rom) {
        return vemmo::scanGbaSongTables(rom).size() + vemmo::scanGbSongTables(rom).size();
    });
}
BENCHMARK(scanBothEngines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

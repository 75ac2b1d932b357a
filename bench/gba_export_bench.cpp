// Export throughput of the GBA engine: a generated 15-track song with dense notes, controllers,
// a subroutine and a loop, exported to a file. Reports session ticks and track-steps per second.
#include "fixtures/fake_host.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/generated_songs.h"
#include "program.h"
#include "ui/commands/song_export.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

using namespace vemmo;
using namespace vemmo::testing_support;

constexpr int trackCount = 15;
constexpr int loopLimit = 20;

struct BenchSong {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vemmo_gba_bench";
    ExportRequest request;

    BenchSong() {
        std::filesystem::create_directories(folder);
        GbaRomSpec spec;
        spec.songs.push_back(generatedSong(0, trackCount));
        writeGbaRom(spec, folder / "bench.gba");
        request.romPath = (folder / "bench.gba").string();
        request.songTableOffset = spec.songTableOffset;
        request.loopLimit = loopLimit;
        request.outputPath = (folder / "bench.mid").string();
        request.trackName = "Bench - Song";
    }
};

void exportGeneratedSong(benchmark::State& state) {
    BenchSong song;
    FakeHost host;
    auto program = std::make_unique<Program>();
    program->host = &host;
    program->programFolder = song.folder.string() + "/";
    std::int64_t ticks = 0;
    std::uintmax_t fileBytes = 0;
    for (auto _ : state) {
        host.messages.clear();
        if (!exportSongFile(*program, song.request).ok) {
            state.SkipWithError("the export failed");
            return;
        }
        ticks += program->session.tick;
        fileBytes = std::filesystem::file_size(song.request.outputPath);
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["track-steps/s"] =
        benchmark::Counter(static_cast<double>(ticks * trackCount), benchmark::Counter::kIsRate);
    state.counters["ticks/export"] =
        static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["file bytes"] = static_cast<double>(fileBytes);
}

BENCHMARK(exportGeneratedSong)->Unit(benchmark::kMillisecond);

} // namespace

// Export throughput of the GBA engine: a generated 15-track song with dense notes, controllers,
// a subroutine and a loop, exported to a file. Reports session ticks and track-steps per second,
// with and without the display's bookkeeping, and the ratio of the two.
#include "fixtures/fake_host.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/generated_songs.h"
#include "ui/commands/song_export.h"
#include "ui/model/program.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>

namespace {

using namespace vemmo;
using namespace vemmo::testing_support;

constexpr int trackCount = 15;
constexpr int loopLimit = 20;

struct BenchSong {
    std::filesystem::path folder = "/dev/shm/vemmo_gba_bench";
    ExportRequest request;

    BenchSong() {
        std::filesystem::create_directories(folder);
        GbaRomPlan plan;
        plan.songs.push_back(generatedSong(0, trackCount));
        writeGbaRom(plan, folder / "bench.gba");
        request.romPath = (folder / "bench.gba").string();
        request.songTableOffset = plan.songTableOffset;
        request.loopLimit = loopLimit;
        request.outputPath = (folder / "bench.mid").string();
        request.trackName = "Bench - Song";
    }
};

// A program that exports the song; with `display`, the cells are kept up to date as the window
// shows them, without it nothing is formatted (a headless export).
struct BenchExport {
    BenchSong song;
    FakeHost host;
    std::unique_ptr<Program> program = std::make_unique<Program>();

    explicit BenchExport(bool display) {
        program->host = &host;
        program->programFolder = song.folder.string() + "/";
        program->displayShown = display;
    }
    // The ticks of the export; 0 when it failed.
    std::int32_t run() {
        host.messages.clear();
        return exportSongFile(*program, song.request).ok ? program->session.tick : 0;
    }
};

// Arg 1: with the window model's per-tick cell updates; 0: with a display that ignores them.
void exportGeneratedSong(benchmark::State& state) {
    BenchExport bench(state.range(0) != 0);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        const std::int32_t exported = bench.run();
        if (exported == 0) {
            state.SkipWithError("the export failed");
            return;
        }
        ticks += exported;
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["track-steps/s"] =
        benchmark::Counter(static_cast<double>(ticks * trackCount), benchmark::Counter::kIsRate);
    state.counters["ticks/export"] =
        static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["file bytes"] =
        static_cast<double>(std::filesystem::file_size(bench.song.request.outputPath));
}

BENCHMARK(exportGeneratedSong)->ArgName("display")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The two exports side by side, alternating within each iteration so that both see the same
// machine: "ratio" is the time with the display's bookkeeping over the time without it.
void displayBookkeepingRatio(benchmark::State& state) {
    BenchExport shown(true);
    BenchExport ignored(false);
    using Clock = std::chrono::steady_clock;
    Clock::duration withDisplay{};
    Clock::duration without{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = shown.run() != 0;
        const auto middle = Clock::now();
        const bool ignoredOk = ignored.run() != 0;
        without += Clock::now() - middle;
        withDisplay += middle - start;
        if (!ok || !ignoredOk) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(withDisplay) / std::chrono::duration<double>(without);
}

BENCHMARK(displayBookkeepingRatio)->Unit(benchmark::kMillisecond);

} // namespace

// Whole-game batch export: the generated game of 500 songs (4 to 15 tracks each, two passes of
// their loops) in a 16 MiB ROM, exported by runBatchExport on 1 to N workers. Reports songs and
// MIDI bytes per second, and in batchScaling the speed-up of N workers over one measured side by
// side in each iteration, with its efficiency (speed-up / N; the target is at least 0.7).
#include "fixtures/fake_host.h"
#include "fixtures/generated_songs.h"
#include "program.h"
#include "ui/commands/batch_export.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace vemmo;
using namespace vemmo::testing_support;

constexpr int songCount = 500;
constexpr std::int64_t romSize = 16 * 1024 * 1024;

// The game on a memory file system, so that the disk does not take part; loaded as the command
// line loads it.
struct BenchGame {
    std::filesystem::path folder = "/dev/shm/vemmo_batch_bench";
    FakeHost host;
    std::unique_ptr<Program> model = std::make_unique<Program>();
    BatchExportRequest request;

    BenchGame() {
        std::filesystem::remove_all(folder);
        const auto rom = writeGeneratedGame(folder, songCount, romSize);
        model->host = &host;
        model->programFolder = folder.string() + "/";
        model->dataFolderOverride = (folder / "data").string() + "/";
        loadCatalog(*model);
        if (loadRom(*model, rom.string())) {
            return;
        }
        request.song.romPath = rom.string();
        request.song.songTableOffset = currentCatalogEntry(*model).songTable;
        request.gameName = model->window.gameName;
        request.songs = batchSongs(*model);
        request.outputFolder = folder / "out";
    }
    bool ready() const { return request.songs.size() == songCount; }

    // The MIDI bytes written, or -1 when any song failed.
    std::int64_t run(int jobs) {
        request.jobs = jobs;
        const BatchExportResult result = runBatchExport(*model, request);
        if (result.failed != 0 || !result.failure.empty()) {
            return -1;
        }
        std::int64_t bytes = 0;
        for (const BatchSongResult& song : result.songs) {
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(song.path));
        }
        return bytes;
    }
};

int hardwareThreads() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : static_cast<int>(threads);
}

void batchExport(benchmark::State& state) {
    BenchGame game;
    if (!game.ready()) {
        state.SkipWithError("the generated game could not be loaded");
        return;
    }
    const int jobs = static_cast<int>(state.range(0));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::int64_t written = game.run(jobs);
        if (written < 0) {
            state.SkipWithError("a song failed");
            return;
        }
        bytes += written;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["songs/s"] =
        benchmark::Counter(songCount * iterations, benchmark::Counter::kIsRate);
    state.counters["MIDI bytes/s"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

BENCHMARK(batchExport)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(hardwareThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One worker and N workers in turn within each iteration.
void batchScaling(benchmark::State& state) {
    BenchGame game;
    if (!game.ready()) {
        state.SkipWithError("the generated game could not be loaded");
        return;
    }
    const int jobs = static_cast<int>(state.range(0));
    using Clock = std::chrono::steady_clock;
    Clock::duration one{};
    Clock::duration many{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool oneOk = game.run(1) >= 0;
        const auto middle = Clock::now();
        const bool manyOk = game.run(jobs) >= 0;
        many += Clock::now() - middle;
        one += middle - start;
        if (!oneOk || !manyOk) {
            state.SkipWithError("a song failed");
            return;
        }
    }
    const double speedUp = std::chrono::duration<double>(one) / std::chrono::duration<double>(many);
    state.counters["speed-up"] = speedUp;
    state.counters["efficiency"] = speedUp / jobs;
}

BENCHMARK(batchScaling)
    ->ArgName("jobs")
    ->Arg(2)
    ->Arg(4)
    ->Arg(hardwareThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

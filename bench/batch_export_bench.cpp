// Whole-game batch export: the generated game of 500 songs (4 to 15 tracks each, two passes of
// their loops) in a 16 MiB ROM, exported by runBatchExport on 1 to N workers, and the demo
// cartridges with the shipped data folder. Reports songs and MIDI bytes per second, and in
// batchScaling the speed-up of N workers over one measured side by side in each iteration, with
// its efficiency (speed-up / N; the target is at least 0.7).
#include "fixtures/fake_host.h"
#include "fixtures/generated_songs.h"
#include "ui/commands/batch_export.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/program.h"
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
    std::filesystem::path folder;
    FakeHost host;
    std::unique_ptr<Program> model = std::make_unique<Program>();
    BatchExportRequest request;

    // The generated game.
    BenchGame() : folder("/dev/shm/vemmo_batch_bench") {
        std::filesystem::remove_all(folder);
        const auto rom = writeGeneratedGame(folder, songCount, romSize);
        load(rom, folder / "data");
    }
    // A ROM the data folder `data` knows.
    BenchGame(const std::filesystem::path& rom, const std::filesystem::path& data)
        : folder("/dev/shm/vemmo_batch_bench_" + rom.stem().string() + rom.extension().string()) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        load(rom, data);
    }
    void load(const std::filesystem::path& rom, const std::filesystem::path& data) {
        model->host = &host;
        model->programFolder = folder.string() + "/";
        model->dataFolderOverride = data.string() + "/";
        loadCatalog(*model);
        if (loadRom(*model, rom.string())) {
            return;
        }
        const RomCatalogEntry& entry = currentCatalogEntry(*model);
        request.song.romPath = rom.string();
        request.song.songTableOffset = entry.songTable;
        request.song.engine = entry.engine;
        request.gameName = model->window.gameName;
        request.songs = batchSongs(*model);
        request.outputFolder = folder / "out";
    }
    bool ready() const { return !request.songs.empty(); }

    // Every run writes new files, as an export into an empty folder does; not timed.
    void clearOutput() { std::filesystem::remove_all(request.outputFolder); }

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
        state.PauseTiming();
        game.clearOutput();
        state.ResumeTiming();
        const std::int64_t written = game.run(jobs);
        if (written < 0) {
            state.SkipWithError("a song failed");
            return;
        }
        bytes += written;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["songs/s"] = benchmark::Counter(
        static_cast<double>(game.request.songs.size()) * iterations, benchmark::Counter::kIsRate);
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

// The demo cartridges (arg 0: GBA, 1: GBC), as vemmo-cli export --all exports them.
void demoBatch(benchmark::State& state) {
    const std::filesystem::path binary = VEMMO_BINARY_DIR;
    const char* rom = state.range(0) == 0 ? "vemmo-demo.gba" : "vemmo-demo.gbc";
    BenchGame game(binary / "demo" / rom, binary / "bin" / "data");
    if (!game.ready()) {
        state.SkipWithError("the demo cartridge could not be loaded");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.clearOutput();
        state.ResumeTiming();
        const std::int64_t written = game.run(hardwareThreads());
        if (written < 0) {
            state.SkipWithError("a song failed");
            return;
        }
        bytes += written;
    }
    state.counters["songs"] = static_cast<double>(game.request.songs.size());
    state.counters["MIDI bytes/s"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

BENCHMARK(demoBatch)->ArgName("gbc")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One worker and N workers in turn within each iteration. The second argument is the loop
// limit: 2, the command line's default, gives songs of about 400 ticks (8 s of music), against
// which the one read of the 16 MiB ROM is a large serial part; 10 gives about 2,000 ticks, still
// shorter than most games' songs.
void batchScaling(benchmark::State& state) {
    BenchGame game;
    if (!game.ready()) {
        state.SkipWithError("the generated game could not be loaded");
        return;
    }
    const int jobs = static_cast<int>(state.range(0));
    game.request.song.loopLimit = static_cast<int>(state.range(1));
    using Clock = std::chrono::steady_clock;
    Clock::duration one{};
    Clock::duration many{};
    for (auto _ : state) {
        game.clearOutput();
        const auto start = Clock::now();
        const bool oneOk = game.run(1) >= 0;
        const auto end = Clock::now();
        game.clearOutput();
        const auto middle = Clock::now();
        const bool manyOk = game.run(jobs) >= 0;
        many += Clock::now() - middle;
        one += end - start;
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
    ->ArgNames({"jobs", "loops"})
    ->ArgsProduct({{2, 4, hardwareThreads()}, {2, 10}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

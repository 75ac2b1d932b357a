// CPU time of a song playing in real time: the blocking yield that sleeps until the next tick is
// due, against a busy poll that returns at once and lets the session read the clock over and
// over. Both play the same song for the same wall time, side by side in one run.
#include "cli/terminal_host.h"
#include "fixtures/gba_rom_builder.h"
#include "ui/commands/playback_commands.h"
#include "ui/model/program.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

namespace vemmo {
namespace {

using namespace testing_support;

constexpr std::uint32_t playMs = 2000;

// CPU time of the whole process, all threads together, so the difference of two readings also
// covers threads other than the caller's.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A host whose clock counts milliseconds from its own construction and which ends the play itself
// once that clock reaches playMs. `program` must be set before play() starts, since without it
// yield() never asks for a stop.
class RealTimeHost : public Host {
public:
    explicit RealTimeHost(bool blocking) : blocking_(blocking) {}

    std::uint32_t clockMs() override {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - origin_)
                                              .count());
    }
    void yield(std::optional<std::uint32_t> deadlineMs) override {
        // The stop is tested before the wait, so a sleep that runs past playMs is finished first
        // and a later yield ends the play.
        if (clockMs() >= playMs && program != nullptr) {
            program->session.manualStop = true;
            program->session.stopRequested = true;
            return;
        }
        // Deadlines count from origin_ as clockMs() does, so 500 means origin_ + 500 ms, and one
        // already past returns at once. Without a deadline, or when not blocking, the caller gets
        // control straight back.
        if (blocking_ && deadlineMs) {
            std::this_thread::sleep_until(origin_ + std::chrono::milliseconds(*deadlineMs));
        }
    }
    MessageAnswer showMessage(const MessageBox&) override { return MessageAnswer::Ok; }
    std::optional<std::string> chooseOpenFile(const FileDialog&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileDialog&) override { return {}; }
    std::optional<std::string> askText(const InputBox&) override { return {}; }
    double random() override { return 0; }
    void seedRandomFromTime() override {}

    Program* program = nullptr;

private:
    bool blocking_;
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

// Four tracks that play notes and loop forever.
std::string writeBenchRom() {
    GbaSongPlan song;
    for (int t = 0; t < 4; ++t) {
        const std::string loop = "loop" + std::to_string(t);
        // The label stands after the first four values, so the jump at the end repeats the two
        // notes without them. Track 0 plays 60 and 64, track 3 plays 63 and 67.
        song.tracks.push_back({0xBD, t, 0xBE, 100, label(loop), 0xD3, 60 + t, 100, 0x84, 0xD3,
                               64 + t, 90, 0x84, 0xB2, pointerTo(loop)});
    }
    GbaRomPlan plan;
    plan.songs.push_back(song);
    const auto path = std::filesystem::temp_directory_path() / "vemmo_realtime_bench.gba";
    writeGbaRom(plan, path);
    return path.string();
}

// Fills in the catalogue entry and the window's texts by hand, so no catalogue file is read.
// Records count from 1, so entries[1] with a count of 1 is the whole catalogue. The text &H100 and
// the entry's 0x100 name the same table and must change together.
void loadBenchGame(Program& program, const std::string& romPath) {
    program.programFolder = std::filesystem::temp_directory_path().string() + "/";
    RomCatalogEntry& entry = program.catalog.entries[1];
    entry.code = "BNCH";
    entry.engine = "sapphire";
    entry.songTable = 0x100;
    program.catalog.catalogCount = 1;
    program.currentCatalogIndex = 1;
    program.window.tFile = romPath;
    program.window.ttable = "&H100";
    program.window.tstart = "&H0";
    program.window.tLoops = "0";
}

void measurePlay(benchmark::State& state, Program& program) {
    // The CPU readings enclose the wall readings, so no CPU time of play() is missed. 0.05 s of
    // CPU over 2 s of wall time gives 2.5 percent.
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    play(program);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    state.counters["ticks"] = program.session.tick;
    state.counters["ticks_per_s"] = program.session.tick / wall;
}

void playInRealTime(benchmark::State& state, bool blocking) {
    const std::string romPath = writeBenchRom();
    for (auto _ : state) {
        // Each iteration needs a new host: the clock of a used one would already stand past playMs
        // and stop the song at its first yield.
        RealTimeHost host(blocking);
        auto program = std::make_unique<Program>();
        host.program = program.get();
        program->host = &host;
        loadBenchGame(*program, romPath);
        measurePlay(state, *program);
    }
}

// The command line's own host, stopped as Ctrl+C stops it.
void BM_CommandLineHost(benchmark::State& state) {
    const std::string romPath = writeBenchRom();
    for (auto _ : state) {
        auto program = std::make_unique<Program>();
        std::ostringstream messages;
        std::ostringstream screen;
        cli::TerminalHost host(messages, screen, *program, false, false);
        program->host = &host;
        loadBenchGame(*program, romPath);
        // Started before play(), because that call holds this thread until the song is stopped.
        std::thread interrupter([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(playMs));
            std::raise(SIGINT);
        });
        measurePlay(state, *program);
        // The join keeps the signal from arriving in a later iteration, and destroying a thread
        // that was not joined would end the process.
        interrupter.join();
    }
}

void BM_BlockingYield(benchmark::State& state) {
    playInRealTime(state, true);
}
void BM_BusyPoll(benchmark::State& state) {
    playInRealTime(state, false);
}

// Manual time reports the wall time that measurePlay hands over; one iteration limits each
// benchmark to a single play of about playMs.
BENCHMARK(BM_BlockingYield)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLineHost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyPoll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vemmo

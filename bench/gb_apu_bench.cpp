// How fast the sound chip renders a busy second: both pulse channels, the wave channel and the
// noise channel at its fastest clock, retriggered every frame as the engine's notes do. Reports
// seconds of sound rendered per second ("realtime").
#include "sound/gb_apu.h"

#include <benchmark/benchmark.h>

namespace {

void busySecond(benchmark::State& state) {
    vemmo::GbApu apu(static_cast<int>(state.range(0)));
    using namespace vemmo;
    writeGbApu(apu, NR50, 0x77);
    writeGbApu(apu, NR51, 0xFF);
    for (int i = 0; i < 16; ++i) {
        writeGbApu(apu, static_cast<std::uint8_t>(waveRam + i), static_cast<std::uint8_t>(i * 17));
    }
    std::vector<float> out;
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            writeGbApu(apu, NR12, 0xF3);
            writeGbApu(apu, NR13, static_cast<std::uint8_t>(frame * 7));
            writeGbApu(apu, NR14, 0x87);
            writeGbApu(apu, NR22, 0xA5);
            writeGbApu(apu, NR24, 0x86);
            writeGbApu(apu, NR30, 0x80);
            writeGbApu(apu, NR32, 0x20);
            writeGbApu(apu, NR34, 0x85);
            writeGbApu(apu, NR42, 0xF1);
            writeGbApu(apu, NR43, 0x00);
            writeGbApu(apu, NR44, 0x80);
            runGbApu(apu, gbCyclesPerFrame);
            out.clear();
            takeGbApuSamples(apu, out);
            benchmark::DoNotOptimize(out.data());
        }
        frames += 60;
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(frames) * gbCyclesPerFrame / gbClockHz, benchmark::Counter::kIsRate);
}
BENCHMARK(busySecond)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace

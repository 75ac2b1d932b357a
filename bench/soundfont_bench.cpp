// How fast the SoundFont of the demo cartridge is built: the voice tables read, every sample and
// generated wave made, the SF2 written into memory. Reports SoundFonts and megabytes a second.
#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_builder.h"

#include <benchmark/benchmark.h>

namespace {

void demoSoundFont(benchmark::State& state) {
    vemmo::RomImage rom;
    rom.path = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gba";
    std::string error;
    if (!vemmo::openRom(rom, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> warnings;
    const auto tables = vemmo::songVoiceTables(rom, 0x100, 0, 5, warnings);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const vemmo::GameSoundFont built = vemmo::buildGameSoundFont(rom, tables);
        if (!built.ok()) {
            state.SkipWithError(built.error.c_str());
            return;
        }
        bytes = built.bytes.size();
        benchmark::DoNotOptimize(built.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["soundfonts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(demoSoundFont)->Unit(benchmark::kMillisecond);

} // namespace

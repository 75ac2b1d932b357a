// How fast the cartridge's SoundFont is built: the voice tables read, every sample and generated
// wave made, the SF2 written into memory. The demo cartridge is small; the generated game has the
// size and shape of a real one (65 voice tables of 128 voices that share most of them, 90
// samples). Reports SoundFonts a second and what the file holds.
#include "fixtures/instrument_game.h"
#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_builder.h"

#include <benchmark/benchmark.h>

namespace {

void buildAndCount(benchmark::State& state, const vemmo::RomImage& rom,
                   const std::vector<vemmo::SongVoiceTable>& tables) {
    std::size_t bytes = 0;
    vemmo::GameSoundFont built;
    for (auto _ : state) {
        built = vemmo::buildGameSoundFont(rom, tables);
        if (!built.ok()) {
            state.SkipWithError(built.error.c_str());
            return;
        }
        bytes = 0;
        for (const vemmo::GameSoundFontFile& file : built.files) {
            bytes += file.bytes.size();
        }
        benchmark::DoNotOptimize(built.files.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["soundfonts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["banks"] = built.bankCount;
    state.counters["files"] = static_cast<double>(built.files.size());
    state.counters["presets"] = built.presetCount;
    state.counters["instruments"] = built.instrumentCount;
    state.counters["samples"] = built.sampleCount;
    int generators = 0;
    for (const vemmo::GameSoundFontFile& file : built.files) {
        generators += file.counts.instrumentGenerators;
    }
    state.counters["generators"] = generators;
}

void demoSoundFont(benchmark::State& state) {
    vemmo::RomImage rom;
    rom.path = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gba";
    std::string error;
    if (!vemmo::openRom(rom, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> warnings;
    buildAndCount(state, rom, vemmo::songVoiceTables(rom, 0x100, 0, 5, warnings));
}
BENCHMARK(demoSoundFont)->Unit(benchmark::kMillisecond);

void generatedGameSoundFont(benchmark::State& state) {
    const vemmo::testing_support::InstrumentGamePlan plan;
    const auto game = vemmo::testing_support::buildInstrumentGame(plan);
    vemmo::RomImage rom;
    vemmo::openRomBytes(rom, game.rom.bytes);
    std::vector<std::string> warnings;
    buildAndCount(state, rom,
                  vemmo::songVoiceTables(rom, game.songTableOffset, 0, plan.songs - 1, warnings));
}
BENCHMARK(generatedGameSoundFont)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// How fast the cartridge's SoundFont is built: the voice tables read, every sample and generated
// wave made, the SF2 written into memory. The demo cartridge is small; the generated game has the
// size and shape of a real one (65 voice tables of 128 voices that share most of them, 90
// samples), and so has the large generated cartridge. Reports SoundFonts a second and what the
// file holds; and what a song of the large cartridge costs before its first note with the game's
// instruments: its bank found, its own table's SoundFont built and written, FluidSynth loading it
// (the window's Play and `play`/`render --instruments game` do these three).
#include "fixtures/instrument_game.h"
#include "fixtures/large_games.h"
#include "instruments/song_voice_tables.h"
#include "instruments/soundfont_builder.h"
#include "ui/commands/game_instruments.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fluidsynth.h>
#include <unistd.h>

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

void largeGameWholeSoundFont(benchmark::State& state) {
    const auto game = vemmo::testing_support::buildLargeGbaGame();
    vemmo::RomImage rom;
    vemmo::openRomBytes(rom, game.rom.bytes);
    std::vector<std::string> warnings;
    buildAndCount(state, rom,
                  vemmo::songVoiceTables(rom, vemmo::testing_support::largeGbaSongTableOffset, 0,
                                         vemmo::testing_support::largeGbaEntryCount - 1, warnings));
}
BENCHMARK(largeGameWholeSoundFont)->Unit(benchmark::kMillisecond);

// FluidSynth loads the file at `path`; false when it refuses it.
bool loadInFluidSynth(const std::string& path) {
    // Its notes on the programs of channels that no preset of bank 0 serves are no news here.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    const bool loaded = fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED;
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return loaded;
}

void largeGameSongStart(benchmark::State& state) {
    const auto game = vemmo::testing_support::buildLargeGbaGame();
    vemmo::RomImage rom;
    vemmo::openRomBytes(rom, game.rom.bytes);
    const std::string path = "/tmp/vemmo-bench-song-" + std::to_string(::getpid()) + ".sf2";
    for (auto _ : state) {
        std::string problem;
        const auto banks =
            vemmo::gameInstrumentBanks(rom, vemmo::testing_support::largeGbaSongTableOffset, 0,
                                       vemmo::testing_support::largeGbaEntryCount - 1,
                                       vemmo::testing_support::largeGbaMusicLast, problem);
        if (!banks) {
            state.SkipWithError(problem.c_str());
            return;
        }
        vemmo::SoundFontOptions options;
        options.firstBank = banks->bank;
        const vemmo::GameSoundFont built = vemmo::buildGameSoundFont(
            rom, {banks->tables[static_cast<std::size_t>(banks->bank)]}, options);
        if (!vemmo::writeGameSoundFont(path, built, problem) || !loadInFluidSynth(path)) {
            state.SkipWithError(("the song's SoundFont does not load: " + problem).c_str());
            break;
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(largeGameSongStart)->Unit(benchmark::kMillisecond);

// For comparison: FluidSynth loading the whole game's SoundFont, as the window once did.
void largeGameWholeSoundFontLoad(benchmark::State& state) {
    const auto game = vemmo::testing_support::buildLargeGbaGame();
    vemmo::RomImage rom;
    vemmo::openRomBytes(rom, game.rom.bytes);
    std::vector<std::string> warnings;
    const vemmo::GameSoundFont built = vemmo::buildGameSoundFont(
        rom, vemmo::songVoiceTables(rom, vemmo::testing_support::largeGbaSongTableOffset, 0,
                                    vemmo::testing_support::largeGbaEntryCount - 1, warnings));
    const std::string path = "/tmp/vemmo-bench-game-" + std::to_string(::getpid()) + ".sf2";
    std::string problem;
    if (!vemmo::writeGameSoundFont(path, built, problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (!loadInFluidSynth(path)) {
            state.SkipWithError("FluidSynth refuses the whole game's SoundFont");
            break;
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(largeGameWholeSoundFontLoad)->Unit(benchmark::kMillisecond);

} // namespace

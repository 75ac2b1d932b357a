// How long the tests' large generated games take to build, each with its bytes per second: the
// tests build them many times, so each must stay well under a second.
#include "fixtures/large_games.h"

#include <benchmark/benchmark.h>

namespace {

void largeGbaGame(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto game = vemmo::testing_support::buildLargeGbaGame();
        bytes = game.rom.bytes.size();
        benchmark::DoNotOptimize(game.rom.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(largeGbaGame)->Unit(benchmark::kMillisecond);

void largeGbGame(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto game = vemmo::testing_support::buildLargeGbGame();
        bytes = game.bytes.size();
        benchmark::DoNotOptimize(game.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(largeGbGame)->Unit(benchmark::kMillisecond);

} // namespace

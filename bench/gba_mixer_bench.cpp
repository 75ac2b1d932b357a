// How fast the console's sound of a GBA song renders: a dense song of the large generated game
// (its most tracks, sampled, split, drum and legacy voices) for three minutes at the mixer's rate,
// and the mixer's inner loop alone with every channel busy. Reports seconds of sound rendered per
// second ("realtime").
#include "fixtures/large_games.h"
#include "gba/gba_sound_player.h"
#include "sound/gba_mixer.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace vemmo;
using namespace vemmo::testing_support;

int densestMusicSong() {
    int best = largeGbaMusicFirst;
    for (int song = largeGbaMusicFirst; song <= largeGbaMusicLast; ++song) {
        if (largeGbaTrackCount(song) > largeGbaTrackCount(best)) {
            best = song;
        }
    }
    return best;
}

void denseSongThreeMinutes(benchmark::State& state) {
    static const LargeGbaGame game = buildLargeGbaGame();
    RomImage rom;
    openRomBytes(rom, game.rom.bytes);
    const int song = densestMusicSong();
    double seconds = 0;
    for (auto _ : state) {
        const GbaSoundRender render = renderGbaSong(rom, largeGbaSongTableOffset, song, 0, {}, 180);
        benchmark::DoNotOptimize(render.samples.data());
        seconds += static_cast<double>(render.frames) / gbaFrameRate;
    }
    state.counters["tracks"] = largeGbaTrackCount(song);
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(denseSongThreeMinutes)->Unit(benchmark::kMillisecond);

// Twelve channels of interpolated, looping samples at different pitches, with the reverb on.
void mixerInnerLoop(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(16 + 4097);
    bytes[3] = 0x40;
    bytes[12] = 0x00;
    bytes[13] = 0x10; // size 4096, loop from 0
    for (std::size_t i = 16; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    }
    GbaMixerSettings settings;
    settings.maxChannels = 12;
    GbaMixer mixer;
    resetGbaMixer(mixer, settings);
    mixer.reverb = 50;
    GbaSample sample;
    readGbaSample(bytes, 0, sample);
    for (std::size_t c = 0; c < mixer.channels.size(); ++c) {
        GbaMixerChannel& channel = mixer.channels[c];
        channel.active = true;
        channel.start = true;
        channel.sample = sample;
        channel.attack = 255;
        channel.sustain = 255;
        channel.right = 200;
        channel.left = 180;
        channel.frequency = static_cast<std::uint32_t>(8000 + 1500 * c);
    }
    std::vector<std::int16_t> out;
    std::int64_t frames = 0;
    for (auto _ : state) {
        out.clear();
        mixGbaFrame(mixer, out);
        benchmark::DoNotOptimize(out.data());
        ++frames;
    }
    state.counters["channel samples/s"] = benchmark::Counter(
        static_cast<double>(frames * 12 * mixer.mode.samplesPerFrame), benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / gbaFrameRate, benchmark::Counter::kIsRate);
}
BENCHMARK(mixerInnerLoop);

} // namespace

// Export throughput of the GBA engine: a generated 15-track song with dense notes, controllers,
// a subroutine and a loop, exported to a file. Reports session ticks and track-steps per second.
#include "fixtures/fake_host.h"
#include "fixtures/gba_rom_builder.h"
#include "program.h"
#include "ui/commands/song_export.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

using namespace vemmo;
using namespace vemmo::testing_support;

constexpr int trackCount = 15;
constexpr int loopLimit = 20;

// One pass lasts 192 ticks: 24 chords of one to three notes, 8 ticks apart, with a controller
// change between them and a subroutine call in the middle.
TrackBytes generatedTrack(int track) {
    const std::string loop = "loop" + std::to_string(track);
    const std::string sub = "sub" + std::to_string(track);
    TrackBytes bytes{0xBD, track % 4, 0xBE, 100, 0xBF, 64, 0xC1, 2, 0xCD, 2, label(loop)};
    for (int step = 0; step < 24; ++step) {
        const int key = 36 + (track * 5 + step * 7) % 48;
        switch (step % 4) {
        case 0:
            bytes.insert(bytes.end(), {0xBE, 80 + step, 0xD3, key, 90, 0, key + 4, 80, 0x84});
            break;
        case 1:
            bytes.insert(bytes.end(), {0xBF, 40 + step, 0xC0, 64 + step, 0xD5, key, 0x84});
            break;
        case 2:
            bytes.insert(bytes.end(), {0xC4, step % 5, 0xD1, key, 70, 3, key + 3, key + 7, 0x84});
            break;
        default:
            bytes.insert(bytes.end(), {0xB3, pointerTo(sub), 0x84});
            break;
        }
    }
    bytes.insert(bytes.end(), {0xB2, pointerTo(loop), label(sub), 0xBC, 0x02, 0xD2, 48 + track, 100,
                               0xBC, 0x00, 0xB4});
    return bytes;
}

struct BenchSong {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vemmo_gba_bench";
    ExportRequest request;

    BenchSong() {
        std::filesystem::create_directories(folder);
        GbaRomSpec spec;
        GbaSongSpec song;
        for (int t = 0; t < trackCount; ++t) {
            song.tracks.push_back(generatedTrack(t));
        }
        song.voiceTypes = {{1, 0x80}, {2, 0x01}, {3, 0x03}};
        spec.songs.push_back(song);
        writeGbaRom(spec, folder / "bench.gba");
        request.romPath = (folder / "bench.gba").string();
        request.songTableOffset = spec.songTableOffset;
        request.loopLimit = loopLimit;
        request.outputPath = (folder / "bench.mid").string();
        request.trackName = "Bench - Song";
    }
};

void exportGeneratedSong(benchmark::State& state) {
    BenchSong song;
    FakeHost host;
    auto program = std::make_unique<Program>();
    program->host = &host;
    program->programFolder = song.folder.string() + "/";
    std::int64_t ticks = 0;
    std::uintmax_t fileBytes = 0;
    for (auto _ : state) {
        host.messages.clear();
        if (!exportSongFile(*program, song.request).ok) {
            state.SkipWithError("the export failed");
            return;
        }
        ticks += program->session.tick;
        fileBytes = std::filesystem::file_size(song.request.outputPath);
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["track-steps/s"] =
        benchmark::Counter(static_cast<double>(ticks * trackCount), benchmark::Counter::kIsRate);
    state.counters["ticks/export"] =
        static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["file bytes"] = static_cast<double>(fileBytes);
}

BENCHMARK(exportGeneratedSong)->Unit(benchmark::kMillisecond);

} // namespace

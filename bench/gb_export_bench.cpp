// How fast the GB engine exports: a generated four-channel song, looped, written to a MIDI file
// without pacing. Reports session ticks and channel steps per second.
#include "engines/engine_table.h"
#include "fixtures/fake_host.h"
#include "fixtures/gb_rom_builder.h"
#include "session/session_loop.h"
#include "ui/model/program.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

namespace {

using vemmo::testing_support::GbBytes;
using vemmo::testing_support::GbRomPlan;
using vemmo::testing_support::GbSongPlan;

// A channel of `notes` notes of lengths 1-4 units and shifting pitches, with an envelope change
// every fourth note, looped for ever back to its first note.
GbBytes generatedChannel(int slot, int notes) {
    // The loop at the end jumps to an absolute address, so the channel's bytes must lie at this
    // one: 0x4100 for slot 0, 0x4400 for slot 3. The slots are 0x100 bytes apart; 48 notes need 4
    // + 48 + 24 + 4 = 80.
    const std::uint16_t start = static_cast<std::uint16_t>(0x4100 + 0x100 * slot);
    GbBytes bytes = slot == 3 ? GbBytes{0xD8, 0x03, 0xE3, 0x01} : GbBytes{0xD8, 0x03, 0xA2, 0xD4};
    // Both openings are four bytes long and stay outside the loop, so slot 0 loops to 0x4104.
    const auto loopStart = static_cast<std::uint16_t>(start + bytes.size());
    for (int i = 0; i < notes; ++i) {
        if (i % 4 == 3) {
            // i % 8 is 3 or 7 here, so the second byte alternates between 0x81 and 0xC1.
            bytes.insert(bytes.end(), {0xDC, static_cast<std::uint8_t>(0x51 + 0x10 * (i % 8))});
        }
        // The pitch stays within 1 to 12 and fills the high nibble, so a note byte is at most
        // 0xC3, below the command bytes used here. Slot 0 begins with 0x10, then 0x61 (pitch 6,
        // length 1).
        const int pitch = 1 + (i * 5 + slot) % 12;
        const int length = (i + slot) % 4;
        bytes.push_back(static_cast<std::uint8_t>(pitch << 4 | length));
    }
    // The address goes low byte first: 0x4104 is written as 04 41.
    bytes.insert(bytes.end(), {0xFD, 0x00, static_cast<std::uint8_t>(loopStart & 0xFF),
                               static_cast<std::uint8_t>(loopStart >> 8)});
    return bytes;
}

void gbExport(benchmark::State& state) {
    // The process id keeps two runs at the same time out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vemmo_gb_export_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    GbSongPlan song;
    for (int slot = 0; slot < 4; ++slot) {
        song.channels.push_back({generatedChannel(slot, 48)});
    }
    GbRomPlan plan;
    plan.songs = {song};
    const std::string romPath = writeGbRom(plan, folder / "bench.gbc").string();
    const std::string midiPath = (folder / "bench.mid").string();

    vemmo::Program program;
    vemmo::testing_support::FakeHost host;
    program.host = &host;
    program.programFolder = folder.string() + "/";
    program.request.songTableOffset = 0x100;
    program.request.songNumber = 0;
    program.request.mode = vemmo::SessionMode::Export;
    program.request.statusFolder = program.programFolder;
    vemmo::Engine& engine = program.engines.engine(*vemmo::engineByKeyword("pkmngbc"));
    std::int64_t ticks = 0;
    for (auto _ : state) {
        program.request.romPath = romPath;
        program.request.loopLimit = static_cast<int>(state.range(0));
        // runSession is called directly, so this loop opens the file and track itself. One program
        // serves all iterations, hence the counters set back to 0 for each file.
        program.smfWriter.beginFile(midiPath, 0, 48, 1);
        program.smfWriter.beginTrack("");
        program.smfWriter.eventTick = 0;
        program.smfWriter.lastEventTick = 0;
        program.smfWriter.trackLength = 0;
        vemmo::runSession(program, engine);
        // Messages would otherwise pile up in the host over the iterations.
        host.messages.clear();
        ticks += program.session.tick;
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["track-steps/s"] =
        benchmark::Counter(static_cast<double>(4 * ticks), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}

BENCHMARK(gbExport)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

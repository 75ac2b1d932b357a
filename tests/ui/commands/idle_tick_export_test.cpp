// A headless export passes over the ticks in which every track only counts down; an export with
// the display shown steps each of them. Both must write the same bytes and end on the same tick.
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_session_rig.h"
#include "fixtures/generated_songs.h"
#include "ui/commands/song_export.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::label;
using testing_support::oneSong;
using testing_support::pointerTo;
using Bytes = std::vector<std::uint8_t>;

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct ExportOutcome {
    Bytes file;
    std::int32_t tick = 0;
    std::int32_t beat = 0;
    int loopCount = 0;
    std::vector<std::string> messages;
};

// Exports the requested song of the image `rom` with the display shown or not, each export
// with a fresh program (and a fresh folder).
ExportOutcome exportWith(bool displayShown, const Bytes& rom, ExportRequest request,
                         std::int32_t tickLimit = 2000000) {
    GbaRig rig;
    const std::filesystem::path romPath = rig.folder / "image.rom";
    std::ofstream(romPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    rig.program->displayShown = displayShown;
    rig.program->exportTickLimit = tickLimit;
    request.romPath = romPath.string();
    request.songTableOffset = 0x100;
    request.outputPath = (rig.folder / "song.mid").string();
    const ExportResult result = exportSongFile(*rig.program, request);
    EXPECT_TRUE(result.ok) << result.message;
    ExportOutcome outcome;
    outcome.file = fileBytes(request.outputPath);
    outcome.tick = rig.program->session.tick;
    outcome.beat = rig.program->session.beat;
    outcome.loopCount = rig.program->session.loopCount;
    for (const auto& message : rig.host.messages) {
        outcome.messages.push_back(message.text);
    }
    return outcome;
}

void expectSameExport(const Bytes& rom, const ExportRequest& request,
                      std::int32_t tickLimit = 2000000) {
    const ExportOutcome shown = exportWith(true, rom, request, tickLimit);
    const ExportOutcome headless = exportWith(false, rom, request, tickLimit);
    EXPECT_EQ(headless.file, shown.file);
    EXPECT_EQ(headless.tick, shown.tick);
    EXPECT_EQ(headless.beat, shown.beat);
    EXPECT_EQ(headless.loopCount, shown.loopCount);
    EXPECT_EQ(headless.messages, shown.messages);
    EXPECT_GT(shown.file.size(), 40u) << "the song wrote its notes";
}

TEST(IdleTickExport, GeneratedSongsAreTheSameWithAndWithoutTheDisplay) {
    const std::filesystem::path folder = testing_support::testTempDir();
    const std::filesystem::path romPath = folder / "songs.gba";
    testing_support::GbaRomPlan plan;
    for (int seed = 0; seed < 6; ++seed) {
        plan.songs.push_back(testing_support::generatedSong(seed, 1 + seed * 3));
    }
    testing_support::writeGbaRom(plan, romPath);
    const Bytes rom = fileBytes(romPath.string());
    struct Case {
        int loops;
        LoopMarkerStyle markers;
        int format;
    };
    const Case cases[] = {{1, LoopMarkerStyle::LoopStart, 0},
                          {2, LoopMarkerStyle::Controller111, 1},
                          {3, LoopMarkerStyle::None, 0}};
    for (int song = 0; song < static_cast<int>(plan.songs.size()); ++song) {
        for (const Case& c : cases) {
            SCOPED_TRACE("song " + std::to_string(song) + ", loops " + std::to_string(c.loops));
            ExportRequest request;
            request.songNumber = song;
            request.loopLimit = c.loops;
            request.loopMarkers = c.markers;
            request.fileFormat = c.format;
            expectSameExport(rom, request);
        }
    }
}

TEST(IdleTickExport, LongWaitsTiesAndTheTickCapEndOnTheSameTick) {
    GbaRig rig;
    // Track 1: a note, the longest wait, a tied note over two waits, a jump back; it never
    // counts a loop, so the tick cap ends the export. Track 2 loops on shorter waits.
    rig.load(oneSong({{label("top"), 0xD0, 0x3C, 0x64, 0xB0, 0xCF, 0x40, 0x50, 0xB0, 0xB0, 0xCE,
                       0x40, 0x81, 0xB3, pointerTo("top")},
                      {label("b"), 0xD8, 0x30, 0x40, 0x9C, 0xB2, pointerTo("b")}}));
    const Bytes rom = fileBytes(rig.romPath.string());
    for (const std::int32_t limit : {499, 500, 577}) {
        SCOPED_TRACE("tick limit " + std::to_string(limit));
        ExportRequest request;
        request.loopLimit = 255;
        expectSameExport(rom, request, limit);
        EXPECT_EQ(exportWith(false, rom, request, limit).tick, limit);
    }
}

TEST(IdleTickExport, GameBoyColorChannelsThatEndEarlyAreTheSame) {
    const std::filesystem::path folder = testing_support::testTempDir();
    testing_support::GbSongPlan song;
    // Long notes with a fading envelope on one channel; a short one that ends on the other.
    song.channels = {{{0xD8, 0x0C, 0xF3, 0xD4, 0x1F, 0x3F, 0x5F, 0x11, 0xFF}},
                     {{0xD8, 0x02, 0xF0, 0xD4, 0x13, 0xFF}}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    const Bytes rom = fileBytes(testing_support::writeGbRom(plan, folder / "song.gbc").string());
    ExportRequest request;
    request.loopLimit = 1;
    request.engine = "pkmngbc";
    expectSameExport(rom, request);
    EXPECT_GT(exportWith(false, rom, request).tick, 100) << "the long notes were played";
}

} // namespace
} // namespace vemmo

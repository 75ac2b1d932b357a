// Songs that never end by themselves, the smallest of the kind the export fuzz targets had to
// stop themselves: before exports got their tick limit each ran until it was killed (the Game Boy
// one writing 3 MB of file a second). Now each stops at the limit with its message and a file
// that midicsv reads.
#include "fixtures/cli_runner.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_session_rig.h"
#include "ui/commands/song_export.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::label;
using testing_support::pointerTo;

void expectStoppedAtTheLimit(testing_support::GbaRig& rig, const ExportRequest& request) {
    const ExportResult result = exportSongFile(*rig.program, request);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(rig.program->session.tick, 2000000);
    ASSERT_GE(rig.host.messages.size(), 2u);
    EXPECT_EQ(rig.host.messages[rig.host.messages.size() - 2].text,
              "The song did not end within 2000000 ticks; the export stopped there.");
    EXPECT_EQ(rig.host.messages.back().text, "MIDI File Successfully Written");
    const auto csv = testing_support::runProgram("midicsv", {request.outputPath}, rig.folder);
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_NE(csv.out.find("1, 2000000, End_track\n0, 0, End_of_file\n"), std::string::npos)
        << "the file ends at the limit";
}

TEST(RunawayExport, AGbaTrackThatCallsItselfStopsAtTheTickLimit) {
    testing_support::GbaRig rig;
    // The first track waits 96 ticks and calls its own start: it never ends and never jumps, so
    // the loop limit is never reached.
    rig.load(testing_support::oneSong({{label("top"), 0xB0, 0xB3, pointerTo("top")}}));
    ExportRequest request;
    request.romPath = rig.romPath.string();
    request.songTableOffset = 0x100;
    request.loopLimit = 1;
    request.outputPath = (rig.folder / "runaway.mid").string();
    expectStoppedAtTheLimit(rig, request);
}

TEST(RunawayExport, TwoGbLoopsSharingTheLoopCounterStopAtTheTickLimit) {
    testing_support::GbaRig rig;
    testing_support::GbSongPlan song;
    // Speed 12, a note, then two loop commands back to the note: the second re-arms the one loop
    // counter that the first has just run down, so the channel loops forever without a jump.
    song.channels = {
        {{0xD8, 0x0C, 0x81, 0x11, 0xFD, 0x02, 0x03, 0x41, 0xFD, 0x03, 0x03, 0x41}, 0x4100}};
    testing_support::GbRomPlan plan;
    plan.songs = {song};
    ExportRequest request;
    request.romPath = testing_support::writeGbRom(plan, rig.folder / "runaway.gbc").string();
    request.songTableOffset = 0x100;
    request.loopLimit = 1;
    request.engine = "pkmngbc";
    request.outputPath = (rig.folder / "runaway.mid").string();
    expectStoppedAtTheLimit(rig, request);
}

} // namespace
} // namespace vemmo

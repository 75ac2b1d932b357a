#include "fixtures/gba_session_rig.h"
#include "session/session_loop.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::label;
using testing_support::MidiBytes;
using testing_support::MidiList;
using testing_support::oneSong;
using testing_support::pointerTo;
using testing_support::runGbaSession;
using testing_support::TrackBytes;

// A track that waits forever in steps of 96 ticks.
TrackBytes endlessWaits() {
    return {label("forever"), 0xB0, 0xB2, pointerTo("forever")};
}

int countOf(const MidiList& list, const MidiBytes& message) {
    return static_cast<int>(std::count(list.begin(), list.end(), message));
}

TEST(TickLoop, ClockFrameAndBeatAtTheirTicks) {
    GbaRig rig;
    rig.load(oneSong({{0xB0, 0xB0, 0xB1}}));
    rig.program->request.loopLimit = 0;
    // Stop in the yield of tick 48.
    rig.host.onYield = [&] {
        if (rig.program->session.tick == 48) {
            rig.program->session.stopRequested = true;
        }
    };
    runGbaSession(*rig.program);
    const SongDisplay& display = rig.program->display.song;
    EXPECT_EQ(display.frame, "48");
    EXPECT_EQ(display.beat, "2");
    EXPECT_EQ(rig.program->session.tick, 49) << "the tick of the stop still ran";
    const MidiList sent = rig.takeMessages();
    // 9 resets on channel 0 and 7 on the drum channel come first.
    ASSERT_GT(sent.size(), 17u);
    EXPECT_EQ(sent[16], (MidiBytes{0xFA, 0, 0}));
    EXPECT_EQ(countOf(sent, {0xF8, 0, 0}), 25) << "one clock every 2 ticks";
    EXPECT_EQ(countOf(sent, {0xFC, 0, 0}), 1);
}

TEST(TickLoop, TheFirstTracksJumpsReachTheLoopLimit) {
    GbaRig rig;
    rig.load(oneSong({{label("top"), 0x98, 0xB2, pointerTo("top")}, endlessWaits()}));
    rig.program->request.loopLimit = 2;
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 97) << "ended after the tick of the second jump";
    EXPECT_EQ(rig.program->display.song.loop, "2");
}

TEST(TickLoop, JumpsOfOtherTracksDoNotCount) {
    GbaRig rig;
    rig.load(oneSong({{0xB0, 0xB1}, {label("top"), 0x81, 0xB2, pointerTo("top")}}));
    rig.program->request.loopLimit = 1;
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 193) << "only the end command ended the song";
    EXPECT_EQ(rig.program->display.song.loop, "0");
}

TEST(TickLoop, WithoutLoopLimitOnlyTheEndCommandEndsTheSong) {
    GbaRig rig;
    rig.load(oneSong({{label("top"), 0x81, 0xB2, pointerTo("top")}, {0xB0, 0xB0, 0xB1}}));
    rig.program->request.loopLimit = 0;
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 385);
    EXPECT_EQ(rig.program->display.song.loop, std::to_string((385 / 2) % 256));
}

TEST(TickLoop, EveryTrackRunsItsTickAndShowsItsPosition) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}, {0xBE, 0x22, 0x81}}));
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 1);
    EXPECT_EQ(countOf(rig.takeMessages(), {0xB1, 7, 0x22}), 1)
        << "the second track ran after the first ended the song";
    EXPECT_EQ(rig.row(0).text(TrackCell::Loc), hexText(rig.rom.songs[0].trackOffsets[0]));
    EXPECT_EQ(rig.row(1).text(TrackCell::Loc), hexText(rig.rom.songs[0].trackOffsets[1]));
    EXPECT_EQ(rig.program->display.song.spd, "70");
}

TEST(TickLoop, AStopWhileATickWaitsStillRunsThatTick) {
    GbaRig rig;
    rig.load(oneSong({{0xBE, 0x01, 0x81, 0xBE, 0x02, 0x81, 0xBE, 0x03, 0x81, 0xB1}}));
    rig.host.onYield = [&] {
        if (rig.program->session.tick == 2) {
            rig.program->session.stopRequested = true;
        }
    };
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 3);
    const MidiList sent = rig.takeMessages();
    EXPECT_EQ(countOf(sent, {0xB0, 7, 2}), 1);
    EXPECT_EQ(countOf(sent, {0xB0, 7, 3}), 0);
}

// A host whose clock moves one millisecond per yield and never jumps to the deadline.
struct SteppingHost : testing_support::FakeHost {
    void yield(std::optional<std::uint32_t>) override {
        ++yieldCount;
        ++now;
        if (onYield) {
            onYield();
        }
    }
};

TEST(Pacing, ATickLastsUntilTheFirstReadingAtLeastOneIntervalAfterItsStart) {
    const std::pair<int, int> cases[] = {{70, 9},  {60, 10}, {191, 3}, {144, 4},
                                         {255, 3}, {1, 573}, {0, 573}};
    for (const auto& [tempo, milliseconds] : cases) {
        SCOPED_TRACE(testing::Message() << "tempo " << tempo);
        GbaRig rig;
        SteppingHost host;
        rig.program->host = &host;
        // The tempo command runs in tick 0; ticks 1 to 4 are paced by it.
        rig.load(oneSong({{0xBB, tempo, 0x81, 0x81, 0xB1}}));
        runGbaSession(*rig.program);
        EXPECT_EQ(rig.program->session.tick, 5);
        EXPECT_EQ(host.yieldCount, 9 + 4 * milliseconds);
    }
}

TEST(Pacing, AStopRequestEndsTheWaitAtOnce) {
    GbaRig rig;
    SteppingHost host;
    rig.program->host = &host;
    rig.load(oneSong({endlessWaits()}));
    host.onYield = [&] { rig.program->session.stopRequested = true; };
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 1);
    EXPECT_EQ(host.yieldCount, 1);
}

TEST(Pacing, TempoChangesTakeEffectAtTheNextClockReading) {
    GbaRig rig;
    SteppingHost host;
    rig.program->host = &host;
    rig.load(oneSong({{0x81, 0xB1}}));
    host.onYield = [&] {
        if (host.yieldCount == 3) {
            rig.program->session.tempo = 191;
        }
    };
    runGbaSession(*rig.program);
    EXPECT_EQ(host.yieldCount, 3 + 3 + 3) << "ticks 0 and 1 at tempo 191, tick 2 as well";
}

TEST(Pacing, TimeTextsCountMinutesAndSeconds) {
    EXPECT_EQ(elapsedTimeText(0), "0:00");
    EXPECT_EQ(elapsedTimeText(9999), "0:09");
    EXPECT_EQ(elapsedTimeText(65000), "1:05");
    EXPECT_EQ(elapsedTimeText(4530000), "75:30");
    EXPECT_EQ(tickIntervalMs(70), 191.0 / (70 / 3.0));
}

TEST(Pacing, TheTimeIsShownWhilePlaying) {
    GbaRig rig;
    rig.load(oneSong({{label("top"), 0xB0, 0xB2, pointerTo("top")}}));
    rig.program->request.loopLimit = 5;
    runGbaSession(*rig.program);
    // The fifth jump comes in tick 960, which starts 960 x 9 ms = 8.64 s after the first.
    EXPECT_EQ(rig.program->session.tick, 961);
    EXPECT_EQ(rig.program->display.song.time, "0:08");
}

TEST(Pacing, AnExportYieldsOnceATickWithoutWaitingOrShowingTheTime) {
    GbaRig rig;
    rig.load(oneSong({{0x98, 0x98, 0xB1}}));
    rig.program->display.song.time = "1:23";
    rig.program->request.mode = SessionMode::Export;
    const std::uint32_t before = rig.host.now;
    runGbaSession(*rig.program);
    EXPECT_EQ(rig.host.yieldCount, 97);
    EXPECT_EQ(rig.host.now, before);
    EXPECT_EQ(rig.program->display.song.time, "1:23");
    EXPECT_FALSE(rig.program->midiOut.exporting);
}

} // namespace
} // namespace vemmo

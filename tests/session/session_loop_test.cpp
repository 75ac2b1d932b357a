#include "fixtures/gba_session_rig.h"
#include "gb/gb_tempo.h"
#include "session/session_loop.h"

#include <cmath>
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

constexpr double frameMs = 1000.0 / 59.7275;

// A player that plays in real time on a fake clock, its frame clock started.
struct PacedPlayer {
    testing_support::FakeHost host;
    Player player;
    PacedPlayer() {
        player.host = &host;
        player.displayShown = false;
        player.session.startTimeMs = host.now;
        startFramePacing(player.session.pacing, host.now);
    }
    // Milliseconds that `ticks` paced ticks take.
    std::uint32_t pace(int ticks) {
        const std::uint32_t start = host.now;
        for (int i = 0; i < ticks; ++i) {
            paceTick(player);
        }
        return host.now - start;
    }
};

TEST(Pacing, ThousandGbaTicksTakeTheCartridgesTime) {
    // The cartridge gathers the tempo in beats per minute (twice the tempo value) once a frame
    // and plays one of its ticks, two of the session's, for every 150 gathered: 1000 ticks are
    // due in the first frame that has gathered 75,000.
    for (const int tempo : {1, 35, 60, 70, 75, 100, 150, 191, 255}) {
        SCOPED_TRACE(testing::Message() << "tempo " << tempo);
        PacedPlayer paced;
        paced.player.session.tempo = static_cast<std::int16_t>(tempo);
        const double cartridgeMs = std::ceil(75000.0 / (2 * tempo)) * frameMs;
        const double elapsed = paced.pace(1000);
        EXPECT_NEAR(elapsed, cartridgeMs, cartridgeMs * 0.001);
        // The nominal tempo of the exported file, 60 / (2 x tempo) s a quarter note of 48 ticks,
        // is 0.45 % faster (seen where the ticks end on a whole frame).
        const double fileMs = 1000.0 * 60000.0 / (2 * tempo) / 48;
        if (75000 % (2 * tempo) == 0) {
            EXPECT_NEAR(elapsed / fileMs, 1.0045, 0.001);
        }
    }
}

TEST(Pacing, ThousandGbTicksTakeTheirTempoValueInFrames) {
    // One tick every T / 256 frames; the session's tempo only rounds T's pacing value.
    for (const std::int32_t tempoValue : {100, 144, 256, 300, 1000, 5000}) {
        SCOPED_TRACE(testing::Message() << "T " << tempoValue);
        PacedPlayer paced;
        setGbSessionTempo(paced.player.session, tempoValue);
        const double cartridgeMs = std::ceil(1000.0 * tempoValue / 256) * frameMs;
        EXPECT_NEAR(paced.pace(1000), cartridgeMs, cartridgeMs * 0.001);
    }
}

TEST(Pacing, TheSpeedCommandsScaleTheCartridgesSpeed) {
    PacedPlayer gba;
    gba.player.session.tempo = 75;
    const double normal = gba.pace(1000);
    gba.player.session.tempo = 150;
    EXPECT_NEAR(gba.pace(1000), normal / 2, frameMs);

    PacedPlayer gb;
    setGbSessionTempo(gb.player.session, 256);
    const double gbNormal = gb.pace(1000);
    gb.player.session.tempo = static_cast<std::int16_t>(gb.player.session.tempo * 2);
    EXPECT_NEAR(gb.pace(1000), gbNormal / 2, frameMs);
}

TEST(Pacing, ALateTickIsNotMadeUpForByHurrying) {
    PacedPlayer paced;
    paced.player.session.tempo = 75;
    paced.pace(10);
    // A message box held the session for a second.
    paced.host.now += 1000;
    paced.pace(1);
    const double tick = 75.0 / 150 * frameMs;
    EXPECT_NEAR(paced.pace(100), 100 * tick, frameMs);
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
    // Tick 0 waits for its frame (17 readings); at tempo 191 a frame gathers 382, enough for
    // ticks 1 and 2 as well, which then wait for nothing but their one yield. At tempo 70 tick 1
    // would have waited for the next frame.
    EXPECT_EQ(host.yieldCount, 17 + 1 + 1);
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

// A whole GB session on the shared loop: pacing by the song's tempo value, the song's end, the
// clean-up and an export's file.
#include "gb_engine_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace vemmo {
namespace {

using testing_support::GbBytes;
using testing_support::GbRomPlan;
using testing_support::GbSongPlan;
using testing_support::MidiTexts;
using testing_support::runGbSession;
using testing_support::runWindowGbSession;

class GbSessionTest : public testing_support::GbEngineTest {
protected:
    void useSong(std::vector<GbBytes> streams) {
        GbSongPlan song;
        for (GbBytes& stream : streams) {
            song.channels.push_back({std::move(stream)});
        }
        GbRomPlan plan;
        plan.songs = {song};
        useRom(plan);
    }
    MidiTexts notesSent() const {
        MidiTexts notes;
        for (std::uint32_t message : device->messages) {
            const std::string text = testing_support::midiText(message);
            if (text[0] == '8' || text[0] == '9') {
                notes.push_back(text);
            }
        }
        return notes;
    }
};

TEST_F(GbSessionTest, LoopLimitEndsTheSongInTheTickOfTheFirstChannelsJump) {
    // Channel 0 jumps back every 4 ticks, at ticks 4 and 8; channel 1 would loop for ever.
    useSong({{0xD8, 0x01, 0xF0, 0xD4, 0x13, 0xFC, 0x04, 0x41},
             {0xD8, 0x01, 0xF0, 0xD4, 0x31, 0xFC, 0x04, 0x42}});
    program.request.loopLimit = 2;
    EXPECT_EQ(runGbSession(program), std::nullopt);
    EXPECT_EQ(program.session.tick, 9);
    EXPECT_EQ(program.display.song.loop, "2");
    EXPECT_EQ(program.display.song.spd, "34");
    EXPECT_EQ(program.display.song.title, "Stopped");
    EXPECT_FALSE(program.session.playing);
    // Each row shows where its channel's last tick began: on the jump, and on channel 1's.
    EXPECT_EQ(row(0).text(TrackCell::Loc), "4105");
    EXPECT_EQ(row(1).text(TrackCell::Loc), "4205");
    EXPECT_EQ(notesSent(), (MidiTexts{"90 48 7F", "91 4A 7F", "81 4A 00", "91 4A 7F", "80 48 00",
                                      "90 48 7F", "81 4A 00", "91 4A 7F", "81 4A 00", "91 4A 7F",
                                      "80 48 00", "90 48 7F", "81 4A 00", "91 4A 7F"}));
}

TEST_F(GbSessionTest, TicksLastAsLongAsTheSongsTempoValueSays) {
    // One tick every T / 256 frames: one frame at the start value 256 (tempo 34); DA 00 90
    // makes it 144 / 256 frames (tempo 61) from the next tick on, the frames gathering 256 and
    // each tick taking 144. The end byte is met in tick 4, which is due in frame 1 + 3
    // (4 x 144 = 576 is gathered in 3 frames).
    useSong({{0xDA, 0x00, 0x90, 0xD8, 0x01, 0xF0, 0xD4, 0x13, 0xFF}});
    host.now = 1000;
    runGbSession(program);
    EXPECT_EQ(program.session.tick, 5);
    EXPECT_EQ(host.now, 1000u + static_cast<std::uint32_t>(std::ceil(4 * 1000.0 / 59.7275)));
    EXPECT_EQ(program.display.song.spd, "61");
}

TEST_F(GbSessionTest, TheSongEndsAfterTheTickInWhichItsLastChannelEnds) {
    // Channel 2 ends in tick 0, channel 1 after its rest of two ticks, channels 0 and 3 after
    // sixteen ticks: the song goes on until the last of them.
    useSong({{0xD8, 0x01, 0xF0, 0xD4, 0x1F, 0xFF},
             {0xD8, 0x01, 0xF0, 0x01, 0xFF},
             {0xFF},
             {0x0F, 0xFF}});
    runGbSession(program);
    EXPECT_EQ(program.session.tick, 17) << "the last channels end in tick 16";
    EXPECT_EQ(notesSent(), (MidiTexts{"90 48 7F"}));
    // Clean-up silences every channel after the real-time stop.
    const MidiTexts last = {testing_support::midiText(device->messages.back())};
    EXPECT_EQ(last, (MidiTexts{"BF 7B 00"}));
}

TEST_F(GbSessionTest, SongWithoutAHeaderRunsNoTickAndAdvances) {
    GbSongPlan song;
    song.entryBytes = std::array<std::uint8_t, 3>{0x01, 0x00, 0x00};
    GbRomPlan plan;
    plan.songs = {song};
    useRom(plan);
    runWindowGbSession(program);
    EXPECT_EQ(program.session.tick, 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(program.display.song.title, "Stopped");
    EXPECT_TRUE(program.window.Timer1) << "AutoNext moves on";
}

TEST_F(GbSessionTest, StreamThatNeverWaitsEndsTheSong) {
    useSong({{0xFC, 0x00, 0x41}});
    runGbSession(program);
    EXPECT_EQ(program.session.tick, 1);
    EXPECT_FALSE(program.session.playing);
}

TEST_F(GbSessionTest, ExportWritesTheStartTempoThenTheSongsTempoAndNotes) {
    // DA 00 90: 3139.26 x 144 = 452053 microseconds per quarter. Volume 8 (velocity 68) with fade
    // 1 ends the note after 8 / 64 s, 14 ticks at that tempo; the end byte comes in tick 16.
    useSong({{0xDA, 0x00, 0x90, 0xD8, 0x01, 0x81, 0xD4, 0x1F, 0xFF}});
    const std::string file = (folder / "song.mid").string();
    ASSERT_TRUE(program.smfWriter.beginFile(file, 0, 48, 1));
    program.smfWriter.beginTrack("");
    program.smfWriter.eventTick = 0;
    program.smfWriter.lastEventTick = 0;
    program.request.mode = SessionMode::Export;
    EXPECT_EQ(runGbSession(program), std::nullopt);
    EXPECT_EQ(notesSent(), MidiTexts{}) << "only real-time messages reach the device";
    ASSERT_EQ(host.messages.size(), 1u) << "no channel position box unless asked for";
    EXPECT_EQ(host.messages[0].text, "MIDI File Successfully Written");
    std::ifstream in(file, std::ios::binary);
    const GbBytes bytes{std::istreambuf_iterator<char>(in), {}};
    const GbBytes events = {
        0x00, 0xFF, 0x51, 0x03, 0x0C, 0x43, 0x43, // tick 0: the start value 256
        0x00, 0xFF, 0x51, 0x03, 0x06, 0xE5, 0xD5, // tick 0: 144
        0x00, 0x90, 0x48, 0x44,                   // tick 0: C5 at velocity 68
        0x0E, 0x80, 0x48, 0x00,                   // tick 14: its end
        0x03, 0xFF, 0x2F, 0x00,                   // the end of the track after tick 16
    };
    ASSERT_EQ(bytes.size(), 22 + events.size());
    EXPECT_EQ(GbBytes(bytes.begin() + 22, bytes.end()), events);
}

} // namespace
} // namespace vemmo

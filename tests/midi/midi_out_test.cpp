/*
 * Drives MidiOut against a recording device and a real file writer, then compares the exact
 * messages or file bytes that come out. Channel messages go to the file while `exporting` is set,
 * otherwise to the device if it is open; clock, start and stop take the device path in both cases.
 * The fixture joins the three objects before each test, and exportEvents begins a track, sets the
 * flag around the test's calls, closes the file and hands back the event bytes.
 */
#include "fixtures/temp_paths.h"
#include "midi/midi_out.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The status sits in the lowest byte, so packed(0x96, 60, 90) is 0x5A3C96.
std::uint32_t packed(int status, int data1, int data2) {
    return static_cast<std::uint32_t>(status | (data1 << 8) | (data2 << 16));
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class MidiOutTest : public ::testing::Test {
protected:
    // `out` holds plain pointers to the device and the writer, so both are declared before it and
    // outlive it.
    RecordingMidiDevice device;
    SmfWriter writer;
    MidiOut out;
    std::string path = (testing_support::testTempDir() / "song.mid").string();

    void SetUp() override {
        out.device = &device;
        out.writer = &writer;
    }
    // Starts an export and returns the bytes of its events once `body` has run.
    template <typename Body> Bytes exportEvents(Body body) {
        EXPECT_TRUE(writer.beginFile(path, 0, 48, 1));
        writer.beginTrack("");
        out.exporting = true;
        body();
        out.exporting = false;
        EXPECT_TRUE(writer.closeFile()) << writer.error();
        Bytes bytes = fileBytes(path);
        // Skips the 14-byte MThd chunk and the 8-byte MTrk chunk header, so the result starts at
        // the first event's delta time.
        return Bytes(bytes.begin() + 22, bytes.end());
    }
};

// A file ends with a note-off for every note-on still sounding: by channel, then key, once per
// note-on, wherever in the table of counts it lies; notes already ended are not ended again. The
// bytes owed for them, which the export's size limit counts, are what the release writes.
TEST_F(MidiOutTest, ReleasingTheSoundingNotesEndsEachOnceInChannelAndKeyOrder) {
    std::int64_t owed = -1;
    const Bytes events = exportEvents([&] {
        out.noteOn(15, 127, 90);
        out.noteOn(3, 17, 90);
        out.noteOn(0, 0, 90);
        out.noteOn(0, 0, 91);
        out.noteOn(8, 64, 90);
        out.noteOff(8, 64);
        out.noteOn(9, 36, 0); // velocity 0 ends a note; nothing sounds: not written
        out.noteOff(5, 5);    // an off without an on: not written
        out.noteOff(8, 64);   // an off of a key ended already: not written
        // The earlier events are all at tick 0, so the first release carries a delta of 10 and the
        // other three, at the same tick, a delta of 0.
        writer.eventTick = 10;
        // Must be read before the release, which brings the amount down to 0.
        owed = out.releaseBytesOwed();
        out.releaseSoundingNotes();
        out.releaseSoundingNotes();
        EXPECT_EQ(out.releaseBytesOwed(), 0);
    });
    EXPECT_EQ(owed, 4 * 4);
    const Bytes released(events.end() - 4 * 4, events.end());
    EXPECT_EQ(released, (Bytes{10, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x83, 17, 0, 0, 0x8F, 127, 0}));
    // Five note-ons and one note-off were written, then four releases, each a one-byte delta plus
    // three message bytes: 40 in all. A second release that wrote anything would raise the total.
    EXPECT_EQ(events.size(), 6u * 4u + 4u * 4u);
    for (const std::uint16_t count : out.soundingNotes) {
        ASSERT_EQ(count, 0);
    }
}

TEST_F(MidiOutTest, ChannelHelpersSendTheirMessagesInOrder) {
    out.open(-1);
    out.setVolume(2, 100);
    out.setPan(3, 64);
    out.setBendRange(1, 12);
    // The parameter's high byte comes first in the call, but its low byte is sent first:
    // controller 98 gets 8, then 99 gets 1, then 6 gets the value 50.
    out.setNrpn(4, 1, 8, 50);
    // Bends are 14-bit values sent low seven bits first: the centre 8192 becomes 0, 64 and 8191
    // becomes 127, 63.
    out.pitchBend(0, 8192);
    out.pitchBend(0, 8191);
    out.pitchBend(15, 0);
    out.programChange(5, 33);
    out.noteOn(6, 60, 90);
    out.noteOff(6, 60);
    out.sendClock();
    out.sendStart();
    out.sendStop();
    const std::vector<std::uint32_t> expected = {
        packed(0xB2, 7, 100), packed(0xB3, 10, 64), packed(0xB1, 100, 0),  packed(0xB1, 101, 0),
        packed(0xB1, 6, 12),  packed(0xB1, 38, 0),  packed(0xB4, 98, 8),   packed(0xB4, 99, 1),
        packed(0xB4, 6, 50),  packed(0xE0, 0, 64),  packed(0xE0, 127, 63), packed(0xEF, 0, 0),
        packed(0xC5, 33, 0),  packed(0x96, 60, 90), packed(0x86, 60, 0),   packed(0xF8, 0, 0),
        packed(0xFA, 0, 0),   packed(0xFC, 0, 0),
    };
    EXPECT_EQ(device.messages, expected);
}

TEST_F(MidiOutTest, OpenOnceAndCloseSilencesEveryChannel) {
    out.close();
    EXPECT_EQ(device.closeCount, 0) << "close before any open does nothing";
    out.open(-1);
    out.open(-1);
    EXPECT_EQ(device.openCount, 1);
    EXPECT_TRUE(out.deviceOpen);
    out.close();
    // Three controllers (120, 121 and 123) on each of 16 channels make 48 messages.
    ASSERT_EQ(device.messages.size(), 48u);
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(device.messages[3 * channel], packed(0xB0 + channel, 120, 0));
        EXPECT_EQ(device.messages[3 * channel + 1], packed(0xB0 + channel, 121, 0));
        EXPECT_EQ(device.messages[3 * channel + 2], packed(0xB0 + channel, 123, 0));
    }
    EXPECT_EQ(device.closeCount, 1);
    EXPECT_FALSE(out.deviceOpen);
    out.close();
    EXPECT_EQ(device.closeCount, 1);
}

TEST_F(MidiOutTest, ExportLeavesTheDeviceAloneAndKeepsRealTimeMessagesOutOfTheFile) {
    const Bytes events = exportEvents([&] {
        out.open(-1);
        out.programChange(3, 40);
        out.noteOn(2, 61, 100);
        out.noteOff(2, 61);
        out.sendClock();
        out.sendStart();
        out.sendStop();
        out.writeTempo(75);
        out.close();
    });
    EXPECT_EQ(device.openCount, 0);
    EXPECT_EQ(device.closeCount, 0);
    EXPECT_TRUE(device.messages.empty())
        << "real-time messages take the device path, which is closed during this export";
    // Tempo 75 is stored as 0x061A80, 400000 microseconds per quarter note, which is 150 quarter
    // notes a minute, twice the argument. The first 18 bytes end with this tempo event.
    const Bytes expected = {0x00, 0xC3, 40,   0x00, 0x92, 61,   100,  0x00, 0x82, 61,   0x00,
                            0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0xFF, 0x2F, 0x00};
    // endTrack was not called: compare only the events written.
    EXPECT_EQ(Bytes(events.begin(), events.begin() + 18),
              Bytes(expected.begin(), expected.begin() + 18));
}

TEST_F(MidiOutTest, RealTimeMessagesOfAnExportReachADeviceOpenedBeforeIt) {
    out.open(-1);
    exportEvents([&] {
        out.sendClock();
        out.noteOn(0, 60, 1);
    });
    // The note went to the file alone, although the device was open.
    EXPECT_EQ(device.messages, std::vector<std::uint32_t>{packed(0xF8, 0, 0)});
}

TEST_F(MidiOutTest, NothingReachesADeviceThatIsNotOpen) {
    // Dropped, not held back: the later open does not send it.
    out.noteOn(0, 60, 100);
    out.open(-1);
    out.close();
    out.sendClock();
    EXPECT_EQ(device.messages.size(), 48u) << "only the silencing of the close";
}

TEST_F(MidiOutTest, TempoOutsideAnExportWritesNothing) {
    ASSERT_TRUE(writer.beginFile(path, 0, 48, 1));
    writer.beginTrack("");
    out.writeTempo(75);
    // An open file with a begun track is not enough; without `exporting` the tempo adds no bytes
    // to it.
    EXPECT_EQ(writer.trackLength, 0);
    writer.discardFile();
}

} // namespace
} // namespace vemmo

/*
 * Drives SmfWriter through whole files and compares what lands on disk, together with the writer's
 * own counters and held state, with bytes worked out by hand. The usual path is writeFile: begin
 * the file and track, let a lambda move eventTick and write events, end the track, close, then
 * read the file back. One writer serves all the files of a test, so loops over several files zero
 * the counters their checks depend on. Other tests cover tracks that outgrow the 64 KiB buffer,
 * held files replaced at close, and failures to create or write a file.
 */
#include "fixtures/temp_paths.h"
#include "midi/smf_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace vemmo {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing_support::fileBytes;

class SmfWriterTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so ticks, byte count and error state start
    // afresh there, but files written within one test share them.
    SmfWriter writer;
    std::string path = (testing_support::testTempDir() / "song.mid").string();

    // Writes a whole file whose track is `name` plus whatever `body` writes; returns its bytes.
    template <typename Body> Bytes writeFile(const std::string& name, Body body) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method must
        // return bytes. The arguments 0, 48 and 1 reach the header as format 0, 48 ticks per
        // quarter note and one track.
        EXPECT_TRUE(writer.beginFile(path, 0, 48, 1)) << writer.error();
        writer.beginTrack(name);
        body();
        writer.endTrack();
        EXPECT_TRUE(writer.closeFile()) << writer.error();
        return fileBytes(path);
    }
    // Skips the 14-byte header chunk and the track chunk's 8 bytes of tag and length, which leaves
    // the delta times and events through the end of track. The file must hold at least 22 bytes.
    static Bytes events(const Bytes& file) { return Bytes(file.begin() + 22, file.end()); }
};

TEST_F(SmfWriterTest, HeaderNameAndLengthOfATrackWithOnlyAName) {
    const Bytes file = writeFile("Hello", [] {});
    // The track length of 13 is the 9 bytes of the name event (delta, FF 03, length 5, five
    // letters) plus 4 for the end of track. The chunk's own tag and length are not counted.
    const Bytes expected = {'M',  'T',  'h', 'd', 0,   0,   0,   6,    0,    0,    0,    1,
                            0,    0x30, 'M', 'T', 'r', 'k', 0,   0,    0,    13,   0x00, 0xFF,
                            0x03, 0x05, 'H', 'e', 'l', 'l', 'o', 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(file, expected);
    // The length field follows 14 bytes of header chunk and the 4 letters MTrk.
    EXPECT_EQ(writer.lengthFieldPosition, 18);
}

TEST_F(SmfWriterTest, ANameOfAnyLengthIsWrittenWholeAfterItsLength) {
    // Lengths at the quantity's one- and two-byte edge, one that ends the buffer right after it
    // (22 bytes of header, 4 of the name event, 3 of its length), and ones that cross the
    // buffer once and several times.
    for (const std::size_t size : {std::size_t{127}, std::size_t{128}, std::size_t{65536 - 29},
                                   std::size_t{65536}, std::size_t{200001}}) {
        SCOPED_TRACE(size);
        std::string name(size, ' ');
        for (std::size_t i = 0; i < size; ++i) {
            // The letters repeat every 26 bytes, and i / 251 shifts them by one after each run of
            // 251, so that bytes moved from one run to the next by a multiple of 26 still differ
            // from those expected.
            name[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        }
        // Each file starts its count of bytes, as an export does.
        writer.trackLength = 0;
        const Bytes file = writeFile(name, [] {});
        Bytes expected = {0x00, 0xFF, 0x03};
        // Builds the upper 7-bit groups, highest first, each with its continuation bit. The test
        // looks at the unmasked value, so a zero group below a set one is kept: 65536 gives 84 80
        // and then 00. Three groups suffice for sizes below 2,097,152.
        for (int shift = 14; shift > 0; shift -= 7) {
            if ((size >> shift) != 0) {
                expected.push_back(static_cast<std::uint8_t>(((size >> shift) & 0x7F) | 0x80));
            }
        }
        expected.push_back(static_cast<std::uint8_t>(size & 0x7F));
        expected.insert(expected.end(), name.begin(), name.end());
        expected.insert(expected.end(), {0x00, 0xFF, 0x2F, 0x00});
        EXPECT_TRUE(events(file) == expected) << "the name's bytes differ";
        // The length is stored high byte first, directly before the events.
        const std::uint32_t length =
            (file[18] << 24) | (file[19] << 16) | (file[20] << 8) | file[21];
        EXPECT_EQ(length, expected.size());
    }
}

TEST_F(SmfWriterTest, EmptyNameWritesNoNameEvent) {
    const Bytes file = writeFile("", [] {});
    EXPECT_EQ(events(file), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    // The lowest byte of the track length: nothing but the end of track is counted.
    EXPECT_EQ(file[21], 4);
}

TEST_F(SmfWriterTest, DeltaTimesAreVariableLengthQuantities) {
    // Each value sits on one side of a 7-bit edge: 127 fits one group, while 128 splits into 1 and
    // 0 and becomes 81 00. Four groups are the most that is written, so the last case loses its
    // top bit and comes out as 05.
    const std::pair<std::int32_t, Bytes> cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {2097151, {0xFF, 0xFF, 0x7F}},
        {2097152, {0x81, 0x80, 0x80, 0x00}},
        {(1 << 28) + 5, {0x05}}, // only the low 28 bits are kept
    };
    for (const auto& [delta, vlq] : cases) {
        // With both ticks back at zero, the delta of the single event equals the tick set in the
        // lambda. Without this it would be measured from the previous case's tick.
        writer.eventTick = 0;
        writer.lastEventTick = 0;
        writer.trackLength = 0;
        // A copy: Clang 14 cannot capture a structured binding.
        const std::int32_t tick = delta;
        const Bytes file = writeFile("", [&] {
            writer.eventTick = tick;
            writer.writeEvent(0x90, 60, 100);
        });
        Bytes expected = vlq;
        // The end of track has delta 0, which shows that writeEvent moved the last tick up to the
        // one it had just written.
        expected.insert(expected.end(), {0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00});
        EXPECT_EQ(events(file), expected) << "delta " << delta;
        EXPECT_EQ(writer.trackLength, static_cast<std::int32_t>(expected.size()));
    }
}

TEST_F(SmfWriterTest, TempoEventsAndTheirLimits) {
    // The tempo value counts half the beats per minute, so a beat lasts 30,000,000 / value
    // microseconds: 75 gives 400,000, or 06 1A 80. The field has 24 bits, so a longer beat is held
    // at FF FF FF, and 0 writes no event, as there is no beat length to divide out.
    const std::pair<int, Bytes> cases[] = {
        {75, {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}},  // 400,000 us
        {70, {0x00, 0xFF, 0x51, 0x03, 0x06, 0x8A, 0x1B}},  // 428,571 us
        {255, {0x00, 0xFF, 0x51, 0x03, 0x01, 0xCB, 0x8F}}, // 117,647 us
        {1, {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},   // 30,000,000 us does not fit
        {0, {}},                                           // no tempo at all
    };
    for (const auto& [t, tempoEvent] : cases) {
        writer.trackLength = 0;
        const int tempo = t; // a copy: Clang 14 cannot capture a structured binding
        const Bytes file = writeFile("", [&] { writer.writeTempo(tempo); });
        Bytes expected = tempoEvent;
        expected.insert(expected.end(), {0x00, 0xFF, 0x2F, 0x00});
        EXPECT_EQ(events(file), expected) << "tempo value " << t;
    }
}

TEST_F(SmfWriterTest, ProgramChangeHasTwoBytesAndNoRunningStatus) {
    const Bytes file = writeFile("", [&] {
        writer.writeEvent2(0xC1, 19);
        writer.eventTick = 48;
        writer.writeEvent(0x91, 60, 100);
        writer.eventTick = 96;
        // The status equals that of the event before, and the byte 0x91 must still be written
        // again.
        writer.writeEvent(0x91, 62, 100);
        writer.writeEvent(0x81, 60, 0);
    });
    EXPECT_EQ(events(file), (Bytes{0x00, 0xC1, 19, 0x30, 0x91, 60, 100, 0x30, 0x91, 62, 100, 0x00,
                                   0x81, 60, 0, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST_F(SmfWriterTest, AnIndependentParserReadsTheFile) {
    if (std::system("command -v midicsv > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "midicsv is not installed";
    }
    writeFile("Game - Song", [&] {
        writer.writeTempo(75);
        writer.writeEvent2(0xC0, 5);
        writer.writeEvent(0x90, 60, 100);
        writer.eventTick = 200;
        writer.writeEvent(0x80, 60, 0);
        // No event is written at this tick. The end of track alone carries the gap of 19,800
        // ticks, which keeps trailing silence in the file.
        writer.eventTick = 20000;
    });
    const std::string command = "midicsv '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string csv;
    char buffer[512];
    // The output is read to its end before pclose waits for the program, which could otherwise
    // block on a full pipe.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        csv += buffer;
    }
    ASSERT_EQ(pclose(pipe), 0) << csv;
    const std::string expected = "0, 0, Header, 0, 1, 48\n"
                                 "1, 0, Start_track\n"
                                 "1, 0, Title_t, \"Game - Song\"\n"
                                 "1, 0, Tempo, 400000\n"
                                 "1, 0, Program_c, 0, 5\n"
                                 "1, 0, Note_on_c, 0, 60, 100\n"
                                 "1, 200, Note_off_c, 0, 60, 0\n"
                                 "1, 20000, End_track\n"
                                 "0, 0, End_of_file\n";
    EXPECT_EQ(csv, expected);
}

TEST_F(SmfWriterTest, ATrackLargerThanTheBufferKeepsEveryByteInOrder) {
    // 60,000 events of 4 to 7 bytes cross the 64 KiB blocks at every possible offset; the
    // expected bytes are built by hand from the same events.
    Bytes expected;
    const Bytes file = writeFile("", [&] {
        for (int i = 0; i < 60000; ++i) {
            // Every seventh delta is large, up to 299,999, so quantities of one, two and three
            // bytes are mixed with two- and three-byte messages and the block edges fall at
            // changing places.
            const int delta = (i % 7 == 0) ? (i * 37) % 300000 : i % 3;
            writer.eventTick += delta;
            std::vector<std::uint8_t> quantity;
            // Takes the low 7 bits first and puts each further group in front with its
            // continuation bit. For i = 7 the delta is 259, which gives 03 and then 82 before it.
            // The check for an empty quantity makes delta 0 yield one byte.
            for (auto rest = static_cast<std::uint32_t>(delta); quantity.empty() || rest != 0;
                 rest >>= 7) {
                quantity.insert(
                    quantity.begin(),
                    static_cast<std::uint8_t>((rest & 0x7F) | (quantity.empty() ? 0 : 0x80)));
            }
            expected.insert(expected.end(), quantity.begin(), quantity.end());
            if (i % 5 == 0) {
                writer.writeEvent2(0xC0, i % 128);
                expected.insert(expected.end(), {0xC0, static_cast<std::uint8_t>(i % 128)});
            } else {
                writer.writeEvent(0x90, i % 128, 100);
                expected.insert(expected.end(), {0x90, static_cast<std::uint8_t>(i % 128), 100});
            }
        }
    });
    expected.insert(expected.end(), {0, 0xFF, 0x2F, 0});
    // Guards the test itself: with fewer bytes the track would not cross the buffer several times.
    ASSERT_GT(expected.size(), 3u * 65536u);
    EXPECT_TRUE(events(file) == expected) << "the events differ";
    // The length field lies in the first block, which has already left the buffer when the track
    // ends, so it must be filled in afterwards.
    const std::uint32_t length = (file[18] << 24) | (file[19] << 16) | (file[20] << 8) | file[21];
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(writer.trackLength, static_cast<std::int32_t>(expected.size()));
}

// The loop markers of an export are put into a file the writer still holds: the bytes it holds
// are those it writes, and each noted tick start is the delta of the first event of a later tick.
TEST_F(SmfWriterTest, AFileThatFitsTheBufferIsHeldWithItsTickStartsUntilItIsClosed) {
    ASSERT_TRUE(writer.beginFile(path, 0, 48, 1));
    writer.beginTrack("Song");
    writer.writeEvent(0x92, 60, 100);
    writer.eventTick = 10;
    writer.writeEvent(0x82, 60, 0);
    writer.writeEvent2(0xC5, 3);
    writer.eventTick = 300;
    writer.writeTempo(60);
    writer.eventTick = 301;
    writer.endTrack();
    const auto held = writer.heldFile();
    ASSERT_TRUE(held);
    // The bytes and tick starts are copied while the file is still held, so the checks after the
    // close do not lean on the writer's buffer.
    const std::string bytes(held->bytes);
    ASSERT_TRUE(held->tickStarts);
    const std::vector<SmfTickStart> starts = *held->tickStarts;
    // One bit per channel, taken from the low half of the status byte: 0x92 and 0x82 set bit 2,
    // 0xC5 sets bit 5. The tempo event sets none.
    EXPECT_EQ(held->channels, (1 << 2) | (1 << 5));
    ASSERT_TRUE(writer.closeFile()) << writer.error();
    EXPECT_EQ(fileBytes(path), Bytes(bytes.begin(), bytes.end()));
    // After the header (22 bytes), the name (8) and the first note-on (4).
    ASSERT_EQ(starts.size(), 3u);
    // Tick 10 starts at 22 + 8 + 4 = 34. Its note-off takes 4 bytes and its program change 3, so
    // tick 300 starts at 41. The delta of 290 needs 2 bytes and the tempo event 6, which puts the
    // end of track at 49.
    const std::pair<std::int32_t, std::size_t> expected[] = {{10, 34}, {300, 41}, {301, 49}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(starts[i].tick, expected[i].first) << i;
        EXPECT_EQ(starts[i].offset, expected[i].second) << i;
    }
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[49]), 1); // the end of track's delta
    EXPECT_EQ(bytes.substr(43, 3), "\xFF\x51\x03");

    // Written in place of the held bytes.
    ASSERT_TRUE(writer.beginFile(path, 0, 48, 1));
    writer.beginTrack("");
    writer.endTrack();
    ASSERT_TRUE(writer.heldFile());
    // The given bytes become the whole file; neither the header nor the track length of the held
    // file is added.
    EXPECT_TRUE(writer.closeFileWith("other bytes")) << writer.error();
    EXPECT_EQ(fileBytes(path), Bytes({'o', 't', 'h', 'e', 'r', ' ', 'b', 'y', 't', 'e', 's'}));

    // A file larger than the buffer has gone to the file in part: nothing is held.
    ASSERT_TRUE(writer.beginFile(path, 0, 48, 1));
    writer.beginTrack("");
    // The tick stays put, so each event has a one-byte delta and takes 4 bytes: 120,000 in all,
    // well over the 65,536 of the buffer.
    for (int i = 0; i < 30000; ++i) {
        writer.writeEvent(0x90, 60, 100);
    }
    writer.endTrack();
    EXPECT_FALSE(writer.heldFile());
    EXPECT_TRUE(writer.closeFile()) << writer.error();
    EXPECT_EQ(fileBytes(path).size(), 22u + 30000u * 4u + 4u);
}

TEST_F(SmfWriterTest, FileThatCannotBeCreatedIsReportedWithPathAndReason) {
    // The parent folder does not exist, so opening the file fails already in beginFile.
    const std::string bad = (testing_support::testTempDir() / "no_such_folder" / "x.mid").string();
    EXPECT_FALSE(writer.beginFile(bad, 0, 48, 1));
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.error().find(bad), std::string::npos) << writer.error();
    EXPECT_NE(writer.error().find("No such file"), std::string::npos) << writer.error();
    // Later calls stay harmless and the close still reports the failure.
    writer.beginTrack("x");
    writer.writeEvent(0x90, 1, 2);
    writer.endTrack();
    EXPECT_FALSE(writer.closeFile());
}

TEST_F(SmfWriterTest, WriteFailureIsReportedAtClose) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // This device can be opened but refuses every write for lack of space. The few hundred bytes
    // of this track fit the buffer, so the failure first shows when the close writes them out.
    ASSERT_TRUE(writer.beginFile("/dev/full", 0, 48, 1));
    writer.beginTrack("Song");
    for (int i = 0; i < 100; ++i) {
        writer.writeEvent(0x90, 60, 100);
    }
    writer.endTrack();
    EXPECT_FALSE(writer.closeFile());
    EXPECT_NE(writer.error().find("/dev/full"), std::string::npos) << writer.error();
    EXPECT_NE(writer.error().find("No space left"), std::string::npos) << writer.error();

    // The same for a held file written with other bytes in its place.
    ASSERT_TRUE(writer.beginFile("/dev/full", 0, 48, 1));
    writer.beginTrack("Song");
    writer.endTrack();
    ASSERT_TRUE(writer.heldFile());
    EXPECT_FALSE(writer.closeFileWith("marked bytes"));
    EXPECT_NE(writer.error().find("No space left"), std::string::npos) << writer.error();
}

TEST_F(SmfWriterTest, BeginFileReplacesAnExistingFile) {
    {
        // The inner block closes this stream, and so writes its 1000 bytes, before the writer
        // opens the same path.
        std::ofstream old(path, std::ios::binary);
        old << std::string(1000, 'x');
    }
    const Bytes file = writeFile("", [] {});
    // 22 bytes of headers and 4 of end of track; a file that was overwritten but not cut short
    // would still have 1000.
    EXPECT_EQ(file.size(), 26u);
}

} // namespace
} // namespace vemmo

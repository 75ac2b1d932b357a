#include "tools/make_demo/cartridge_fixture.h"

#include <gtest/gtest.h>

namespace vemmo::demo {
namespace {

BuiltImage build(const std::string& cartridge, const std::map<std::string, std::string>& songs) {
    return buildFromTexts(&buildGbaCartridge, cartridge, songs);
}

const char* const tinyCartridge = "format gba\n"
                                  "title \"T\"\n"
                                  "code TEST\n"
                                  "songtable 0xC4\n"
                                  "voice 1 drumkit\n"
                                  "voice 2 square1\n"
                                  "drum kick C4\n"
                                  "song tiny.txt\n";

const char* const tinySong = "song \"Tiny\"\n"
                             "priority 7\n"
                             "meter 4/4\n"
                             "track lead\n"
                             "    voice 2\n"
                             "    volume 100\n"
                             "    volume 90\n"
                             "loop:\n"
                             "    play q v100 C5 D5 h E5+G5 |\n"
                             "    jump loop\n"
                             "track drums\n"
                             "    voice 1\n"
                             "loop2:\n"
                             "    play h kick r |\n"
                             "    jump loop2\n";

std::string buildError(const std::string& song) {
    return buildErrorOf(&buildGbaCartridge, tinyCartridge, {{"tiny.txt", song}});
}

TEST(GbaCartridge, TinySongAtTheByteLevel) {
    const BuiltImage image = build(tinyCartridge, {{"tiny.txt", tinySong}});
    const Bytes& rom = image.bytes;
    ASSERT_EQ(rom.size(), 0x6FCu);

    // Header: branch to the loop at 0xC0, title, code, fixed byte, complement check.
    EXPECT_EQ(slice(rom, 0, 4), (Bytes{0x2E, 0x00, 0x00, 0xEA}));
    EXPECT_EQ(slice(rom, 0xA0, 2), (Bytes{'T', 0}));
    EXPECT_EQ(slice(rom, 0xAC, 4), (Bytes{'T', 'E', 'S', 'T'}));
    EXPECT_EQ(rom[0xB2], 0x96);
    int sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBD; ++i) {
        sum += rom[i];
    }
    EXPECT_EQ((sum + 0x19) & 0xFF, 0);
    EXPECT_EQ(slice(rom, 0xC0, 4), (Bytes{0xFE, 0xFF, 0xFF, 0xEA}));

    // Song table entry: pointer to the header, priority.
    EXPECT_EQ(slice(rom, 0xC4, 8), (Bytes{0xCC, 0x06, 0x00, 0x08, 7, 0, 0, 0}));
    // Instrument table right after it: type bytes of voices 1 and 2.
    EXPECT_EQ(rom[0xCC], 0x00);
    EXPECT_EQ(rom[0xCC + 12], 0x80);
    EXPECT_EQ(rom[0xCC + 24], 0x01);
    // Song header: two tracks, priority, instrument table, the two tracks.
    EXPECT_EQ(slice(rom, 0x6CC, 16), (Bytes{2, 0, 7, 0, 0xCC, 0x00, 0x00, 0x08, 0xDC, 0x06, 0x00,
                                            0x08, 0xF1, 0x06, 0x00, 0x08}));
    // The lead: voice, volume, the repeated volume as a data byte; at the loop a note command
    // with key and velocity, a wait, a key alone (same note length); the chord's second key
    // needs its own note command; the wait of a half note; the jump back.
    EXPECT_EQ(slice(rom, 0x6DC, 21),
              (Bytes{0xBD, 0x02, 0xBE, 0x64, 0x5A, 0xE8, 0x3C, 0x64, 0x98, 0x3E, 0x98,
                     0xF0, 0x40, 0xF0, 0x43, 0xA0, 0xB2, 0xE1, 0x06, 0x00, 0x08}));
    // The drums: the drum name is its key C4 (0x30).
    EXPECT_EQ(slice(rom, 0x6F1, 11),
              (Bytes{0xBD, 0x01, 0xF0, 0x30, 0xA0, 0xA0, 0xB2, 0xF3, 0x06, 0x00, 0x08}));

    EXPECT_EQ(image.code, "TEST");
    ASSERT_EQ(image.songs.size(), 1u);
    EXPECT_EQ(image.songs[0].title, "Tiny");
    EXPECT_EQ(image.songs[0].trackCount, 2);
    EXPECT_TRUE(image.features.count("repeated volume"));
    EXPECT_TRUE(image.features.count("repeated key"));
}

// Streams of one-track songs: the bytes of the track after its first command.
Bytes trackBytes(const std::string& body) {
    const std::string song = "song \"S\"\ntrack t\n    voice 0\n" + body;
    const BuiltImage image = build(tinyCartridge, {{"tiny.txt", song}});
    const std::size_t start = 0x6CC + 12 + 2;
    return slice(image.bytes, start, image.bytes.size() - start);
}

TEST(GbaCartridge, LongNotesAreTiedAndLongWaitsSplit) {
    // A whole note and a half is longer than any note or wait command.
    const Bytes bytes = trackBytes("l:\n    play 144 C5+E5\n    jump l\n");
    const Bytes expected = {0xCF, 0x3C, 0xCF, 0x40, 0xB0, 0xA0, 0xCE, 0xB2};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), expected);
}

TEST(GbaCartridge, RampsAndRepeatedControllers) {
    // A bend ramp: the first value as a command, the others as data bytes, each with its wait;
    // pan as the display writes it.
    const Bytes bytes =
        trackBytes("l:\n    note h D5 v90\n    ramp bend q -8 0\n    pan L16 R16\n    jump l\n");
    const Bytes expected = {0xF0, 0x3E, 0x5A, 0xC0, 0x38, 0x98, 0x40, 0x98, 0xBF, 0x30, 0x50, 0xB2};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), expected);
}

TEST(GbaCartridge, VelocityAndThirdArgumentAreWrittenWhenTheyChange) {
    const Bytes bytes = trackBytes("l:\n    play e v80 C5 D5 x4 E5 v70 F5 | h r\n    jump l\n");
    const Bytes expected = {0xDC, 0x3C, 0x50, 0x8C, // note, C5 velocity 80
                            0x3E, 0x8C,             // D5 alone
                            0x40, 0x50, 0x04, 0x8C, // E5 with velocity and third
                            0x41, 0x46, 0x8C,       // F5 with its new velocity
                            0xA0, 0xB2};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 15), expected);
}

TEST(GbaCartridge, WaitModeChangesTheTicksThatBarLinesCount) {
    // In wait mode 13 a wait of 32 lasts 48 ticks, a quarter note: four make a bar.
    EXPECT_EQ(buildError("song \"S\"\nmeter 4/4\ntrack t\n    waitmode 13\nl:\n"
                         "    play 32 C5 C5 C5 C5 |\n    jump l\n"),
              "(no error)");
    EXPECT_NE(buildError("song \"S\"\nmeter 4/4\ntrack t\nl:\n"
                         "    play 32 C5 C5 C5 C5 |\n    jump l\n")
                  .find("tiny.txt:5: this bar line falls at bar 2 + 64 ticks"),
              std::string::npos);
}

TEST(GbaCartridge, FaultsAreToldWithTheirPlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"song \"S\"\ntrack a\nl:\n    play q C5\n    jump l\ntrack b\nm:\n    play h C5\n"
         "    jump m\n",
         "tiny.txt:6: track b loops from tick 0 back at tick 96, but track a loops from tick 0 "
         "back at tick 48"},
        {"song \"S\"\ntrack a\n    play q C5\n", "runs off its end"},
        {"song \"S\"\ntrack a\n    play q H5\n    end\n",
         "tiny.txt:3: \"H5\" is neither a note nor a drum name"},
        {"song \"S\"\ntrack a\n    call nowhere\n    end\n",
         "tiny.txt:3: there is no label nowhere"},
        {"song \"S\"\ntrack a\n    call s\n    end\nsub s\n    call s\n    return\n",
         "tiny.txt:6: a subroutine cannot call another"},
        {"song \"S\"\ntrack a\n    tempo 121\n    end\n", "steps of 2"},
        {"song \"S\"\ntrack a\n    note q C5\n    key E5\n    end\n",
         "tiny.txt:4: a data byte right after a key"},
    };
    for (const auto& [song, message] : cases) {
        EXPECT_NE(buildError(song).find(message), std::string::npos)
            << song << "\n gave: " << buildError(song);
    }
}

} // namespace
} // namespace vemmo::demo

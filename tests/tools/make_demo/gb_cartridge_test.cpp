#include "tools/make_demo/cartridge_fixture.h"

#include <gtest/gtest.h>

namespace vemmo::demo {
namespace {

BuiltImage build(const std::string& cartridge, const std::map<std::string, std::string>& songs) {
    return buildFromTexts(&buildGbCartridge, cartridge, songs);
}

const char* const tinyCartridge = "format gb\n"
                                  "title \"T\"\n"
                                  "code TSTC\n"
                                  "songtable 0x200\n"
                                  "drum kick 1\n"
                                  "song tiny.txt\n";

const char* const tinySong = "song \"Tiny GB\"\n"
                             "meter 4/4\n"
                             "track square1\n"
                             "    tempo 120\n"
                             "    speed 12 vol 12 fade 3\n"
                             "loop:\n"
                             "    play q C6 D6 h r |\n"
                             "    jump loop\n"
                             "track square2\n"
                             "    speed 12 vol 5 fade 0\n"
                             "loop2:\n"
                             "    call part\n"
                             "    jump loop2\n"
                             "sub part\n"
                             "    play w C5 |\n"
                             "    return\n";

std::string buildError(const std::string& song) {
    return buildErrorOf(&buildGbCartridge, tinyCartridge, {{"tiny.txt", song}});
}

TEST(GbCartridge, TinySongAtTheByteLevel) {
    const BuiltImage image = build(tinyCartridge, {{"tiny.txt", tinySong}});
    const Bytes& rom = image.bytes;
    ASSERT_EQ(rom.size(), 0x8000u);

    // Header: the code in the manufacturer field at 0x13F, the size code of 32 KB, and a header
    // checksum that the console's own rule accepts.
    EXPECT_EQ(slice(rom, 0x100, 4), (Bytes{0x00, 0xC3, 0x50, 0x01}));
    EXPECT_EQ(slice(rom, 0x13F, 4), (Bytes{'T', 'S', 'T', 'C'}));
    EXPECT_EQ(rom[0x148], 0);
    int check = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i) {
        check = check - rom[i] - 1;
    }
    EXPECT_EQ(rom[0x14D], check & 0xFF);

    // Song table entry: bank 1, header address 0x4000.
    EXPECT_EQ(slice(rom, 0x200, 3), (Bytes{0x01, 0x00, 0x40}));
    // Song header: two channels (count - 1 in the top bits of the first entry), their streams.
    EXPECT_EQ(slice(rom, 0x4000, 6), (Bytes{0x40, 0x06, 0x40, 0x01, 0x14, 0x40}));
    // Square 1: tempo 159 (120 quarter notes a minute), speed 12 with volume 12 and fade 3;
    // at the loop the octave of C6 (octave 3), C and D for 4 units, a rest of 8, the jump.
    EXPECT_EQ(slice(rom, 0x4006, 14), (Bytes{0xDA, 0x00, 0x9F, 0xD8, 0x0C, 0xC3, 0xD4, 0x13, 0x33,
                                             0x07, 0xFD, 0x00, 0x0C, 0x40}));
    // Square 2: the call of the subroutine behind the track, and the subroutine itself.
    EXPECT_EQ(slice(rom, 0x4014, 13), (Bytes{0xD8, 0x0C, 0x50, 0xFE, 0x1E, 0x40, 0xFD, 0x00, 0x17,
                                             0x40, 0xD5, 0x1F, 0xFF}));
    EXPECT_EQ(rom[0x4021], 0);
}

TEST(GbCartridge, ChannelsOctavesCountedLoopsTransposeAndDrums) {
    const std::string song = "song \"S\"\nmeter 4/4\n"
                             "track square1\n    speed 6 vol 15 rise 1\nl1:\n"
                             "    play 16 B5 C6 |\n    jump l1\n"
                             "track square2\n    speed 12 vol 1 fade 0\nl2:\n"
                             "    play w r |\n    jump l2\n"
                             "track wave\n    speed 12 wave 2 level half\n    transpose -5\nl3:\n"
                             "    play 8 C3 C4 |\n    jump l3\n"
                             "track noise\n    speed 12\n    drumkit 1\nl4:\nbar:\n"
                             "    play q kick kick\n    repeat 2 bar\n    |\n    jump l4\n";
    const BuiltImage image = build(tinyCartridge, {{"tiny.txt", song}});
    const Bytes& rom = image.bytes;
    EXPECT_EQ(rom[0x4000], 0xC0);
    // Square 1: rising envelope; B5 is octave 2, pitch B (0xC_); C6 needs octave 3.
    EXPECT_EQ(slice(rom, 0x400C, 7), (Bytes{0xD8, 0x06, 0xF9, 0xD5, 0xCF, 0xD4, 0x1F}));
    // Wave: half level, waveform 2; -5 semitones is 7 - 12; C3 on the wave channel is octave 1.
    const std::size_t wave = 0x400C + 7 + 4 + 3 + 1 + 4;
    EXPECT_EQ(slice(rom, wave, 9), (Bytes{0xD8, 0x0C, 0x22, 0xD9, 0x17, 0xD6, 0x17, 0xD5, 0x17}));
    // Noise: speed alone, drum kit 1, drum 1 for 4 units, a loop that plays the bar twice.
    const std::size_t noise = wave + 9 + 4;
    EXPECT_EQ(slice(rom, noise, 8), (Bytes{0xD8, 0x0C, 0xE3, 0x01, 0x13, 0x13, 0xFD, 0x02}));
    EXPECT_TRUE(image.features.count("counted loop"));
    EXPECT_TRUE(image.features.count("transpose"));
}

TEST(GbCartridge, HeaderEntriesNameTheChannelsOfASongThatLeavesSomeOut) {
    const std::string song = "song \"S\"\nmeter 4/4\n"
                             "track square2\n    speed 12 vol 0 rise 2\n    play w C6 |\n    end\n"
                             "track noise\n    speed 12\n    play w kick |\n    end\n";
    const BuiltImage image = build(tinyCartridge, {{"tiny.txt", song}});
    const Bytes& rom = image.bytes;
    // Two channels, the first of them number 2 (id 1), the second number 4 (id 3); the square's
    // fade-in from volume 0 is the envelope byte 0x0A.
    EXPECT_EQ(slice(rom, 0x4000, 6), (Bytes{0x41, 0x06, 0x40, 0x03, 0x0C, 0x40}));
    EXPECT_EQ(slice(rom, 0x4006, 3), (Bytes{0xD8, 0x0C, 0x0A}));
    EXPECT_EQ(slice(rom, 0x400C, 3), (Bytes{0xD8, 0x0C, 0x1F}));
}

TEST(GbCartridge, FaultsAreToldWithTheirPlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"song \"S\"\ntrack square1\n    speed 12 vol 9 fade 0\n    play 17 C6\n    end\n",
         "tiny.txt:4: a GB note lasts 1 to 16 units, not 17"},
        {"song \"S\"\ntrack square1\n    play 4 C6\n    end\n", "set the speed"},
        {"song \"S\"\ntrack wave\n    end\ntrack square2\n    end\n",
         "square1, square2, wave and noise"},
        {"song \"S\"\ntrack bass\n    end\n", "square1, square2, wave and noise"},
        {"song \"S\"\ntrack square1\n    speed 1 vol 9 fade 0\n    play 4 B2\n    end\n",
         "tiny.txt:4: the square1 channel plays 36 to 131, not B2"},
        {"song \"S\"\ntrack square1\n    return\n", "return ends a subroutine"},
        {"song \"S\"\ntrack square1\ntrack square2\n    speed 1\n", "envelope is"},
    };
    for (const auto& [song, message] : cases) {
        EXPECT_NE(buildError(song).find(message), std::string::npos)
            << song << "\n gave: " << buildError(song);
    }
}

} // namespace
} // namespace vemmo::demo

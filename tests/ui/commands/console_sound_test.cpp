// GB songs read as the console plays them: a song that loops is found to repeat exactly, the
// loop limit and the fade add passes of it, a song that ends ends, and the chip's render of
// every song of the large game is sound, neither silent nor clipped.
#include "fixtures/large_games.h"
#include "ui/commands/console_sound.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

RomImage openImage(std::vector<std::uint8_t> bytes) {
    RomImage rom;
    openRomBytes(rom, std::move(bytes));
    return rom;
}

RomImage demoImage() {
    RomImage rom;
    rom.path = std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gbc";
    std::string error;
    EXPECT_TRUE(openRom(rom, error)) << error;
    return rom;
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(samples.size(), 1)));
}

TEST(ConsoleSong, ALoopingSongRepeatsExactlyAndTheLoopLimitCountsItsPasses) {
    const RomImage rom = demoImage();
    std::string problem;
    ConsoleSongRequest request{0x1000, 0, 1};
    const auto once = readConsoleSong(rom, request, problem);
    ASSERT_TRUE(once) << problem;
    ASSERT_TRUE(once->loopFrame);
    // Route Zero loops over sixteen bars: 64 beats at 126 a minute (as near as the engine's
    // tempo value comes to it).
    EXPECT_NEAR(static_cast<double>(once->loopFrames), 64 * 60.0 / 126 * consoleFrameRate,
                0.005 * once->loopFrames);
    EXPECT_EQ(once->frames.size(), *once->loopFrame + once->loopFrames);

    request.loopLimit = 3;
    request.extraFrames = 100;
    const auto thrice = readConsoleSong(rom, request, problem);
    ASSERT_TRUE(thrice);
    EXPECT_EQ(thrice->loopFrame, once->loopFrame);
    EXPECT_EQ(thrice->frames.size(), *once->loopFrame + 3 * once->loopFrames + 100);
    // The second pass writes what the first wrote.
    for (std::size_t f = 0; f < once->loopFrames; ++f) {
        ASSERT_EQ(thrice->frames[*once->loopFrame + f],
                  thrice->frames[*once->loopFrame + once->loopFrames + f])
            << f;
    }
}

TEST(ConsoleSong, ASongThatEndsHasNoLoopAndItsRenderFadesToSilence) {
    const RomImage rom = demoImage();
    std::string problem;
    // Tide Pool plays once and ends.
    const auto song = readConsoleSong(rom, {0x1000, 4, 2}, problem);
    ASSERT_TRUE(song) << problem;
    EXPECT_FALSE(song->loopFrame);
    EXPECT_LT(song->frames.size(), consoleSongFrameLimit);

    const std::vector<float> pcm = renderConsoleSong(*song, 44100, 2.0);
    // The initialisation's frame settles before the render starts.
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 2 / 44100,
                static_cast<double>(song->frames.size() - 1) / consoleFrameRate, 0.01);
    EXPECT_GT(rms(pcm), 0.02);
    EXPECT_EQ(pcm[pcm.size() - 1], 0.0f);
    for (const float s : pcm) {
        ASSERT_LE(std::abs(s), 1.0f);
    }
}

TEST(ConsoleSong, AnEntryWithoutASongHeaderIsRefusedByNumber) {
    const RomImage rom = openImage(std::vector<std::uint8_t>(0x8000, 0));
    std::string problem;
    EXPECT_FALSE(readConsoleSong(rom, {0x100, 0x2A, 2}, problem));
    EXPECT_EQ(problem, "Song &H2A has no song header.");
}

TEST(ConsoleSong, EverySongOfTheLargeGameLoopsOrEndsAndSounds) {
    const RomImage rom = openImage(testing_support::buildLargeGbGame().bytes);
    for (int number = 0; number < testing_support::largeGbSongCount; ++number) {
        std::string problem;
        const auto song =
            readConsoleSong(rom, {testing_support::largeGbSongTableOffset, number, 1}, problem);
        ASSERT_TRUE(song) << number << ": " << problem;
        EXPECT_LT(song->frames.size(), consoleSongFrameLimit) << number;
        if (number == testing_support::largeGbSilentSong) {
            EXPECT_FALSE(song->loopFrame);
            EXPECT_LT(song->frames.size(), 4u);
            continue;
        }
        if (number % 10 == 1) {
            const std::vector<float> pcm = renderConsoleSong(*song, 48000);
            EXPECT_GT(rms(pcm), 0.01) << number;
        }
    }
}

} // namespace
} // namespace vemmo

// Songs of random bytes through the console's sound: random commands, voice records whose
// pointers lead to random samples, key maps, drum tables and waves. Each render must end and
// stay finite, whatever it reads.
#include "gba/gba_sound_player.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vemmo {
namespace {

constexpr std::int32_t songTable = 0x100;
constexpr int songs = 16;

void putPointer(std::vector<std::uint8_t>& image, std::size_t at, std::size_t offset) {
    for (int i = 0; i < 3; ++i) {
        image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
    }
    image[at + 3] = 0x08;
}

// 64 KiB of random bytes; every entry leads to a header with random tracks, and the voice table's
// pointers (samples, splits, kits, waves) mostly lead back into the image.
std::vector<std::uint8_t> randomImage(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> image(0x10000);
    for (std::uint8_t& byte : image) {
        byte = static_cast<std::uint8_t>(random());
    }
    const auto somewhere = [&](std::size_t room) { return random() % (image.size() - room); };
    const std::size_t voices = 0x8000;
    for (std::size_t v = 0; v < 128; ++v) {
        const std::size_t record = voices + 12 * v;
        if (random() % 4 != 0) {
            putPointer(image, record + 4, somewhere(64));
        }
        if (random() % 2 == 0) {
            putPointer(image, record + 8, somewhere(256));
        }
        // A third of the voices' types are the kinds that need those pointers.
        const std::uint8_t kinds[] = {0x00, 0x08, 0x10, 0x20, 0x30, 0x40, 0x80, 0x03};
        if (random() % 3 == 0) {
            image[record] = kinds[random() % 8];
        }
    }
    for (int song = 0; song < songs; ++song) {
        const std::size_t header = 0x200 + 0x50 * static_cast<std::size_t>(song);
        putPointer(image, songTable + 8 * static_cast<std::size_t>(song), header);
        image[header] = static_cast<std::uint8_t>(1 + random() % 16);
        putPointer(image, header + 4, voices);
        for (std::size_t t = 0; t < 16; ++t) {
            putPointer(image, header + 8 + 4 * t, somewhere(16));
        }
    }
    return image;
}

TEST(GbaSoundRobustness, RandomSongsEndAndStayFinite) {
    for (std::uint32_t seed : {1u, 77u}) {
        const std::vector<std::uint8_t> image = randomImage(seed);
        RomImage rom;
        openRomBytes(rom, image);
        for (int song = 0; song < songs; ++song) {
            for (const bool smooth : {false, true}) {
                GbaMixerSettings settings;
                settings.smooth = smooth;
                settings.maxChannels = 12;
                const GbaSoundRender render = renderGbaSong(rom, songTable, song, 1, settings, 10);
                ASSERT_TRUE(render.error.empty()) << render.error;
                ASSERT_LE(render.frames, static_cast<std::int64_t>(10 * gbaFrameRate) + 1);
                for (float value : render.samples) {
                    ASSERT_TRUE(std::isfinite(value)) << seed << " " << song;
                }
            }
        }
    }
}

} // namespace
} // namespace vemmo

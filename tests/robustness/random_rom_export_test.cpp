// Every song of ROM images made of random bytes, exported one after another by one program as a
// user would: each export must end, and every file it writes must be one that midicsv reads.
// The images are random apart from the pointers that lead from the song table to each song's
// header and tracks, so that the interpreters run over random command bytes rather than stopping
// at the first pointer that does not qualify.
#include "fixtures/cli_runner.h"
#include "fixtures/fake_host.h"
#include "fixtures/temp_paths.h"
#include "ui/commands/song_export.h"
#include "ui/model/program.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vemmo {
namespace {

using Image = std::vector<std::uint8_t>;

constexpr std::int32_t songTableOffset = 0x100;
constexpr int songCount = 24;
// Fixed seeds: the same images on every run and every machine (mt19937's sequence is fixed).
constexpr std::uint32_t seeds[] = {1, 2, 3, 20240601};

Image randomBytes(std::mt19937& random, std::size_t size) {
    Image image(size);
    for (std::uint8_t& byte : image) {
        byte = static_cast<std::uint8_t>(random());
    }
    return image;
}

std::int32_t offsetWithin(std::mt19937& random, const Image& image, std::int32_t room) {
    return static_cast<std::int32_t>(random() % (image.size() - static_cast<std::size_t>(room)));
}

void putGbaPointer(Image& image, std::int32_t at, std::int32_t offset) {
    for (int i = 0; i < 3; ++i) {
        image[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(offset >> (8 * i));
    }
    image[static_cast<std::size_t>(at + 3)] = 0x08;
}

// 64 KiB of random bytes; each song table entry points at a header somewhere in the image, whose
// random track count byte stays as it is and whose 15 track pointers point at random places.
Image randomGbaImage(std::uint32_t seed) {
    std::mt19937 random(seed);
    Image image = randomBytes(random, 0x10000);
    for (int song = 0; song < songCount; ++song) {
        const std::int32_t header = offsetWithin(random, image, 8 + 4 * 15);
        putGbaPointer(image, songTableOffset + 8 * song, header);
        putGbaPointer(image, header + 4, offsetWithin(random, image, 12 * 128));
        for (int track = 0; track < 15; ++track) {
            putGbaPointer(image, header + 8 + 4 * track, offsetWithin(random, image, 1));
        }
    }
    return image;
}

std::uint16_t randomBankAddress(std::mt19937& random) {
    return static_cast<std::uint16_t>(0x4000 + random() % 0x4000);
}

// 4 banks of random bytes; each song table entry names bank 1-3 and an address in it, and the
// header's four channel entries point at random addresses of that bank.
Image randomGbImage(std::uint32_t seed) {
    std::mt19937 random(seed);
    Image image = randomBytes(random, 4 * 0x4000);
    for (int song = 0; song < songCount; ++song) {
        const auto bank = static_cast<std::uint8_t>(1 + random() % 3);
        const auto header = static_cast<std::uint16_t>(0x4000 + random() % (0x4000 - 12));
        const std::size_t entry = songTableOffset + 3 * song;
        image[entry] = bank;
        image[entry + 1] = static_cast<std::uint8_t>(header & 0xFF);
        image[entry + 2] = static_cast<std::uint8_t>(header >> 8);
        const std::size_t headerOffset = bank * 0x4000 + (header - 0x4000);
        for (int channel = 0; channel < 4; ++channel) {
            const std::uint16_t start = randomBankAddress(random);
            image[headerOffset + 3 * channel + 1] = static_cast<std::uint8_t>(start & 0xFF);
            image[headerOffset + 3 * channel + 2] = static_cast<std::uint8_t>(start >> 8);
        }
    }
    return image;
}

void writeImage(const std::filesystem::path& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    ASSERT_TRUE(out) << path;
}

struct Engine {
    const char* keyword;
    const char* extension;
    Image (*image)(std::uint32_t seed);
};

void exportEverySong(const Engine& engine) {
    const std::filesystem::path folder = testing_support::testTempDir();
    int written = 0;
    int refused = 0;
    for (const std::uint32_t seed : seeds) {
        const std::filesystem::path rom =
            folder / ("random" + std::to_string(seed) + "." + engine.extension);
        writeImage(rom, engine.image(seed));
        testing_support::FakeHost host;
        Program program;
        program.host = &host;
        program.programFolder = folder.string() + "/";
        for (int song = 0; song < songCount; ++song) {
            const std::string where =
                "seed " + std::to_string(seed) + ", song " + std::to_string(song);
            ExportRequest request;
            request.romPath = rom.string();
            request.songTableOffset = songTableOffset;
            request.songNumber = song;
            request.loopLimit = 2;
            request.engine = engine.keyword;
            request.trackName = "Random - " + where;
            request.outputPath = (folder / ("song" + std::to_string(song) + ".mid")).string();

            const ExportResult result = exportSongFile(program, request);
            if (!result.ok) {
                // Random pointers lead beyond the image: such a song is refused, and no file is
                // left.
                EXPECT_NE(result.message.find("reads past the end of the ROM"), std::string::npos)
                    << where << ": " << result.message;
                EXPECT_FALSE(std::filesystem::exists(request.outputPath)) << where;
                EXPECT_FALSE(program.session.playing) << where;
                ++refused;
                continue;
            }
            ++written;
            EXPECT_LE(program.session.tick, program.exportTickLimit) << where;
            EXPECT_FALSE(program.session.playing) << where;
            ASSERT_FALSE(host.messages.empty()) << where;
            EXPECT_EQ(host.messages.back().text, "MIDI File Successfully Written") << where;

            const auto csv = testing_support::runProgram("midicsv", {request.outputPath}, folder);
            EXPECT_EQ(csv.exitCode, 0) << where << ": " << csv.err;
            EXPECT_TRUE(csv.out.ends_with("0, 0, End_of_file\n")) << where;
            std::filesystem::remove(request.outputPath);
        }
    }
    EXPECT_GT(written, 0) << "random images still hold songs that stay inside them";
    ::testing::Test::RecordProperty("refused", refused);
}

TEST(RandomRomExport, EveryGbaSongEndsAndMidicsvReadsEveryFile) {
    exportEverySong({"sapphire", "gba", randomGbaImage});
}

TEST(RandomRomExport, EveryGbSongEndsAndMidicsvReadsEveryFile) {
    exportEverySong({"pkmngbc", "gbc", randomGbImage});
}

} // namespace
} // namespace vemmo

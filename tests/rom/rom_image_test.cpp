/*
 * Checks how ROM bytes are opened, shared and read. Images are built in memory or written to a
 * temporary folder, opened into a RomImage and read through the byte and pointer readers, which
 * return file offsets or noPointer. The Game Boy readers share state through `lastBank`, so the
 * order of their calls matters. An image may also borrow bytes through `sharedFile`, but only for
 * the path they were read from, and closing it detaches the image without touching those bytes.
 */
#include "fixtures/temp_paths.h"
#include "rom/rom_image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

RomImage imageOf(std::vector<std::uint8_t> bytes) {
    RomImage rom;
    openRomBytes(rom, std::move(bytes));
    return rom;
}

// Pointers are little-endian addresses with the ROM at 0x08000000: 8C 5C 45 08 is 0x08455C8C,
// which gives offset 0x455C8C. Offset 0 is a valid result, so failure needs the separate value
// noPointer.
TEST(ReadGbaPointer, OnlyATopByteOf08Qualifies) {
    const std::pair<std::vector<std::uint8_t>, std::int32_t> cases[] = {
        {{0x8C, 0x5C, 0x45, 0x08}, 0x455C8C},
        {{0x00, 0x00, 0x00, 0x08}, 0},
        {{0xFF, 0xFF, 0xFF, 0x08}, 0xFFFFFF},
        {{0x00, 0x00, 0x00, 0x00}, noPointer},
        {{0x8C, 0x5C, 0x45, 0x09}, noPointer},
        {{0x8C, 0x5C, 0x45}, noPointer}, // top byte beyond the end of the file
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(readGbaPointer(imageOf(bytes), 0), expected) << ::testing::PrintToString(bytes);
    }
}

// A banked pointer is a bank byte and a little-endian address, and only 0x4000 to 0x7FFF
// qualifies. 05 00 40 gives 5 * 0x4000 = 0x14000; the near pointer 00 50 then reuses bank 5 and
// gives 0x15000. The rejected ones hold 0x3FFF and 0x8000, just outside the window.
TEST(ReadGbPointers, BankedPointerSetsTheBankOfLaterNearPointers) {
    RomImage rom =
        imageOf({0x05, 0x00, 0x40, 0x00, 0x50, 0x05, 0xFF, 0x3F, 0x07, 0x00, 0x80, 0x00, 0x40});
    // This read has to come first, while `lastBank` still has its initial value.
    EXPECT_EQ(readGbNearPointer(rom, 11), 0) << "bank 0 before any banked pointer";
    EXPECT_EQ(readGbBankedPointer(rom, 0), 5 * 0x4000);
    EXPECT_EQ(rom.lastBank, 5);
    EXPECT_EQ(readGbNearPointer(rom, 3), 5 * 0x4000 + 0x1000);
    EXPECT_EQ(readGbBankedPointer(rom, 5), noPointer);
    EXPECT_EQ(readGbBankedPointer(rom, 8), noPointer);
    // The pointer at 8 names bank 7, so storing the bank before checking the address would show
    // here.
    EXPECT_EQ(rom.lastBank, 5) << "a rejected banked pointer leaves the bank alone";
    EXPECT_EQ(readGbNearPointer(rom, 6), noPointer);
}

TEST(ReadByte, ReadsOutsideTheFileGiveZero) {
    RomImage rom = imageOf({0xAB});
    EXPECT_EQ(readByte(rom, 0), 0xAB);
    EXPECT_EQ(readByte(rom, 1), 0);
    EXPECT_EQ(readByte(rom, -1), 0);
    // The extreme offsets catch bounds checks done in 32 bits, where adding 3 to 0x7FFFFFFF would
    // overflow.
    EXPECT_EQ(readGbaPointer(rom, 0x7FFFFFFF), noPointer);
    EXPECT_EQ(readGbaPointer(rom, -2147483647 - 1), noPointer);
}

TEST(OpenRom, ReadsTheFileAndReleasesItAtClose) {
    const auto path = testing_support::testTempDir() / "rom.gba";
    {
        // The inner block closes the stream, so the bytes are on disk before the ROM is opened.
        std::ofstream out(path, std::ios::binary);
        out.write("\x8C\x5C\x45\x08", 4);
    }
    RomImage rom;
    rom.path = path.string();
    // Neither opening nor closing may reset the bank, so it is set to a value that a fresh image
    // would not have.
    rom.lastBank = 3;
    std::string error;
    ASSERT_TRUE(openRom(rom, error)) << error;
    EXPECT_EQ(readGbaPointer(rom, 0), 0x455C8C);
    closeRom(rom);
    EXPECT_FALSE(rom.isOpen);
    EXPECT_EQ(readByte(rom, 0), 0);
    EXPECT_EQ(rom.lastBank, 3);
}

TEST(OpenRom, ASharedFileServesTheReadsOfItsPathOnly) {
    const auto folder = testing_support::testTempDir();
    const auto path = folder / "rom.gba";
    {
        std::ofstream out(path, std::ios::binary);
        out.write("\x11\x22", 2);
    }
    std::string error;
    const auto shared = readRomFile(path.string(), error);
    ASSERT_NE(shared, nullptr) << error;
    EXPECT_EQ(std::vector<std::uint8_t>(shared->bytes().begin(), shared->bytes().end()),
              (std::vector<std::uint8_t>{0x11, 0x22}));
    // Changed on disk after it was read: the sessions on the shared bytes do not see it.
    {
        // Opening for output truncates the file to one byte, so the 0x22 read at offset 1 below
        // can only come from the shared bytes.
        std::ofstream out(path, std::ios::binary);
        out.write("\x33", 1);
    }
    RomImage rom;
    rom.sharedFile = shared;
    rom.path = path.string();
    ASSERT_TRUE(openRom(rom, error)) << error;
    EXPECT_EQ(readByte(rom, 1), 0x22);
    EXPECT_TRUE(rom.bytes.empty()) << "no copy of its own";
    closeRom(rom);
    EXPECT_EQ(readByte(rom, 1), 0);
    EXPECT_EQ(shared->size, 2u) << "closing an image leaves the shared bytes alone";

    // `sharedFile` is still set here. As other.gba does not exist, the open fails instead of
    // falling back to the bytes of rom.gba.
    rom.path = (folder / "other.gba").string();
    EXPECT_FALSE(openRom(rom, error)) << "another path is read from its own file";
    EXPECT_NE(error.find("other.gba"), std::string::npos) << error;

    EXPECT_EQ(readRomFile((folder / "none.gba").string(), error), nullptr);
    EXPECT_NE(error.find("none.gba: No such file"), std::string::npos) << error;
}

TEST(OpenRom, ASharedFileReadInPartsHoldsEveryByteOfTheFile) {
    const auto folder = testing_support::testTempDir();
    const auto path = folder / "large.gba";
    // 9 MiB and 3 bytes: parts of uneven size, the last one short.
    std::vector<std::uint8_t> bytes((std::size_t{9} << 20) + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // With 9,437,187 bytes, 2 readers leave one byte over and 8 leave three, while 3 divide the
    // size evenly, so both kinds of split are covered.
    for (const int readers : {1, 2, 3, 8}) {
        std::string error;
        const auto shared = readRomFile(path.string(), error, readers);
        ASSERT_NE(shared, nullptr) << error;
        ASSERT_EQ(shared->size, bytes.size()) << readers << " readers";
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), shared->bytes().begin()))
            << readers << " readers";
    }
    // A folder is no file, however many readers.
    std::string error;
    EXPECT_EQ(readRomFile(folder.string(), error, 4), nullptr);
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
}

// On Linux a folder can be opened for reading and only the read fails, so checking the open alone
// would not catch the second case.
TEST(OpenRom, MissingFileOrFolderIsReportedWithPathAndReason) {
    const auto folder = testing_support::testTempDir();
    const std::pair<std::string, std::string> cases[] = {
        {(folder / "no_such_rom.gba").string(), "No such file"},
        {folder.string(), "directory"},
    };
    for (const auto& [path, reason] : cases) {
        RomImage rom;
        rom.path = path;
        std::string error;
        EXPECT_FALSE(openRom(rom, error));
        EXPECT_FALSE(rom.isOpen);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

} // namespace
} // namespace vemmo

/*
 * Checks how a file's extension decides where its four-byte header code is read, and how short or
 * unreadable files are reported. The first tests cover the text after the last dot and the offset
 * it selects. The others write small files with codes at offset 172, 319 or both, and compare the
 * status, code, length and error that come back.
 */
#include "catalog/rom_identification.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::writeFakeRom;

TEST(Getext, TakesWhatFollowsTheLastDot) {
    const std::pair<std::string, std::string> cases[] = {
        {"game.gba", "gba"},
        {"/roms/Game.GBC", "GBC"},
        {"/roms/archive.tar.gb", "gb"},
        {"/roms/game", ""},
        {"/roms.old/game", "old/game"}, // a dot in a folder name counts as well
        {"game.", ""},
        {"", ""},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(getext(path), extension) << path;
    }
}

TEST(RomCodeOffset, OnlyLowerCaseGameBoyExtensionsUseTheGameBoyHeader) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"gb", 319},  {"gbc", 319}, {"GB", 172}, {"GBC", 172},
        {"gba", 172}, {"bin", 172}, {"", 172},   {"zip", 172},
    };
    for (const auto& [extension, offset] : cases) {
        EXPECT_EQ(romCodeOffset(extension), offset) << extension;
    }
}

TEST(ReadRomHeaderCode, ReadsTheCodeAtTheExtensionsOffset) {
    const auto dir = testing_support::testTempDir();
    struct Case {
        std::string name;
        std::string codeAt172;
        std::string codeAt319;
        std::int64_t length;
        std::string expected;
    };
    // Where both offsets hold a code, the result shows which one was read: UPPER.GBC gives the
    // code at 172 because the extension is compared with its case. 176 is 172 + 4 and 323 is 319 +
    // 4, the shortest files that hold their whole code.
    const Case cases[] = {
        {"exact.gba", "AXVE", "", 176, "AXVE"},
        {"game.bin", "BPEE", "", 1024, "BPEE"},
        {"noext", "AGSE", "", 400, "AGSE"},
        {"color.gbc", "XXXX", "AAUE", 400, "AAUE"},
        {"mono.gb", "XXXX", "APSE", 323, "APSE"},
        {"UPPER.GBC", "AXVE", "AAUE", 400, "AXVE"},
        // A Game Boy file too short for its code: the missing bytes read as 0.
        {"short.gb", "", "AB", 321, std::string("AB\0\0", 4)},
        {"shorter.gbc", "", "", 200, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        writeFakeRom(path, c.codeAt172, 172, c.length);
        if (!c.codeAt319.empty()) {
            // Opening for reading and writing keeps the bytes already there; opening for output
            // alone would empty the file.
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(319);
            // Writes no further than the planned length, so short.gb with 321 bytes gets 321 - 319
            // = 2 bytes and does not grow.
            out.write(c.codeAt319.data(),
                      static_cast<std::streamsize>(std::min<std::int64_t>(4, c.length - 319)));
        }
        const RomHeaderCode header = readRomHeaderCode(path.string());
        EXPECT_EQ(header.status, RomHeaderCode::Status::Read) << c.name;
        EXPECT_EQ(header.code, c.expected) << c.name;
        EXPECT_EQ(header.length, c.length) << c.name;
    }
}

TEST(ReadRomHeaderCode, RefusesShortAndUnreadableFilesNamingThem) {
    const auto dir = testing_support::testTempDir();
    // 175 bytes is one short of 172 + 4, so the last byte of the code is missing.
    const auto shortRom = writeFakeRom(dir / "short.gba", "AXVE", 172, 175).string();
    RomHeaderCode header = readRomHeaderCode(shortRom);
    EXPECT_EQ(header.status, RomHeaderCode::Status::TooShort);
    EXPECT_EQ(header.error, shortRom + ": 175 bytes, shorter than the 176 bytes of a ROM header");

    const std::string missing = (dir / "missing.gba").string();
    header = readRomHeaderCode(missing);
    EXPECT_EQ(header.status, RomHeaderCode::Status::Unreadable);
    EXPECT_EQ(header.error.rfind(missing + ": ", 0), 0u) << header.error;

    header = readRomHeaderCode(dir.string());
    EXPECT_EQ(header.status, RomHeaderCode::Status::Unreadable) << "a folder is no ROM";
}

} // namespace
} // namespace vemmo

#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace vemmo {
namespace {

using testing_support::GbaRomSpec;
using testing_support::GbaSongSpec;

struct CliExport : ::testing::Test {
    std::filesystem::path folder = testing_support::testTempDir();
    std::string rom = (folder / "game.gba").string();
    std::string errors = (folder / "stderr.txt").string();

    void SetUp() override {
        GbaRomSpec spec;
        spec.songTableOffset = 0x100;
        GbaSongSpec silent;
        silent.tracks = {{0xB1}};
        GbaSongSpec tune;
        tune.tracks = {{0xBE, 0x64, 0xD0, 0x3C, 0x64, 0x98, 0xB1}};
        spec.songs = {silent, tune};
        testing_support::writeGbaRom(spec, rom);
    }

    // Runs vemmo-cli with `arguments`; returns its exit status.
    int run(const std::string& arguments) {
        const std::string command =
            std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli " + arguments + " 2>'" + errors + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string read(const std::string& path) {
        std::string error;
        return readWholeFile(path, error).value_or("");
    }
};

TEST_F(CliExport, SongNumbersAndOffsetsAreReadLikeTheWindowsFieldsOrAs0x) {
    const char* forms[][2] = {{"&H100", "&H1"}, {"0x100", "0x1"}, {"256", "1"}, {" &h100 ", "1.0"}};
    std::string first;
    for (const auto& form : forms) {
        SCOPED_TRACE(form[0]);
        const std::string out = (folder / "song.mid").string();
        std::filesystem::remove(out);
        EXPECT_EQ(run("export '" + rom + "' --table '" + form[0] + "' --song '" + form[1] +
                      "' --loops 1 -o '" + out + "'"),
                  0)
            << read(errors);
        EXPECT_EQ(read(errors), "Vemmo: MIDI File Successfully Written\n");
        const std::string bytes = read(out);
        EXPECT_EQ(bytes.size(), 22u + 16u) << "volume, note on, note off and the end: song 1";
        if (first.empty()) {
            first = bytes;
        }
        EXPECT_EQ(bytes, first);
    }
}

TEST_F(CliExport, FailuresExitWithANonZeroStatusAndSayWhy) {
    const std::string missingFolder = (folder / "none" / "x.mid").string();
    EXPECT_NE(run("export '" + rom + "' --table 0x100 --song 1 -o '" + missingFolder + "'"), 0);
    EXPECT_NE(read(errors).find(missingFolder + ": No such file or directory"), std::string::npos)
        << read(errors);

    const std::string out = (folder / "x.mid").string();
    EXPECT_NE(run("export '" + rom + "' --table 0x100 --song 1 --loops 0 -o '" + out + "'"), 0);
    EXPECT_EQ(read(errors),
              "No Loop Limit Set: A loop limit MUST be set when exporting to .MID!\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    EXPECT_NE(run("export '" + (folder / "none.gba").string() + "' --table 0x100 --song 1 -o '" +
                  out + "'"),
              0);
    EXPECT_NE(read(errors).find("none.gba"), std::string::npos) << read(errors);
    EXPECT_FALSE(std::filesystem::exists(out)) << "no file is left behind";
}

TEST_F(CliExport, GbEngineExportsAGameBoyColorSongAndListsItsChannelStarts) {
    testing_support::GbSongSpec song;
    song.channels = {{{0xD8, 0x01, 0xF0, 0xD4, 0x11, 0xFF}}, {{0xFF}}, {{0xFF}}, {{0xFF}}};
    testing_support::GbRomSpec spec;
    spec.songs = {song};
    const std::string gbc = testing_support::writeGbRom(spec, folder / "game.gbc").string();
    const std::string out = (folder / "gb.mid").string();
    EXPECT_EQ(
        run("export '" + gbc + "' --engine gb --table 0x100 --song 0 --loops 1 -o '" + out + "'"),
        0)
        << read(errors);
    EXPECT_EQ(read(errors), "Vemmo: 4100\nVemmo: 4200\nVemmo: 4300\nVemmo: 4400\n"
                            "Vemmo: MIDI File Successfully Written\n");
    const std::string bytes = read(out);
    ASSERT_EQ(bytes.size(), 22u + 7u + 4u + 4u) << "the start tempo, the note-on, the end";
    EXPECT_EQ(bytes.substr(22, 4), std::string("\x00\xFF\x51\x03", 4));

    EXPECT_NE(run("export '" + gbc + "' --engine nes --table 0x100 --song 0 -o '" + out + "'"), 0);
}

} // namespace
} // namespace vemmo

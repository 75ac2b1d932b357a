// A data folder naming one GBA game and a ROM of two songs for it: song 0 plays one note and
// ends, song 1 loops forever.
#pragma once

#include "fixtures/data_folder_builder.h"
#include "fixtures/gba_rom_builder.h"
#include "fixtures/temp_paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace vemmo::testing_support {

class PlayGame : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testTempDir();
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"AXVE, Test Game, sapphire, test, testmap, &H100, 0, 1", "ENDFILE"}));
        writeDataFile(folder, "test.lst",
                      crlfLines({"Songs", "0000 Short", "0001 Loop & Loop", "END", "ENDFILE"}));
        writeDataFile(folder, "testmap.map", crlfLines({"ENDFILE"}));
        GbaSongPlan shortSong;
        shortSong.tracks = {{0xBD, 0, 0xBE, 100, 0xD7, 60, 100, 0x8C, 0xB1}};
        GbaSongPlan loopSong;
        loopSong.tracks = {{label("a"), 0xD7, 64, 100, 0x8C, 0xB2, pointerTo("a")}};
        GbaRomPlan plan;
        plan.songs = {shortSong, loopSong};
        romPath = (folder / "game.gba").string();
        writeGbaRom(plan, romPath);
        // The header code the catalogue knows the game by.
        std::fstream rom(romPath, std::ios::in | std::ios::out | std::ios::binary);
        rom.seekp(0xAC);
        rom.write("AXVE", 4);
        dataFolder = (folder / "data").string();
    }

    std::filesystem::path folder;
    std::string romPath;
    std::string dataFolder;
};

} // namespace vemmo::testing_support

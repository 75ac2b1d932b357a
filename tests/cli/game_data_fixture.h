// A data folder with one game of each kind and the ROMs that name them, for the command tests.
#pragma once

#include "fixtures/cli_runner.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"

#include <gtest/gtest.h>

namespace vemmo::testing_support {

// Command tests derive from this. The cli method passes its arguments on unchanged, so a test that
// wants this catalogue must give --data with dataFolder itself.
class GameDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testTempDir();
        // The quotes keep the comma inside the title. NOLE names a song list that is not written
        // here, and BADE has a message where the others name their list.
        writeDataFile(folder, "vemmo.lst",
                      crlfLines({
                          "AXVE, \"Ruby, Test\", sapphire, ruby, rubymap, &H45548C, 1, &H1C3",
                          "BADE, Bad Game, error, This ROM does not work yet, x, 0, 0, 0",
                          "CXX\xFF, Wild, m4a, w, w, 0, 0, 0",
                          "NOLE, No List, sapphire, nolist, nolist, &H100, 5, 6",
                          "ENDFILE",
                      }));
        // The list is out of numeric order and has a section without songs.
        writeDataFile(folder, "ruby.lst",
                      crlfLines({"Overworld", "015E Battle", "0001 Littleroot Town", "END", "Empty",
                                 "END", "Jingles", "0020 Fanfare", "END", "ENDFILE"}));
        dataFolder = (folder / "data").string();
    }

    // The default 512 bytes cover the GBA header code at 0xAC but end far short of the &H45548C
    // table offset given for AXVE.
    std::string rom(const std::string& name, const std::string& code, std::int64_t length = 512) {
        return writeFakeRom(folder / name, code, 0xAC, length).string();
    }

    CliRun cli(const std::vector<std::string>& arguments) {
        return runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder);
    }

    std::filesystem::path folder;
    std::string dataFolder;
};

} // namespace vemmo::testing_support

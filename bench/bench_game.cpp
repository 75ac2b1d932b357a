// vemmo-bench-game FOLDER [SONGS [ROM_MB]]: writes the generated game of the batch benchmark
// (500 songs in a 16 MiB ROM by default) with its data folder, for measuring whole processes:
//   vemmo-cli --data FOLDER/data export FOLDER/game.gba --all -o OUT --jobs N
// vemmo-bench-game --large FOLDER: writes the large GBA and GB games of the tests, their
// truncated and uncatalogued copies, and the data folder that catalogues them.
#include "fixtures/generated_songs.h"
#include "fixtures/large_games.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

int writeLarge(const char* folder) {
    const auto files = vemmo::testing_support::writeLargeGames(folder);
    for (const auto& path : {files.gba, files.gbaTruncated, files.gbaUncatalogued, files.gb,
                             files.gbTruncated, files.gbUncatalogued}) {
        std::cout << path.string() << "\n";
    }
    std::cout << (files.programFolder / "data").string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool large = argc > 1 && std::string(argv[1]) == "--large";
    if (large ? argc != 3 : (argc < 2 || argc > 4)) {
        std::cerr << "usage: vemmo-bench-game FOLDER [SONGS [ROM_MB]]\n"
                     "       vemmo-bench-game --large FOLDER\n";
        return 2;
    }
    try {
        if (large) {
            return writeLarge(argv[2]);
        }
        const int songs = argc > 2 ? std::atoi(argv[2]) : 500;
        const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 16;
        if (songs < 1 || songs > 65536 || megabytes < 0) {
            std::cerr << "SONGS must be 1 to 65536 and ROM_MB not negative\n";
            return 2;
        }
        const auto rom =
            vemmo::testing_support::writeGeneratedGame(argv[1], songs, megabytes * 1024 * 1024);
        std::cout << rom.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

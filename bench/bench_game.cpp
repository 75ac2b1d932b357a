// vemmo-bench-game FOLDER [SONGS [ROM_MB]]: writes the generated game of the batch benchmark
// (500 songs in a 16 MiB ROM by default) with its data folder, for measuring whole processes:
//   vemmo-cli --data FOLDER/data export FOLDER/game.gba --all -o OUT --jobs N
#include "fixtures/generated_songs.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: vemmo-bench-game FOLDER [SONGS [ROM_MB]]\n";
        return 2;
    }
    const int songs = argc > 2 ? std::atoi(argv[2]) : 500;
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 16;
    if (songs < 1 || songs > 65536 || megabytes < 0) {
        std::cerr << "SONGS must be 1 to 65536 and ROM_MB not negative\n";
        return 2;
    }
    try {
        const auto rom =
            vemmo::testing_support::writeGeneratedGame(argv[1], songs, megabytes * 1024 * 1024);
        std::cout << rom.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

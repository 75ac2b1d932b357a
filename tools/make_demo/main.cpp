// vemmo-make-demo: builds a demo cartridge image from its song sources.
#include "make_demo/cartridge.h"
#include "util/text_file.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

// Builds the whole image in memory before it writes anything, so a source that fails to build
// leaves the output file untouched. Wrong arguments or a help request end inside the parse macro,
// before the try block. A failed write or an exception puts its message on standard error and
// returns 1; success prints one summary line and returns 0.
int main(int argc, char** argv) {
    CLI::App app{"Builds a Vemmo demo cartridge image from its song sources", "vemmo-make-demo"};
    std::string cartridgePath;
    std::string outputPath;
    app.add_option("cartridge", cartridgePath, "The cartridge source (it names its song files)")
        ->required();
    app.add_option("-o,--output", outputPath, "The image file to write")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        const vemmo::demo::BuiltImage image = vemmo::demo::buildCartridge(cartridgePath);
        std::string error;
        const std::string bytes(image.bytes.begin(), image.bytes.end());
        if (!vemmo::writeWholeFile(outputPath, bytes, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << outputPath << ": " << image.format << " cartridge " << image.code << ", "
                  << image.songs.size() << " songs, " << image.bytes.size() << " bytes\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

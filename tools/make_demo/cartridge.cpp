// Choosing the format of a cartridge source and reading its song files.
#include "make_demo/cartridge.h"

#include <filesystem>

namespace vemmo::demo {

// Sorts the lines in one pass: the words both formats share fill the fields, and the rest goes to
// otherLines for the format's builder to judge. The format supplies the title's limit and the
// reading of a drum's value. If title, code or songtable is repeated, the last one counts.
CartridgeSource readCartridgeSource(const std::vector<SourceLine>& lines, std::size_t titleLength,
                                    const std::function<int(const SourceLine&)>& drumValue) {
    CartridgeSource cartridge;
    if (lines.empty()) {
        throw std::runtime_error("the cartridge file is empty");
    }
    // Errors about the cartridge as a whole point to its first line.
    cartridge.place = lines[0].place;
    bool songTableGiven = false;
    for (const SourceLine& line : lines) {
        const std::string& word = line.words[0];
        // buildCartridge has acted on this line before it calls a builder.
        if (word == "format") {
            continue;
        }
        if (word == "title") {
            expectWordCount(line, 1, 1);
            if (line.words[1].size() > titleLength) {
                throw SourceError(line.place, "the title holds at most " +
                                                  std::to_string(titleLength) + " characters");
            }
            cartridge.title = line.words[1];
        } else if (word == "code") {
            expectWordCount(line, 1, 1);
            if (line.words[1].size() != 4) {
                throw SourceError(line.place, "the code is exactly 4 characters");
            }
            cartridge.code = line.words[1];
        } else if (word == "songtable") {
            expectWordCount(line, 1, 1);
            cartridge.songTable =
                static_cast<std::size_t>(parseIntegerIn(line.place, line.words[1], 0, 0xFFFFFF));
            // A flag of its own, since 0 is an offset the parser accepts and cannot mean "not
            // given".
            songTableGiven = true;
        } else if (word == "drum") {
            expectWordCount(line, 2, 2);
            // drumValue may read the third word, which the count check before it guarantees. A
            // repeated name takes the newer value.
            cartridge.drums[line.words[1]] = drumValue(line);
        } else if (word == "song") {
            expectWordCount(line, 1, 1);
            // Kept as a line; the builder loads the file later through its SongLoader.
            cartridge.songLines.push_back(line);
        } else {
            cartridge.otherLines.push_back(line);
        }
    }
    // A code that was given has 4 characters, so an empty one means there was no such line.
    if (cartridge.code.empty() || !songTableGiven || cartridge.songLines.empty()) {
        throw SourceError(cartridge.place,
                          "a cartridge needs its code, its songtable offset and at least one song");
    }
    return cartridge;
}

BuiltImage buildCartridge(const std::string& path) {
    const std::vector<SourceLine> lines = readSourceFile(path);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const SongLoader loadSong = [&](const std::string& name, const SourcePlace&) {
        return readSourceFile((folder / name).string());
    };
    // The first format line decides, wherever it stands in the file. The builder gets all the
    // lines, this one included.
    for (const SourceLine& line : lines) {
        if (line.words[0] != "format") {
            continue;
        }
        expectWordCount(line, 1, 1);
        if (line.words[1] == "gba") {
            return buildGbaCartridge(lines, loadSong);
        }
        if (line.words[1] == "gb") {
            return buildGbCartridge(lines, loadSong);
        }
        throw SourceError(line.place, "the format is gba or gb, not " + line.words[1]);
    }
    throw std::runtime_error(path + ": the cartridge names no format (format gba or format gb)");
}

} // namespace vemmo::demo

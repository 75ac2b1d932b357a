// Writing a catalogue record and its two data files, all or nothing.
#include "catalog/catalog_writing.h"

#include "catalog/song_list.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>

namespace vemmo {

namespace {

// The line end of the first line break in `content`; CR LF, the data files' own, when it has none.
std::string lineEndOf(std::string_view content) {
    const std::size_t at = content.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return "\r\n";
    }
    if (content[at] == '\n') {
        return "\n";
    }
    return at + 1 < content.size() && content[at + 1] == '\n' ? "\r\n" : "\r";
}

// Byte offset at which 1-based line `line` starts, with lines broken as splitLines breaks them.
std::size_t lineStart(std::string_view content, int line) {
    std::size_t at = 0;
    for (int current = 1; current < line && at < content.size(); ++current) {
        const std::size_t end = content.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            return content.size();
        }
        at = end + 1;
        if (content[end] == '\r' && at < content.size() && content[at] == '\n') {
            ++at;
        }
    }
    return at;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::optional<std::string> unwritableItem(const RomCatalogEntry& entry) {
    for (const char c : entry.code) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"') {
            return "The header code of this ROM holds bytes that cannot stand in a catalogue; "
                   "it cannot be added.";
        }
    }
    if (entry.name.find_first_of("\"\r\n") != std::string::npos) {
        return "The name \"" + entry.name +
               "\" holds a double quote or a line break, which cannot stand in a catalogue.";
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> allSongsListLines(std::int32_t songCount) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::max(songCount, 0)) + 3);
    lines.emplace_back("Songs");
    for (std::int32_t number = 0; number < songCount; ++number) {
        lines.push_back(padHex(number, 4));
    }
    lines.emplace_back("END");
    lines.emplace_back("ENDFILE");
    return lines;
}

std::string dataFileBaseName(const std::string& code) {
    std::string name;
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        name +=
            byte < 0x80 && std::isalnum(byte) != 0 ? static_cast<char>(std::tolower(byte)) : '_';
    }
    return name;
}

std::string catalogLine(const RomCatalogEntry& entry) {
    return "\"" + entry.code + "\", \"" + entry.name + "\", " + entry.engine + ", " +
           entry.songList + ", " + entry.instrumentMap + ", " + hexFieldText(entry.songTable) +
           ", " + std::to_string(entry.firstSong) + ", " + std::to_string(entry.lastSong);
}

CatalogAddition catalogAdditionPaths(const std::string& folder, const RomCatalogEntry& entry) {
    CatalogAddition paths;
    paths.catalogPath = folder + "vemmo.lst";
    paths.songListPath = folder + entry.songList + ".lst";
    paths.instrumentMapPath = folder + entry.instrumentMap + ".map";
    return paths;
}

std::optional<std::string> addCatalogEntry(const std::string& folder, const RomCatalogEntry& entry,
                                           std::int32_t songCount, CatalogAddition& written) {
    if (const auto problem = unwritableItem(entry)) {
        return problem;
    }
    written = catalogAdditionPaths(folder, entry);

    std::string catalogue;
    std::size_t insertAt = 0;
    std::string lineEnd = "\r\n";
    if (fileExists(written.catalogPath)) {
        std::string error;
        const auto content = readWholeFile(written.catalogPath, error);
        if (!content) {
            return error;
        }
        catalogue = *content;
        lineEnd = lineEndOf(catalogue);
        const std::vector<std::string> lines = splitLines(catalogue);
        auto listed = std::make_unique<RomCatalog>();
        readCatalog(*listed, lines, written.catalogPath);
        if (const int n = findCatalogEntry(*listed, entry.code); n != 0) {
            return written.catalogPath + " already lists the code [" + entry.code + "] (\"" +
                   listed->entries[static_cast<std::size_t>(n)].name + "\"); nothing is added.";
        }
        const CatalogEnd end = catalogEnd(lines);
        if (end.line == 0) {
            return written.catalogPath + " has no ENDFILE line; nothing is added.";
        }
        if (!end.startsLine) {
            return written.catalogPath + ", line " + std::to_string(end.line) +
                   ": ENDFILE does not stand at the start of its line; put it on a line of its "
                   "own. Nothing is added.";
        }
        insertAt = lineStart(catalogue, end.line);
    } else {
        catalogue = "ENDFILE\r\n";
    }
    for (const std::string* path : {&written.songListPath, &written.instrumentMapPath}) {
        if (fileExists(*path)) {
            return *path + " exists already; it is not overwritten, and nothing is added.";
        }
    }

    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        return folder + ": " + made.message();
    }
    std::string error;
    if (!writeWholeFile(written.songListPath, joinedLines(allSongsListLines(songCount)), error)) {
        return error;
    }
    const std::string map = "ENDFILE\r\n\r\nNothing after ENDFILE is read. Records above it (inst, "
                            "drum, noise, sust, envelopes) map the game's voices.\r\n";
    const auto undo = [&written] {
        std::error_code ignored;
        std::filesystem::remove(written.songListPath, ignored);
        std::filesystem::remove(written.instrumentMapPath, ignored);
    };
    if (!writeWholeFile(written.instrumentMapPath, map, error)) {
        undo();
        return error;
    }
    catalogue.insert(insertAt, catalogLine(entry) + lineEnd);
    if (!writeWholeFile(written.catalogPath, catalogue, error)) {
        undo();
        return error;
    }
    return std::nullopt;
}

} // namespace vemmo

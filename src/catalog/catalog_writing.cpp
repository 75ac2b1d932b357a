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
    // Only the first break counts: a file that mixes line ends is judged by its first line, and
    // only the line added later takes on the result.
    const std::size_t at = content.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return "\r\n";
    }
    if (content[at] == '\n') {
        return "\n";
    }
    // A CR followed by LF is one CR LF break; a CR followed by anything else, or by the end of the
    // text, is a break of its own.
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
        // CR LF has to count as one break. Counted as two, the line numbers would drift from those
        // catalogEnd and catalogRecordPlaces give, and the cut or insert would land in the wrong
        // line.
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

// The overload with an error code does not throw on a file system error but gives false, so a path
// that cannot be examined counts as missing. A folder of that name counts as existing.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Gives the text of the problem, or nothing when both the code and the name can stand between the
// double quotes catalogLine puts around them.
std::optional<std::string> unwritableItem(const RomCatalogEntry& entry) {
    for (const char c : entry.code) {
        // The cast matters where char is signed: the wildcard byte 0xFF would be -1 there and be
        // refused as a control character. As an unsigned byte it is 255 and passes.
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

// The catalogue's lines with ENDFILE's place; a problem naming the file when it has none of its
// own on a line.
std::optional<std::string> endOfCatalogue(const std::string& path, const std::string& content,
                                          std::size_t& insertAt) {
    const std::vector<std::string> lines = splitLines(content);
    const CatalogEnd end = catalogEnd(lines);
    if (end.line == 0) {
        return path + " has no ENDFILE line; nothing is added.";
    }
    // The new record goes in at the start of ENDFILE's line. If that line began with the tail of a
    // record broken after a comma, the insert would cut that record in two.
    if (!end.startsLine) {
        return path + ", line " + std::to_string(end.line) +
               ": ENDFILE does not stand at the start of its line; put it on a line of its "
               "own. Nothing is added.";
    }
    insertAt = lineStart(content, end.line);
    return std::nullopt;
}

// A data file's name that stays inside its folder.
bool staysInFolder(const std::string& name) {
    // Names with a separator are refused outright, not resolved, so "sub/list" is out although it
    // would lie below the folder. An empty name would otherwise give a file called just ".lst" or
    // ".map".
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// The files of a record in `folder`: its song list and its map.
std::vector<std::string> recordFiles(const std::string& folder, const RomCatalogEntry& entry) {
    // Holds none, one or two paths, the song list first. Which ones are present depends on the
    // entry alone, so calls for the same entry with different folders give lists that match index
    // by index; copyRecordFiles relies on this.
    std::vector<std::string> files;
    if (staysInFolder(entry.songList)) {
        files.push_back(folder + entry.songList + ".lst");
    }
    if (staysInFolder(entry.instrumentMap)) {
        files.push_back(folder + entry.instrumentMap + ".map");
    }
    return files;
}

// Compares the paths as text, placing the entry's names in `folder` whichever catalogue the entry
// came from. A record of another catalogue with the same base name therefore counts as naming the
// file.
bool namesFile(const RomCatalogEntry& entry, const std::string& folder, const std::string& path) {
    return folder + entry.songList + ".lst" == path ||
           folder + entry.instrumentMap + ".map" == path;
}

// Copies the song lists and maps that the records of `from`'s catalogue name into `folder`,
// leaving a file of that name there as it is. False with the problem when a copy fails.
std::optional<std::string> copyRecordFiles(const std::string& from, const std::string& content,
                                           const std::string& folder,
                                           std::vector<std::string>& copied) {
    // Collected only because the reader asks for it: the records that could be read have their
    // files copied, and the problems are not passed on.
    std::vector<CatalogProblem> problems;
    for (const CatalogRecordPlace& place :
         catalogRecordPlaces(splitLines(content), from + "vemmo.lst", problems)) {
        const std::vector<std::string> sources = recordFiles(from, place.entry);
        const std::vector<std::string> targets = recordFiles(folder, place.entry);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // A file the source folder lacks is no failure. The check of the target also covers
            // two records that share a file: the second finds the copy made for the first.
            if (!fileExists(sources[i]) || fileExists(targets[i])) {
                continue;
            }
            std::error_code error;
            std::filesystem::copy_file(sources[i], targets[i], error);
            if (error) {
                return targets[i] + ": " + error.message();
            }
            // Only files created here are listed, one at a time, because the caller's undo deletes
            // everything on this list, also after a failure halfway.
            copied.push_back(targets[i]);
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> allSongsListLines(std::int32_t songCount) {
    std::vector<std::string> lines;
    // The 3 are the lines "Songs", "END" and "ENDFILE". The max keeps a negative count from
    // turning into a huge unsigned size; such a count gives a list with no songs.
    lines.reserve(static_cast<std::size_t>(std::max(songCount, 0)) + 3);
    lines.emplace_back("Songs");
    for (std::int32_t number = 0; number < songCount; ++number) {
        // Song numbers are written in hexadecimal, padded to four digits: song 16 becomes "0010".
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
        // Bytes from 0x80 up are turned into "_" before isalnum is asked, since its answer for
        // them depends on the locale. Different codes can share a name: "AB-C" and "AB.C" both
        // give "ab_c".
        name +=
            byte < 0x80 && std::isalnum(byte) != 0 ? static_cast<char>(std::tolower(byte)) : '_';
    }
    return name;
}

std::string catalogLine(const RomCatalogEntry& entry) {
    // Nothing is checked or escaped here; addCatalogEntry runs unwritableItem on the code and the
    // name first, and any other caller has to do the same.
    return "\"" + entry.code + "\", \"" + entry.name + "\", " + entry.engine + ", " +
           entry.songList + ", " + entry.instrumentMap + ", " + hexFieldText(entry.songTable) +
           ", " + std::to_string(entry.firstSong) + ", " + std::to_string(entry.lastSong);
}

CatalogAddition catalogAdditionPaths(const std::string& folder, const RomCatalogEntry& entry) {
    CatalogAddition paths;
    // Paths are joined as plain text, hence the rule that the folder ends with "/": "data" would
    // give "datavemmo.lst".
    paths.catalogPath = folder + "vemmo.lst";
    paths.songListPath = folder + entry.songList + ".lst";
    paths.instrumentMapPath = folder + entry.instrumentMap + ".map";
    return paths;
}

bool catalogCodeMatches(const RomCatalogEntry& entry, const std::string& code) {
    // Brings the code to exactly four bytes, the length of a record's code: "AB" is compared as
    // "AB" and two spaces, "ABCDE" as "ABCD". A record "ABC" plus the wildcard then matches "ABCD"
    // and "ABCE" alike.
    std::string fixed = code.substr(0, 4);
    fixed.resize(4, ' ');
    return entry.code == fixed || (entry.code.size() == 4 && entry.code[3] == catalogWildcard &&
                                   entry.code.compare(0, 3, fixed, 0, 3) == 0);
}

std::optional<std::string> addCatalogEntry(const std::string& folder, const RomCatalogEntry& entry,
                                           std::int32_t songCount, CatalogAddition& written,
                                           const std::string& startFrom) {
    if (const auto problem = unwritableItem(entry)) {
        return problem;
    }
    // Replaces the whole struct, so a starting catalogue or copied files left from an earlier call
    // cannot reach undo, which would delete them.
    written = catalogAdditionPaths(folder, entry);

    std::string catalogue;
    std::size_t insertAt = 0;
    std::string lineEnd = "\r\n";
    // The catalogue this one is or starts from: its own, the other folder's, or none.
    std::string source = written.catalogPath;
    // The other folder matters only while this folder has no catalogue. It is only read: the
    // result is written to written.catalogPath, never back to `source`.
    if (!fileExists(source) && !startFrom.empty() && fileExists(startFrom + "vemmo.lst")) {
        source = startFrom + "vemmo.lst";
        written.startedFrom = source;
    }
    if (fileExists(source)) {
        std::string error;
        const auto content = readWholeFile(source, error);
        if (!content) {
            return error;
        }
        catalogue = *content;
        lineEnd = lineEndOf(catalogue);
        // On the heap because the catalogue holds 256 records of five strings each, a lot for the
        // stack.
        auto listed = std::make_unique<RomCatalog>();
        readCatalog(*listed, splitLines(catalogue), source);
        // A wildcard record counts as listing the code too, so a game already covered by "ABC"
        // plus the wildcard is refused as "ABCD".
        if (const int n = findCatalogEntry(*listed, entry.code); n != 0) {
            return source + " already lists the code [" + entry.code + "] (\"" +
                   listed->entries[static_cast<std::size_t>(n)].name + "\"); nothing is added.";
        }
        if (auto problem = endOfCatalogue(source, catalogue, insertAt)) {
            return problem;
        }
    } else {
        // insertAt is still 0 here, so the record goes in ahead of this ENDFILE.
        catalogue = "ENDFILE\r\n";
    }
    // Both files are checked before anything is written. Undo depends on it: it deletes these two
    // paths, which must therefore be files this call made.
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
    // The data files come first and the catalogue last, so a failure on the way never leaves a
    // catalogue that names files not yet written.
    if (!writeWholeFile(written.songListPath, joinedLines(allSongsListLines(songCount)), error)) {
        return error;
    }
    const std::string map = "ENDFILE\r\n\r\nNothing after ENDFILE is read. Records above it (inst, "
                            "drum, noise, sust, envelopes) map the game's voices.\r\n";
    // Errors are ignored because the caller is already returning the first problem, and a file
    // that was never made need not be there. A folder created above stays.
    const auto undo = [&written] {
        std::error_code ignored;
        std::filesystem::remove(written.songListPath, ignored);
        std::filesystem::remove(written.instrumentMapPath, ignored);
        for (const std::string& copy : written.copiedFiles) {
            std::filesystem::remove(copy, ignored);
        }
        written.copiedFiles.clear();
    };
    if (!writeWholeFile(written.instrumentMapPath, map, error)) {
        undo();
        return error;
    }
    if (!written.startedFrom.empty()) {
        // Runs before the new line is inserted, so `catalogue` still holds only the other folder's
        // records.
        if (auto problem = copyRecordFiles(startFrom, catalogue, folder, written.copiedFiles)) {
            undo();
            return problem;
        }
    }
    catalogue.insert(insertAt, catalogLine(entry) + lineEnd);
    if (!writeWholeFile(written.catalogPath, catalogue, error)) {
        undo();
        return error;
    }
    return std::nullopt;
}

std::optional<std::string> removeCatalogEntry(const std::string& folder, const std::string& code,
                                              std::span<const RomCatalogEntry> elsewhere,
                                              CatalogRemoval& done) {
    done.catalogPath = folder + "vemmo.lst";
    std::string error;
    const auto content = readWholeFile(done.catalogPath, error);
    if (!content) {
        return error + "; nothing is removed.";
    }
    const std::vector<std::string> lines = splitLines(*content);
    std::vector<CatalogProblem> problems;
    const std::vector<CatalogRecordPlace> places =
        catalogRecordPlaces(lines, done.catalogPath, problems);
    // Records after the point where reading stopped are unknown, and one of them might name a file
    // that would be deleted below.
    for (const CatalogProblem& problem : problems) {
        // A skipped record stays as it is; a catalogue read only in part is not rewritten.
        if (problem.kind == CatalogProblem::Kind::Damaged) {
            return problem.text + " Nothing is removed.";
        }
    }
    std::vector<CatalogRecordPlace> kept;
    std::vector<CatalogRecordPlace> removed;
    for (const CatalogRecordPlace& place : places) {
        (catalogCodeMatches(place.entry, code) ? removed : kept).push_back(place);
    }
    if (removed.empty()) {
        return done.catalogPath + " lists no game with the code [" + code +
               "]; nothing is removed.";
    }
    for (const CatalogRecordPlace& gone : removed) {
        for (const CatalogRecordPlace& stays : kept) {
            if (stays.firstLine <= gone.lastLine && gone.firstLine <= stays.lastLine) {
                return done.catalogPath + ", line " +
                       std::to_string(std::max(gone.firstLine, stays.firstLine)) +
                       ": the record of [" + gone.entry.code +
                       "] shares its line with another record; split them onto lines of their "
                       "own. Nothing is removed.";
            }
        }
    }

    // The bytes of every removed record's lines go, line ends and all; the rest stays as it was.
    std::string rewritten;
    std::size_t from = 0;
    for (const CatalogRecordPlace& gone : removed) {
        const std::size_t start = lineStart(*content, gone.firstLine);
        rewritten.append(*content, from, start - from);
        // When the record stood on the last line, this is the end of the content and the final
        // append adds nothing.
        from = lineStart(*content, gone.lastLine + 1);
    }
    rewritten.append(*content, from, std::string::npos);
    // The catalogue is rewritten before any data file is deleted, so if this fails, every record
    // still has its files.
    if (!writeWholeFile(done.catalogPath, rewritten, error)) {
        return error + "; nothing is removed.";
    }
    done.removed = removed;

    // Holds only records that remain somewhere. The removed ones are left out, so a file that only
    // they name is not kept on their account.
    std::vector<RomCatalogEntry> others;
    for (const CatalogRecordPlace& stays : kept) {
        others.push_back(stays.entry);
    }
    others.insert(others.end(), elsewhere.begin(), elsewhere.end());
    // A problem returned from here on does not mean the entry is still there: the catalogue is
    // already rewritten and done.removed is filled. The loop goes on to the other files after a
    // failure, and the text returned is that of the last one that failed.
    std::optional<std::string> failure;
    for (const CatalogRecordPlace& gone : done.removed) {
        for (const std::string& path : recordFiles(folder, gone.entry)) {
            const auto sharer = std::find_if(others.begin(), others.end(), [&](const auto& other) {
                return namesFile(other, folder, path);
            });
            if (sharer != others.end()) {
                done.keptFiles.push_back(path + " (the entry [" + sharer->code + "] \"" +
                                         sharer->name + "\" names it too)");
                continue;
            }
            // A file that two removed records name is reported once, and one that was already
            // missing is neither reported nor a failure.
            const bool listed = std::find(done.removedFiles.begin(), done.removedFiles.end(),
                                          path) != done.removedFiles.end();
            if (listed || !fileExists(path)) {
                continue;
            }
            std::error_code removal;
            std::filesystem::remove(path, removal);
            if (removal) {
                failure = path + ": " + removal.message() +
                          "; the entry is removed, this file "
                          "is not.";
                continue;
            }
            done.removedFiles.push_back(path);
        }
    }
    return failure;
}

} // namespace vemmo

// Adding a game to a catalogue: the record's line put before the catalogue's ENDFILE, and the
// song list and map files it names, so that a table found by detection keeps its place.
#pragma once

#include "catalog/catalog.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vemmo {

// The song list of a table without titles: one group "Songs" with every song number from 0 to
// songCount - 1 in file order, then "END" and "ENDFILE".
std::vector<std::string> allSongsListLines(std::int32_t songCount);

// The base name of the song list and map of a game added for its header code: the code's letters
// and digits in lower case, any other byte as "_" ("AB-C" gives "ab_c").
std::string dataFileBaseName(const std::string& code);

// The record as one catalogue line, without its line end: the code and the name quoted, the song
// table in "&H" hexadecimal, the song numbers in decimal.
std::string catalogLine(const RomCatalogEntry& entry);

struct CatalogAddition {
    // The catalogue written and the files written beside it.
    std::string catalogPath;
    std::string songListPath;
    std::string instrumentMapPath;
    // When the catalogue was new and started as a copy of another data folder's: that
    // catalogue, and the song lists and maps of its records copied beside it.
    std::string startedFrom;
    std::vector<std::string> copiedFiles;
};

// The files addCatalogEntry writes for `entry` in `folder` (ending with "/").
CatalogAddition catalogAdditionPaths(const std::string& folder, const RomCatalogEntry& entry);

// Adds `entry` to the catalogue of the data folder `folder` (ending with "/"), which is made when
// missing: its line goes before the catalogue's ENDFILE in the line ends the file already uses
// (CR LF for a new file), the file written whole through a temporary file and a rename. Beside it
// go the song list of `songCount` songs (allSongsListLines) and an instrument map that maps
// nothing, under the entry's songList and instrumentMap names. Refused, with nothing written, when
// the catalogue already lists the code, has no ENDFILE of its own on a line, cannot be read, when
// the song list or the map exists already, or when the code or the name cannot stand in the
// catalogue. The problem's text names the file.
//
// With `startFrom` (a data folder ending with "/"), a catalogue that does not exist yet starts as
// a copy of that folder's, and the song lists and maps its records name are copied beside it
// (a file of that name already in `folder` is kept), so that the folder read as a data folder
// still holds the games of that one.
std::optional<std::string> addCatalogEntry(const std::string& folder, const RomCatalogEntry& entry,
                                           std::int32_t songCount, CatalogAddition& written,
                                           const std::string& startFrom = "");

struct CatalogRemoval {
    std::string catalogPath;
    // The records removed, with the lines they stood on.
    std::vector<CatalogRecordPlace> removed;
    // The song lists and maps removed with them, and those kept, each with the reason.
    std::vector<std::string> removedFiles;
    std::vector<std::string> keptFiles;
};

// Whether `entry` is the record of the header code `code` (its first four bytes; a record whose
// fourth byte is the wildcard stands for any fourth byte).
bool catalogCodeMatches(const RomCatalogEntry& entry, const std::string& code);

// Removes every record of `code` from the catalogue of the data folder `folder` (ending with
// "/"), written whole through a temporary file and a rename, then the song lists and maps those
// records name in that folder. A file is kept when another record of that catalogue, or one of
// `elsewhere` (the other catalogues the program reads), names it too, or when its name leads out
// of the folder. Refused with nothing changed when the catalogue cannot be read, is damaged
// before its ENDFILE, lists no record of the code, or when a removed record shares a line with
// another record. The problem's text names the file, and the line where there is one.
std::optional<std::string> removeCatalogEntry(const std::string& folder, const std::string& code,
                                              std::span<const RomCatalogEntry> elsewhere,
                                              CatalogRemoval& done);

} // namespace vemmo

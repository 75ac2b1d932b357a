// The supported-ROM catalogue: game codes tied to names, engines, data files and song tables;
// its reader, the lookup of a ROM's code and the text of the Supported ROMs box.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

struct RomCatalogEntry {
    // Exactly 4 single-byte characters; a fourth byte of 0xFF is a wildcard for the region.
    std::string code = "    ";
    std::string name;
    std::string engine;
    std::string songList;
    std::string instrumentMap;
    std::int32_t songTable = 0;
    std::int32_t firstSong = 0;
    std::int32_t lastSong = 0;
};

inline constexpr int catalogSlots = 255;

struct RomCatalog {
    // Slots 1 to 255 hold records in file order; slot 0 never holds one, so entry number 0 reads
    // as an empty record wherever "no entry" is passed on.
    std::array<RomCatalogEntry, catalogSlots + 1> entries{};
    int catalogCount = 0;
};

inline constexpr char catalogWildcard = '\xFF';

// The engines' keywords are those of the engine table (engines/engine_table.h). An entry that
// exists only to show its songList text as a message.
inline constexpr std::string_view errorEngine = "error";

struct CatalogProblem {
    enum class Kind {
        Unreadable,    // the file could not be read at all; the catalogue is empty
        Damaged,       // reading stopped early; the complete records before it are kept
        SkippedRecord, // one record was damaged and skipped; the records after it are read
        TooManyRecords // records beyond the last slot were ignored
    };
    Kind kind = Kind::Damaged;
    // Names the file, and the line where there is one.
    std::string text;
};

// Refills the catalogue from the lines of a catalogue file (`fileName` is used in the problem
// texts). Only complete, valid records are stored; a damaged record is skipped with a problem
// naming its line, and reading goes on with the next record; slots above the new count keep what
// they held, so an entry number kept from before a reload still reads a record.
std::vector<CatalogProblem> readCatalog(RomCatalog& catalog, const std::vector<std::string>& lines,
                                        const std::string& fileName);

// Where the item "ENDFILE" that ends the catalogue in `lines` stands: its 1-based line (0 when
// the lines end before it) and whether it is the first item of that line.
struct CatalogEnd {
    int line = 0;
    bool startsLine = false;
};
CatalogEnd catalogEnd(const std::vector<std::string>& lines);

// Where a complete record stands in a catalogue's lines: the record, and its first and last line
// (1-based; a record may be broken after any comma).
struct CatalogRecordPlace {
    RomCatalogEntry entry;
    int firstLine = 0;
    int lastLine = 0;
};

// Every complete, valid record of `lines` before ENDFILE with its place, in file order, and the
// reader's problems (which name `fileName` and the line) in `problems`.
std::vector<CatalogRecordPlace> catalogRecordPlaces(const std::vector<std::string>& lines,
                                                    const std::string& fileName,
                                                    std::vector<CatalogProblem>& problems);

// The same for the file at `path`; a file that cannot be read leaves the catalogue empty.
std::vector<CatalogProblem> readCatalogFile(RomCatalog& catalog, const std::string& path);

// Number (1 to catalogCount) of the first entry whose code equals `romCode`, or whose first three
// characters equal those of `romCode` and whose fourth is the wildcard; 0 when none matches.
int findCatalogEntry(const RomCatalog& catalog, std::string_view romCode);

} // namespace vemmo

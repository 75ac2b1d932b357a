// Reading the catalogue file item by item, the code lookup and the Supported ROMs text.
#include "catalog/catalog.h"

#include "util/number_text.h"
#include "util/text.h"
#include "util/text_file.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace vemmo {
namespace {

constexpr int itemsPerRecord = 8;

struct CatalogItem {
    std::string text;
    int line = 0; // 1-based
};

// Items are separated by commas or line breaks. A comma just before a line break does not make
// an empty item of the line's end, and blank lines hold no item, so a record may be broken
// after any of its commas; ",," still writes an empty item.
void appendLineItems(std::string_view line, int lineNumber, std::vector<CatalogItem>& items) {
    std::size_t pos = 0;
    while (true) {
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        if (pos >= line.size()) {
            return;
        }
        std::string text;
        std::size_t comma;
        if (line[pos] == '"') {
            const std::size_t close = line.find('"', pos + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            text = std::string(line.substr(pos + 1, end - pos - 1));
            // Whatever stands between the closing quote and the next comma is not part of it.
            comma = end == line.size() ? std::string_view::npos : line.find(',', end + 1);
        } else {
            comma = line.find(',', pos);
            text = trimBlanks(line.substr(pos, comma == std::string_view::npos ? std::string::npos
                                                                               : comma - pos));
        }
        items.push_back({std::move(text), lineNumber});
        if (comma == std::string_view::npos) {
            return;
        }
        pos = comma + 1;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the whole item is one number of the forms the catalogue allows: "&H" with 1 to 8
// hexadecimal digits, or a decimal with optional sign, fraction and exponent whose rounded
// value fits 32 bits. The leading-number reader alone would turn any text into 0.
bool isCatalogNumber(const std::string& item) {
    if (item.size() >= 2 && item[0] == '&' && (item[1] == 'H' || item[1] == 'h')) {
        const std::size_t digits = item.size() - 2;
        return digits >= 1 && digits <= 8 && std::all_of(item.begin() + 2, item.end(), isHexDigit);
    }
    std::size_t i = 0;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) {
        ++i;
    }
    bool anyDigit = false;
    while (i < item.size() && isDigit(item[i])) {
        ++i;
        anyDigit = true;
    }
    if (i < item.size() && item[i] == '.') {
        ++i;
        while (i < item.size() && isDigit(item[i])) {
            ++i;
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return false;
    }
    if (i < item.size() && (item[i] == 'E' || item[i] == 'e')) {
        ++i;
        if (i < item.size() && (item[i] == '+' || item[i] == '-')) {
            ++i;
        }
        const std::size_t exponentStart = i;
        while (i < item.size() && isDigit(item[i])) {
            ++i;
        }
        if (i == exponentStart) {
            return false;
        }
    }
    if (i != item.size()) {
        return false;
    }
    const double value = readLeadingNumber(item);
    return value >= -2147483648.5 && value < 2147483647.5;
}

std::string fixedCode(const std::string& item) {
    std::string code = item.substr(0, 4);
    code.resize(4, ' ');
    return code;
}

struct RecordFault {
    // The item at fault, or none when the record's shape is.
    const CatalogItem* item = nullptr;
    std::string text;
};

// What is wrong with the 8 items from `record` on, read as one record: a number item that is no
// number.
std::optional<RecordFault> recordFault(const CatalogItem* record) {
    static constexpr const char* numberNames[] = {"song table", "first song", "last song"};
    for (int k = 0; k < 3; ++k) {
        const CatalogItem& item = record[5 + k];
        if (!isCatalogNumber(item.text)) {
            return RecordFault{&item, std::string("the ") + numberNames[k] + " \"" + item.text +
                                          "\" is not a number."};
        }
    }
    return std::nullopt;
}

// The items of the damaged record that starts at `first`, as its writer laid it out: those of its
// line and of the lines that a comma at a line's end carries it on to.
std::size_t writtenRecordExtent(const std::vector<CatalogItem>& items,
                                const std::vector<bool>& lineEndsWithComma, std::size_t first) {
    std::size_t end = first + 1;
    int line = items[first].line;
    while (end < items.size()) {
        if (items[end].line != line) {
            if (!lineEndsWithComma[static_cast<std::size_t>(line)]) {
                break;
            }
            line = items[end].line;
        }
        ++end;
    }
    return end - first;
}

std::string at(const std::string& fileName, int line) {
    return fileName + ", line " + std::to_string(line) + ": ";
}

// readCatalog, which also tells where the item "ENDFILE" stands when `end` is given and where
// each record stands when `places` is.
std::vector<CatalogProblem> readCatalogRecords(RomCatalog& catalog,
                                               const std::vector<std::string>& lines,
                                               const std::string& fileName, CatalogEnd* end,
                                               std::vector<CatalogRecordPlace>* places = nullptr) {
    std::vector<CatalogItem> items;
    // By line number (1-based): whether the line's last item ends with a comma, which carries the
    // record on to the next line that holds an item.
    std::vector<bool> lineEndsWithComma(lines.size() + 1, false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        appendLineItems(lines[i], static_cast<int>(i) + 1, items);
        const std::string trimmed = trimBlanks(lines[i]);
        lineEndsWithComma[i + 1] = !trimmed.empty() && trimmed.back() == ',';
    }
    const int lastLine = std::max(1, static_cast<int>(lines.size()));

    std::vector<CatalogProblem> problems;
    int records = 0;
    std::size_t next = 0;
    while (true) {
        if (next == items.size()) {
            problems.push_back({CatalogProblem::Kind::Damaged,
                                at(fileName, lastLine) + "the file ends before \"ENDFILE\"."});
            break;
        }
        if (upperAscii(trimBlanks(items[next].text)) == "ENDFILE") {
            if (end != nullptr) {
                end->line = items[next].line;
                end->startsLine = next == 0 || items[next - 1].line != items[next].line;
            }
            break;
        }
        if (items.size() - next < itemsPerRecord) {
            problems.push_back({CatalogProblem::Kind::Damaged,
                                at(fileName, lastLine) +
                                    "the file ends in the middle of the record that begins "
                                    "on line " +
                                    std::to_string(items[next].line) + "."});
            break;
        }
        const CatalogItem* record = &items[next];
        if (const auto fault = recordFault(record)) {
            // The record as it was written ends with its line (and the lines its commas carry
            // on to); the next record starts after that.
            const std::size_t extent = writtenRecordExtent(items, lineEndsWithComma, next);
            const CatalogItem& where =
                fault->item != nullptr && extent == itemsPerRecord ? *fault->item : items[next];
            std::string text = at(fileName, where.line);
            if (extent == itemsPerRecord) {
                text += fault->text;
            } else {
                text += "the record holds " + std::to_string(extent) + " items, not " +
                        std::to_string(itemsPerRecord) +
                        " (code, name, engine, song list, map, song table, first song, last "
                        "song).";
            }
            problems.push_back({CatalogProblem::Kind::SkippedRecord, text + " It is skipped."});
            next += extent;
            continue;
        }
        ++records;
        if (records <= catalogSlots) {
            RomCatalogEntry& entry = catalog.entries[records];
            entry.code = fixedCode(record[0].text);
            entry.name = record[1].text;
            entry.engine = record[2].text;
            entry.songList = record[3].text;
            entry.instrumentMap = record[4].text;
            entry.songTable = readLeadingInteger(record[5].text);
            entry.firstSong = readLeadingInteger(record[6].text);
            entry.lastSong = readLeadingInteger(record[7].text);
            if (places != nullptr) {
                places->push_back({entry, record[0].line, record[itemsPerRecord - 1].line});
            }
        }
        next += itemsPerRecord;
    }
    catalog.catalogCount = std::min(records, catalogSlots);
    if (records > catalogSlots) {
        problems.insert(problems.begin(),
                        {CatalogProblem::Kind::TooManyRecords,
                         fileName + ": holds " + std::to_string(records) + " records; only the " +
                             "first " + std::to_string(catalogSlots) + " are used, " +
                             std::to_string(records - catalogSlots) + " are ignored."});
    }
    return problems;
}

} // namespace

std::vector<CatalogProblem> readCatalog(RomCatalog& catalog, const std::vector<std::string>& lines,
                                        const std::string& fileName) {
    return readCatalogRecords(catalog, lines, fileName, nullptr);
}

std::vector<CatalogRecordPlace> catalogRecordPlaces(const std::vector<std::string>& lines,
                                                    const std::string& fileName,
                                                    std::vector<CatalogProblem>& problems) {
    // On the heap: a catalogue's slots are too large for a stack.
    auto scratch = std::make_unique<RomCatalog>();
    std::vector<CatalogRecordPlace> places;
    problems = readCatalogRecords(*scratch, lines, fileName, nullptr, &places);
    return places;
}

CatalogEnd catalogEnd(const std::vector<std::string>& lines) {
    // On the heap: a catalogue's slots are too large for a stack.
    auto scratch = std::make_unique<RomCatalog>();
    CatalogEnd end;
    readCatalogRecords(*scratch, lines, "", &end);
    return end;
}

std::vector<CatalogProblem> readCatalogFile(RomCatalog& catalog, const std::string& path) {
    std::string error;
    const auto lines = readTextLines(path, error);
    if (!lines) {
        catalog.catalogCount = 0;
        return {{CatalogProblem::Kind::Unreadable, error}};
    }
    return readCatalog(catalog, *lines, path);
}

int findCatalogEntry(const RomCatalog& catalog, std::string_view romCode) {
    std::string code(romCode.substr(0, 4));
    code.resize(4, '\0');
    for (int n = 1; n <= catalog.catalogCount; ++n) {
        const std::string& candidate = catalog.entries[n].code;
        if (candidate == code ||
            (candidate.compare(0, 3, code, 0, 3) == 0 && candidate[3] == catalogWildcard)) {
            return n;
        }
    }
    return 0;
}

} // namespace vemmo

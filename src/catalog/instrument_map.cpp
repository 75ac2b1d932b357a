// The instrument map's defaults and the reader of a game's map file. The reader stops at the first
// fault and reports it once; whatever it stored before that line stays, so a song can always start.
#include "catalog/instrument_map.h"

#include "util/number_text.h"
#include "util/text.h"
#include "util/text_file.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace vemmo {
namespace {

constexpr std::int32_t int32Lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Highest = std::numeric_limits<std::int32_t>::max();
constexpr int envelopePointCount = 64;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i;
}

// A number line must hold one number and nothing but blanks around it; the leading-number rule
// alone would read "12abc" as 12 or "abc" as 0 and hide a broken map. The value itself always
// comes from readLeadingNumber, so map files and window fields agree on what a number is.
std::optional<double> wholeNumber(std::string_view line) {
    // Most lines are a small whole number and nothing else, which needs neither the copy nor
    // the scan below (the value is the same: such a number is exact in a double).
    if (!line.empty() && line.size() <= 9) {
        std::int32_t plain = 0;
        bool digits = true;
        for (const char c : line) {
            if (!isDigit(c)) {
                digits = false;
                break;
            }
            plain = plain * 10 + (c - '0');
        }
        if (digits) {
            return static_cast<double>(plain);
        }
    }
    const std::string text = trimBlanks(line);
    if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        std::size_t first = 2;
        while (first < text.size() && text[first] == '0') {
            ++first;
        }
        std::size_t end = first;
        while (end < text.size() && isHexDigit(text[end])) {
            ++end;
        }
        if (end != text.size() || end == 2) {
            return std::nullopt;
        }
        // More than 32 bits would wrap around; such a value lies outside every range.
        if (end - first > 8) {
            return std::numeric_limits<double>::infinity();
        }
        return readLeadingNumber(text);
    }
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::size_t integerEnd = skipDigits(text, i);
    bool anyDigit = integerEnd > i;
    i = integerEnd;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionEnd = skipDigits(text, i + 1);
        anyDigit = anyDigit || fractionEnd > i + 1;
        i = fractionEnd;
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        const std::size_t exponentEnd = skipDigits(text, j);
        if (exponentEnd == j) {
            return std::nullopt;
        }
        i = exponentEnd;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return readLeadingNumber(text);
}

// Whether the value, rounded half to even, lands in lowest..highest. Decided on the unrounded
// value because roundHalfEven limits its result to 32 bits, which would let 2147483647.5 pass.
bool roundsInto(double value, std::int32_t lowest, std::int32_t highest) {
    const double low = static_cast<double>(lowest) - 0.5;
    const double high = static_cast<double>(highest) + 0.5;
    if (!(value >= low && value <= high)) {
        return false;
    }
    if (value == high) {
        return highest % 2 == 0;
    }
    if (value == low) {
        return lowest % 2 == 0;
    }
    return true;
}

// The key of a note name before rounding; nothing when the text is no note name.
std::optional<double> unroundedNoteKey(std::string_view text) {
    static constexpr std::string_view sharps[] = {"C#", "D#", "F#", "G#", "A#"};
    static constexpr int sharpSemitones[] = {1, 3, 6, 8, 10};
    static constexpr std::string_view naturals = "CDEFGAB";
    static constexpr int naturalSemitones[] = {0, 2, 4, 5, 7, 9, 11};

    const std::string head = upperAscii(text.substr(0, 2));
    int semitone = -1;
    std::string_view octaveText;
    for (std::size_t i = 0; i < std::size(sharps); ++i) {
        if (head == sharps[i]) {
            semitone = sharpSemitones[i];
            octaveText = text.substr(2);
        }
    }
    if (semitone < 0 && !head.empty()) {
        const std::size_t letter = naturals.find(head[0]);
        if (letter != std::string_view::npos) {
            semitone = naturalSemitones[letter];
            octaveText = text.substr(1);
        }
    }
    if (semitone < 0) {
        return std::nullopt;
    }
    const auto octave = wholeNumber(octaveText);
    if (!octave) {
        return std::nullopt;
    }
    return 12.0 * *octave + semitone;
}

std::string rangeText(std::int32_t lowest, std::int32_t highest) {
    if (lowest < 0) {
        return std::to_string(lowest) + " to " + std::to_string(highest);
    }
    return std::to_string(lowest) + "-" + std::to_string(highest);
}

// What a value line holds and the values it may take.
struct Field {
    std::string name;
    std::int32_t lowest;
    std::int32_t highest;
};

// The lines of a map file in reading order, and the first fault met.
struct MapReader {
    std::span<const std::string> lines;
    std::size_t nextIndex = 0;
    // Keyword and line number of the record being read, for a file that ends inside it.
    std::string recordKeyword;
    std::size_t recordLine = 0;
    std::string fault;
};

std::size_t nextLineNumber(const MapReader& reader) {
    return reader.nextIndex + 1;
}

bool fail(MapReader& reader, std::size_t lineNumber, const std::string& what) {
    reader.fault = "Line " + std::to_string(lineNumber) + ": " + what;
    return false;
}

// The next line of the current record; a file that ends here is a fault.
const std::string* takeRecordLine(MapReader& reader) {
    if (reader.nextIndex >= reader.lines.size()) {
        fail(reader, nextLineNumber(reader),
             "the file ends inside the \"" + reader.recordKeyword + "\" record of line " +
                 std::to_string(reader.recordLine));
        return nullptr;
    }
    return &reader.lines[reader.nextIndex++];
}

bool numberFromLine(MapReader& reader, std::size_t lineNumber, const std::string& line,
                    const Field& field, std::int32_t& value) {
    const auto number = wholeNumber(line);
    if (!number) {
        return fail(reader, lineNumber, field.name + " \"" + line + "\" is not a number");
    }
    if (!roundsInto(*number, field.lowest, field.highest)) {
        return fail(reader, lineNumber,
                    field.name + " " + trimBlanks(line) + " is outside " +
                        rangeText(field.lowest, field.highest));
    }
    value = roundHalfEven(*number);
    return true;
}

bool readNumber(MapReader& reader, const Field& field, std::int32_t& value) {
    const std::string* line = takeRecordLine(reader);
    return line != nullptr && numberFromLine(reader, reader.nextIndex, *line, field, value);
}

bool readNote(MapReader& reader, const Field& field, std::int32_t& value) {
    const std::string* line = takeRecordLine(reader);
    if (line == nullptr) {
        return false;
    }
    const auto key = unroundedNoteKey(*line);
    if (!key) {
        return fail(reader, reader.nextIndex, field.name + " \"" + *line + "\" is not a note name");
    }
    if (!roundsInto(*key, field.lowest, field.highest)) {
        return fail(reader, reader.nextIndex,
                    field.name + " " + trimBlanks(*line) + " (" +
                        std::to_string(roundHalfEven(*key)) + ") is outside " +
                        rangeText(field.lowest, field.highest));
    }
    value = roundHalfEven(*key);
    return true;
}

bool readInst(MapReader& reader, InstrumentMap& map) {
    static const Field fields[] = {
        {"voice", 0, 127},      {"program", 0, 255},    {"key offset", -32768, 32767},
        {"interval 1", 0, 255}, {"interval 2", 0, 255}, {"spare 1", 0, 255},
        {"spare 2", 0, 255}};
    std::array<std::int32_t, std::size(fields)> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!readNumber(reader, fields[i], values[i])) {
            return false;
        }
    }
    VoiceEntry& entry = map.voiceTable[static_cast<std::size_t>(values[0])];
    entry.program = static_cast<std::uint8_t>(values[1]);
    entry.keyOffset = static_cast<std::int16_t>(values[2]);
    entry.interval1 = static_cast<std::int16_t>(values[3]);
    entry.interval2 = static_cast<std::int16_t>(values[4]);
    entry.spare1 = static_cast<std::uint8_t>(values[5]);
    entry.spare2 = static_cast<std::uint8_t>(values[6]);
    return true;
}

bool readSust(MapReader& reader, InstrumentMap& map) {
    std::int32_t voice = 0;
    if (!readNumber(reader, {"voice", 0, 127}, voice)) {
        return false;
    }
    map.voiceTable[static_cast<std::size_t>(voice)].hold = true;
    return true;
}

bool readKeyMapping(MapReader& reader, std::array<std::uint8_t, 128>& keyMap,
                    std::array<std::uint8_t, 128>& programMap) {
    std::int32_t key = 0;
    std::int32_t mappedKey = 0;
    std::int32_t program = 0;
    if (!readNote(reader, {"key", 0, 127}, key) ||
        !readNote(reader, {"mapped key", 0, 255}, mappedKey) ||
        !readNumber(reader, {"program", 0, 255}, program)) {
        return false;
    }
    keyMap[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(mappedKey);
    programMap[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(program);
    return true;
}

// Point pairs up to the line "end_envelope", which is looked for only where a pair would start.
// Each pair is stored as soon as it is read.
bool readEnvelopePoints(MapReader& reader, std::int32_t voice,
                        std::array<EnvelopePoint, envelopePointCount>& points) {
    for (int point = 0;; ++point) {
        const std::string* first = takeRecordLine(reader);
        if (first == nullptr) {
            return false;
        }
        if (*first == "end_envelope") {
            return true;
        }
        const std::size_t firstLine = reader.nextIndex;
        if (point == envelopePointCount) {
            return fail(reader, firstLine,
                        "the envelope of voice " + std::to_string(voice) + " has more than " +
                            std::to_string(envelopePointCount) + " points");
        }
        const std::string pointName = "point " + std::to_string(point);
        std::int32_t firstValue = 0;
        std::int32_t secondValue = 0;
        if (!numberFromLine(reader, firstLine, *first,
                            {pointName + " first value", int32Lowest, int32Highest}, firstValue) ||
            !readNumber(reader, {pointName + " second value", int32Lowest, int32Highest},
                        secondValue)) {
            return false;
        }
        points[static_cast<std::size_t>(point)] = {firstValue, secondValue};
    }
}

bool readPitchEnvelope(MapReader& reader, InstrumentMap& map) {
    std::int32_t voice = 0;
    std::int32_t setting = 0;
    if (!readNumber(reader, {"voice", 0, 255}, voice) ||
        !readNumber(reader, {"setting", 0, 255}, setting)) {
        return false;
    }
    const auto index = static_cast<std::size_t>(voice);
    map.pitchEnvelopeSetting[index] = static_cast<std::uint8_t>(setting);
    return readEnvelopePoints(reader, voice, map.pitchEnvelopes[index]);
}

bool readVolumeEnvelope(MapReader& reader, InstrumentMap& map) {
    std::int32_t voice = 0;
    if (!readNumber(reader, {"voice", 0, 255}, voice)) {
        return false;
    }
    return readEnvelopePoints(reader, voice, map.volumeEnvelopes[static_cast<std::size_t>(voice)]);
}

// Reads records until a line in keyword position is no keyword; false at the first fault.
bool readRecords(MapReader& reader, InstrumentMap& map) {
    while (reader.nextIndex < reader.lines.size()) {
        const std::string& keyword = reader.lines[reader.nextIndex++];
        reader.recordKeyword = keyword;
        reader.recordLine = reader.nextIndex;
        bool stored = true;
        if (keyword == "inst") {
            stored = readInst(reader, map);
        } else if (keyword == "sust") {
            stored = readSust(reader, map);
        } else if (keyword == "drum") {
            stored = readKeyMapping(reader, map.drumKeyMap, map.drumProgramMap);
        } else if (keyword == "noise") {
            stored = readKeyMapping(reader, map.noiseKeyMap, map.noiseProgramMap);
        } else if (keyword == "envelope_pitch") {
            stored = readPitchEnvelope(reader, map);
        } else if (keyword == "envelope_vol") {
            stored = readVolumeEnvelope(reader, map);
        } else {
            return true;
        }
        if (!stored) {
            return false;
        }
    }
    return fail(reader, nextLineNumber(reader), "the file ends before its end line (\"ENDFILE\")");
}

} // namespace

void EnvelopeTable::Release::operator()(Envelope* points) const {
    std::free(points);
}

EnvelopeTable::EnvelopeTable(const EnvelopeTable& other) {
    *this = other;
}

EnvelopeTable& EnvelopeTable::operator=(const EnvelopeTable& other) {
    if (this == &other) {
        return *this;
    }
    if (!other.points_) {
        points_.reset();
        return *this;
    }
    std::memcpy(storage(), other.points_.get(), envelopes * sizeof(Envelope));
    return *this;
}

namespace {

constexpr Envelope defaultStartEnvelope() {
    Envelope envelope{};
    envelope[0] = envelopeStartDefaults[0];
    envelope[1] = envelopeStartDefaults[1];
    return envelope;
}

} // namespace

const Envelope& EnvelopeTable::operator[](std::size_t voice) const {
    static constexpr Envelope none{};
    static constexpr Envelope start = defaultStartEnvelope();
    if (points_) {
        return points_[voice];
    }
    return voice == 0 ? start : none;
}

void EnvelopeTable::resetStart() {
    if (points_) {
        points_[0][0] = envelopeStartDefaults[0];
        points_[0][1] = envelopeStartDefaults[1];
    }
}

Envelope* EnvelopeTable::storage() {
    if (!points_) {
        // Points are plain pairs of integers, so zeroed memory holds valid, zero points.
        static_assert(std::is_trivially_copyable_v<Envelope> &&
                      std::is_trivially_destructible_v<Envelope>);
        void* memory = std::calloc(envelopes, sizeof(Envelope));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        points_.reset(static_cast<Envelope*>(memory));
        resetStart();
    }
    return points_.get();
}

Envelope& EnvelopeTable::operator[](std::size_t voice) {
    return storage()[voice];
}

bool EnvelopeTable::operator==(const EnvelopeTable& other) const {
    for (std::size_t voice = 0; voice < envelopes; ++voice) {
        if ((*this)[voice] != other[voice]) {
            return false;
        }
    }
    return true;
}

namespace {

// The voice table after a reset: voice N plays program N, with nothing else set.
constexpr VoiceTable makeFreshVoiceTable() {
    VoiceTable table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        table[v].program = static_cast<std::uint8_t>(v);
    }
    return table;
}
constexpr VoiceTable freshVoiceTable = makeFreshVoiceTable();

// A key map that leaves every key as it is.
constexpr std::array<std::uint8_t, 128> makeKeptKeys() {
    std::array<std::uint8_t, 128> keys{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        keys[k] = static_cast<std::uint8_t>(k);
    }
    return keys;
}
constexpr std::array<std::uint8_t, 128> keptKeys = makeKeptKeys();

} // namespace

void resetInstrumentMap(InstrumentMap& map) {
    // Every song's set-up resets the map: whole tables copied cost a fraction of the entries set
    // one by one.
    map.voiceTable = freshVoiceTable;
    map.drumKeyMap = keptKeys;
    map.noiseKeyMap = keptKeys;
    map.drumProgramMap.fill(128);
    map.noiseProgramMap.fill(128);
    // Only voice 0's first two points and setting have defaults; every other envelope entry keeps
    // what earlier maps wrote.
    map.pitchEnvelopes.resetStart();
    map.volumeEnvelopes.resetStart();
    map.pitchEnvelopeSetting[0] = 0;
}

void setInstrumentMapFile(InstrumentMap& map, const std::string& baseFolder,
                          const std::string& name) {
    map.instrumentMapPath = baseFolder + "data/" + name;
}

std::optional<std::string> readInstrumentMap(InstrumentMap& map) {
    if (map.instrumentMapPath.empty()) {
        return "No instrument map file is named: no ROM has been selected";
    }
    return readInstrumentMap(map, readInstrumentMapText(map.instrumentMapPath));
}

InstrumentMapText readInstrumentMapText(const std::string& path) {
    InstrumentMapText text;
    text.path = path;
    text.lines = readTextLines(path, text.readError);
    return text;
}

std::optional<std::string> readInstrumentMap(InstrumentMap& map, const InstrumentMapText& text) {
    if (!text.lines) {
        return "Instrument map " + text.readError;
    }
    MapReader reader;
    reader.lines = *text.lines;
    if (!readRecords(reader, map)) {
        return "Instrument map " + map.instrumentMapPath + ": " + reader.fault;
    }
    return std::nullopt;
}

std::optional<int> parseNoteName(std::string_view text) {
    const auto key = unroundedNoteKey(text);
    if (!key || !roundsInto(*key, 0, 255)) {
        return std::nullopt;
    }
    return roundHalfEven(*key);
}

} // namespace vemmo

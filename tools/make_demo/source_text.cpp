// The word-level reading shared by both cartridge formats.
#include "make_demo/source_text.h"

#include "util/text_file.h"

#include <cctype>

namespace vemmo::demo {

// Cuts a source into lines of words and turns single words into numbers, keys, lengths and bar
// ticks. splitSource stamps each line with its file and line number, and the parsers that take
// that place throw SourceError with it. The note and length readers take no place and return
// nothing for a word that doesn't fit, so a caller can try another reading. Lines without words
// are dropped, yet still counted, so reported numbers match the file.
std::vector<SourceLine> splitSource(std::string_view text, const std::string& fileName) {
    std::vector<SourceLine> lines;
    int number = 0;
    for (const std::string& raw : splitLines(text)) {
        ++number;
        SourceLine line{{fileName, number}, {}};
        std::size_t at = 0;
        while (at < raw.size()) {
            const unsigned char c = static_cast<unsigned char>(raw[at]);
            if (std::isspace(c)) {
                ++at;
                continue;
            }
            // Tested only where a word starts, so the "#" inside C#5 stays in its word.
            if (c == '#') {
                break;
            }
            // Likewise only at a word's start; a quote further in is an ordinary character. Blanks
            // and "#" between the quotes are kept, and "" gives an empty word, which still makes
            // the line count as non-empty.
            if (c == '"') {
                const std::size_t end = raw.find('"', at + 1);
                if (end == std::string::npos) {
                    throw SourceError(line.place, "a quoted text has no closing quote");
                }
                line.words.push_back(raw.substr(at + 1, end - at - 1));
                at = end + 1;
                continue;
            }
            std::size_t end = at;
            while (end < raw.size() && !std::isspace(static_cast<unsigned char>(raw[end]))) {
                ++end;
            }
            line.words.push_back(raw.substr(at, end - at));
            at = end;
        }
        if (!line.words.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<SourceLine> readSourceFile(const std::string& path) {
    std::string error;
    const auto text = readWholeFile(path, error);
    if (!text) {
        // No line is at fault here, so this is a plain runtime_error; SourceError derives from it,
        // so one handler can catch both.
        throw std::runtime_error(error);
    }
    return splitSource(*text, path);
}

int parseInteger(const SourcePlace& place, const std::string& word) {
    std::string digits = word;
    bool negative = false;
    // The sign comes off before the base is chosen, so -0x10 reads as -16. A second sign is
    // refused as a non-digit.
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix: it is read as decimal and fails at the "x".
    if (digits.size() > 2 && (digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "&H") == 0)) {
        base = 16;
        digits.erase(0, 2);
    }
    if (digits.empty()) {
        throw SourceError(place, "\"" + word + "\" is no number");
    }
    long value = 0;
    for (char c : digits) {
        int digit = -1;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
            digit = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        }
        if (digit < 0) {
            throw SourceError(place, "\"" + word + "\" is no number");
        }
        value = value * base + digit;
        if (value > 0x7FFFFFFF) {
            throw SourceError(place, "\"" + word + "\" is too large");
        }
    }
    return static_cast<int>(negative ? -value : value);
}

int parseIntegerIn(const SourcePlace& place, const std::string& word, int low, int high) {
    const int value = parseInteger(place, word);
    if (value < low || value > high) {
        throw SourceError(place, "\"" + word + "\" lies outside " + std::to_string(low) + " to " +
                                     std::to_string(high));
    }
    return value;
}

std::optional<int> parseNoteKey(const std::string& word) {
    // Semitones above C, because the octave number changes at C: A5 is 12 * 5 + 9 = 69, nine above
    // C5.
    static constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    // Capitals only, while length words start with a small letter or a digit, so no word is both.
    // The size test also makes word[1] readable below.
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') {
        return std::nullopt;
    }
    int key = semitones[word[0] - 'A'];
    std::size_t at = 1;
    if (word[at] == '#') {
        ++key;
        ++at;
    } else if (word[at] == 'b') {
        --key;
        ++at;
    }
    // A name without an octave, such as "C#", is no note.
    if (at >= word.size()) {
        return std::nullopt;
    }
    int octave = 0;
    for (; at < word.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(word[at]))) {
            return std::nullopt;
        }
        octave = octave * 10 + (word[at] - '0');
        if (octave > 20) {
            return std::nullopt;
        }
    }
    // The accidental may cross the octave: Cb5 is 60 - 1 = 59, the same key as B4. Results run
    // from -1 (Cb0) to 252 (B#20), so a narrower range is the caller's to check.
    return 12 * octave + key;
}

std::optional<int> parseLengthWord(const std::string& word) {
    if (word.empty()) {
        return std::nullopt;
    }
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
        int value = 0;
        for (char c : word) {
            // Testing the value before it grows keeps the result at 1000009 or less.
            if (!std::isdigit(static_cast<unsigned char>(c)) || value > 100000) {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        return value;
    }
    int base = 0;
    switch (word[0]) {
    case 'w':
        base = 96;
        break;
    case 'h':
        base = 48;
        break;
    case 'q':
        base = 24;
        break;
    case 'e':
        base = 12;
        break;
    case 's':
        base = 6;
        break;
    case 't':
        base = 3;
        break;
    default:
        return std::nullopt;
    }
    if (word.size() == 1) {
        return base;
    }
    if (word.size() == 2 && word[1] == '.') {
        // Only an even base has a whole half: "q." is 24 + 12 = 36, while "t." would need 4.5
        // units and gives nothing.
        return base % 2 == 0 ? base + base / 2 : std::optional<int>{};
    }
    if (word.size() == 2 && word[1] == '3') {
        // Two thirds of the base: "q3" is 16, so three of them fill a half note's 48.
        return base % 3 == 0 ? base * 2 / 3 : std::optional<int>{};
    }
    return std::nullopt;
}

int parseMeter(const SourcePlace& place, const std::string& word) {
    const std::size_t slash = word.find('/');
    if (slash == std::string::npos) {
        throw SourceError(place, "a meter is written like 4/4, not \"" + word + "\"");
    }
    const int beats = parseIntegerIn(place, word.substr(0, slash), 1, 32);
    const int unit = parseInteger(place, word.substr(slash + 1));
    if (unit != 1 && unit != 2 && unit != 4 && unit != 8 && unit != 16) {
        throw SourceError(place, "the meter " + word + " has no note value below the line");
    }
    // A whole note is 192 ticks, which each allowed unit divides evenly: 6/8 is 6 * 192 / 8 = 144.
    // These ticks are twice as fine as the units of parseLengthWord, where a whole note is 96.
    return beats * 192 / unit;
}

void expectWordCount(const SourceLine& line, std::size_t low, std::size_t high) {
    // The line must hold at least its command word, or the subtraction wraps round; splitSource
    // keeps only such lines.
    const std::size_t arguments = line.words.size() - 1;
    if (arguments < low || arguments > high) {
        std::string wanted =
            low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
        throw SourceError(line.place, "\"" + line.words[0] + "\" takes " + wanted +
                                          (high == 1 ? " value" : " values") + ", not " +
                                          std::to_string(arguments));
    }
}

} // namespace vemmo::demo

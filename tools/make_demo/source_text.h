// Reading the demo song sources: lines of blank-separated words, "#" comments, quoted texts, and
// the number, note-name and length words that both cartridge formats share.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo::demo {

struct SourcePlace {
    std::string file;
    int line = 0;
    std::string text() const { return file + ":" + std::to_string(line); }
};

// A fault in a source, told with its file and line.
class SourceError : public std::runtime_error {
public:
    SourceError(const SourcePlace& place, const std::string& message)
        : std::runtime_error(place.text() + ": " + message) {}
};

struct SourceLine {
    SourcePlace place;
    // The words of the line; a quoted text is one word, its quotes removed.
    std::vector<std::string> words;
};

// The non-empty lines of a source file. A word that begins with "#" starts a comment that runs
// to the end of the line, so "C#5" is a note and "# C#5" a comment.
std::vector<SourceLine> readSourceFile(const std::string& path);
std::vector<SourceLine> splitSource(std::string_view text, const std::string& fileName);

// A whole number: decimal with an optional sign, or hexadecimal after "0x" or "&H".
int parseInteger(const SourcePlace& place, const std::string& word);
// parseInteger, which must lie in [low, high].
int parseIntegerIn(const SourcePlace& place, const std::string& word, int low, int high);

// A note name as the system writes it: a letter C to B, an optional "#" (sharp) or "b" (flat),
// and the octave, where C5 is key 60. Nothing when the word is no note name.
std::optional<int> parseNoteKey(const std::string& word);

// A length word in units of which 24 make a quarter note: w h q e s t (whole to 32nd), a "."
// after one adds half of it, a "3" after one makes it a triplet (two thirds); a plain number is
// taken as it is. Nothing when the word is no length.
std::optional<int> parseLengthWord(const std::string& word);

// "4/4", "3/4", "6/8": the ticks of one bar, at 48 ticks to the quarter note.
int parseMeter(const SourcePlace& place, const std::string& word);

// Checks that the line's command word has `low` to `high` values after it.
void expectWordCount(const SourceLine& line, std::size_t low, std::size_t high);

} // namespace vemmo::demo

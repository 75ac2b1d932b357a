/*
 * Pins down how song sources are read: text is split into lines of words, and words into keys,
 * lengths, numbers and bar lengths. Each line carries its place, and the number parsers take such
 * a place and throw SourceError on bad input, whereas the key and length parsers answer nullopt
 * for a word that is not theirs.
 */
#include "make_demo/source_text.h"

#include <gtest/gtest.h>

namespace vemmo::demo {
namespace {

TEST(SplitSource, WordsQuotesAndCommentsWithLineNumbers) {
    const auto lines = splitSource("song \"Two Words\"  # a comment\n\n"
                                   "  play q C#5 Eb5 # C#5 is a note, this is not\r\n"
                                   "# a whole comment line\n"
                                   "x#y\n",
                                   "song.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].words, (std::vector<std::string>{"song", "Two Words"}));
    EXPECT_EQ(lines[0].place.text(), "song.txt:1");
    EXPECT_EQ(lines[1].words, (std::vector<std::string>{"play", "q", "C#5", "Eb5"}));
    EXPECT_EQ(lines[1].place.line, 3);
    EXPECT_EQ(lines[2].words, (std::vector<std::string>{"x#y"}));
    EXPECT_EQ(lines[2].place.line, 5);

    try {
        splitSource("ok\ntitle \"open", "bad.txt");
        FAIL() << "an open quote was accepted";
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.txt:2: "), std::string::npos) << e.what();
    }
}

TEST(ParseNoteKey, SystemOctavesSharpsAndFlats) {
    // The key is 12 times the octave plus the step within it, so G10 is 120 + 7 = 127. Accidentals
    // may cross the octave: Cb5 is 59, B#4 is 60.
    const std::pair<const char*, int> cases[] = {
        {"C5", 60},  {"C#5", 61}, {"Db5", 61}, {"B4", 59},   {"Cb5", 59},
        {"B#4", 60}, {"A0", 9},   {"C0", 0},   {"G10", 127}, {"F#3", 42},
    };
    for (const auto& [word, key] : cases) {
        EXPECT_EQ(parseNoteKey(word), key) << word;
    }
    for (const char* word : {"c5", "H4", "C", "C#", "Cx4", "q", "5", "C5.", ""}) {
        EXPECT_EQ(parseNoteKey(word), std::nullopt) << word;
    }
}

TEST(ParseLengthWord, LettersDotsTripletsAndNumbers) {
    // A dot adds half (h. is 48 + 24 = 72) and a 3 takes two thirds (q3 is 24 * 2 / 3 = 16). A
    // dotted t would need 4.5, and is refused below.
    const std::pair<const char*, int> cases[] = {
        {"w", 96},  {"h", 48},  {"q", 24}, {"e", 12}, {"s", 6},  {"t", 3},   {"h.", 72}, {"q.", 36},
        {"e.", 18}, {"q3", 16}, {"e3", 8}, {"s3", 4}, {"t3", 2}, {"40", 40}, {"0", 0},
    };
    for (const auto& [word, length] : cases) {
        EXPECT_EQ(parseLengthWord(word), length) << word;
    }
    for (const char* word : {"t.", "x", "q..", "4a", "r", "C5"}) {
        EXPECT_EQ(parseLengthWord(word), std::nullopt) << word;
    }
}

TEST(ParseNumbers, DecimalHexadecimalRangesAndMeters) {
    const SourcePlace place{"a.txt", 4};
    EXPECT_EQ(parseInteger(place, "-12"), -12);
    EXPECT_EQ(parseInteger(place, "0x1F"), 31);
    EXPECT_EQ(parseInteger(place, "&H100"), 256);
    EXPECT_THROW(parseInteger(place, "12a"), SourceError);
    EXPECT_THROW(parseInteger(place, "0x"), SourceError);
    EXPECT_THROW(parseIntegerIn(place, "128", 0, 127), SourceError);
    // A bar counts 48 to the quarter, twice the unit of the length words: 6/8 is 6 * 24 = 144.
    EXPECT_EQ(parseMeter(place, "4/4"), 192);
    EXPECT_EQ(parseMeter(place, "3/4"), 144);
    EXPECT_EQ(parseMeter(place, "6/8"), 144);
    EXPECT_THROW(parseMeter(place, "4/3"), SourceError);
}

} // namespace
} // namespace vemmo::demo

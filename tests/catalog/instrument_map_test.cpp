/*
 * Checks the reading of instrument map text files into an InstrumentMap, the parsing of note names
 * and the table that holds envelope points. Most of the file tests take the same path: reset the
 * map, write lines to its file, read it, then compare the result. The table-driven ones copy the
 * map into expected before reading and change by hand only what the file should change, so a stray
 * write shows up as a difference. The map is shared by the cases of a test and a reset keeps most
 * envelope data, so the copy has to be taken after the reset.
 */
#include "catalog/instrument_map.h"
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace vemmo {
namespace {

using Lines = std::vector<std::string>;
using Change = std::function<void(InstrumentMap&)>;

// The last line gets a line end too, and an empty list gives empty text, which is how a file of no
// bytes is made.
std::string joinLines(const Lines& lines, const std::string& lineEnd = "\r\n") {
    std::string text;
    for (const auto& line : lines) {
        text += line + lineEnd;
    }
    return text;
}

// std::to_string prints the byte-sized fields as numbers, where a stream would print them as
// characters. A field missing here could make a failed comparison show the same text on both
// sides.
std::string voiceText(const VoiceEntry& e) {
    return "{program " + std::to_string(e.program) + ", keyOffset " + std::to_string(e.keyOffset) +
           ", intervals " + std::to_string(e.interval1) + "/" + std::to_string(e.interval2) +
           ", spares " + std::to_string(e.spare1) + "/" + std::to_string(e.spare2) + ", hold " +
           (e.hold ? "on" : "off") + "}";
}

std::string pointText(const EnvelopePoint& p) {
    return "(" + std::to_string(p.firstValue) + ", " + std::to_string(p.secondValue) + ")";
}

// Stops at the first entry that differs and returns "" when there is none. The loop runs over the
// size of actual, so expected must be at least as long. show turns one entry into text for the
// message.
template <typename Table, typename Show>
std::string tableDifference(const char* name, const Table& actual, const Table& expected,
                            Show show) {
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!(actual[i] == expected[i])) {
            return std::string(name) + "[" + std::to_string(i) + "] is " + show(actual[i]) +
                   ", expected " + show(expected[i]);
        }
    }
    return {};
}

// The first table entry where two maps differ, or "" when they hold the same; comparing whole
// maps catches a reader that writes where it should not.
std::string firstDifference(const InstrumentMap& actual, const InstrumentMap& expected) {
    const auto number = [](auto value) { return std::to_string(value); };
    // d holds the first difference found; the later steps run only while it is empty, so an
    // earlier finding is not overwritten. The tables are compared, but not the file path.
    std::string d =
        tableDifference("voiceTable", actual.voiceTable, expected.voiceTable, voiceText);
    // Pointers to members let one loop compare four arrays of the same type and name the one that
    // differs.
    const std::pair<const char*, const std::array<std::uint8_t, 128> InstrumentMap::*> keyTables[] =
        {{"drumKeyMap", &InstrumentMap::drumKeyMap},
         {"drumProgramMap", &InstrumentMap::drumProgramMap},
         {"noiseKeyMap", &InstrumentMap::noiseKeyMap},
         {"noiseProgramMap", &InstrumentMap::noiseProgramMap}};
    for (const auto& [name, table] : keyTables) {
        if (d.empty()) {
            d = tableDifference(name, actual.*table, expected.*table, number);
        }
    }
    if (d.empty()) {
        d = tableDifference("pitchEnvelopeSetting", actual.pitchEnvelopeSetting,
                            expected.pitchEnvelopeSetting, number);
    }
    // tableDifference sees the points of one voice at a time, so the voice number is put in front
    // afterwards, as in "voice 200: pitchEnvelopes point[0] is (77, 78), expected (1, -2)".
    for (std::size_t v = 0; v < 256 && d.empty(); ++v) {
        d = tableDifference("pitchEnvelopes point", actual.pitchEnvelopes[v],
                            expected.pitchEnvelopes[v], pointText);
        if (d.empty()) {
            d = tableDifference("volumeEnvelopes point", actual.volumeEnvelopes[v],
                                expected.volumeEnvelopes[v], pointText);
        }
        if (!d.empty()) {
            d = "voice " + std::to_string(v) + ": " + d;
        }
    }
    return d;
}

// Envelope points that earlier maps left behind, and a voice changed since the last reset: the
// reader writes over what is there and must leave all of it alone except what the file names.
void fillEarlierContents(InstrumentMap& map) {
    // The record cases write to this same voice. After a pitch envelope with two pairs, points 2
    // to 63 must still read (77, 78).
    for (auto& point : map.pitchEnvelopes[200]) {
        point = {77, 78};
    }
    for (auto& point : map.volumeEnvelopes[5]) {
        point = {77, 78};
    }
    map.pitchEnvelopeSetting[200] = 9;
    // The default program of voice 9 is 9, so the 1 would be lost if reading a file also reset the
    // voices.
    map.voiceTable[9].program = 1;
}

// Point p becomes the lines p and -p, after the keyword and voice 5. There is no setting line, so
// this fits envelope_vol; envelope_pitch would take the first value as its setting. The caller
// adds the end line.
Lines envelopeWithPoints(const std::string& keyword, int pointCount) {
    Lines lines = {keyword, "5"};
    for (int p = 0; p < pointCount; ++p) {
        lines.push_back(std::to_string(p));
        lines.push_back(std::to_string(-p));
    }
    return lines;
}

// The first list is taken by value, so the caller's own list stays unchanged.
Lines concat(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Gives each test a map in its default state whose path points into a temporary folder. No map
// file exists until writeMap() runs, and expected holds nothing useful until a test assigns it.
class InstrumentMapFile : public ::testing::Test {
protected:
    void SetUp() override {
        // setInstrumentMapFile() puts the file under data, so that folder is made before a test
        // writes there.
        std::filesystem::create_directories(dir / "data");
        setInstrumentMapFile(map, dir.string() + "/", "game.map");
        resetInstrumentMap(map);
    }

    // Replaces the file at the map's current path; the map in memory changes only at the next
    // readInstrumentMap().
    void writeMap(const Lines& lines, const std::string& lineEnd = "\r\n") {
        std::string error;
        ASSERT_TRUE(writeWholeFile(map.instrumentMapPath, joinLines(lines, lineEnd), error))
            << error;
    }

    // Faults inside a file share this prefix with the path; lineFault starts with the line number.
    std::string messageFor(const std::string& lineFault) const {
        return "Instrument map " + map.instrumentMapPath + ": " + lineFault;
    }

    std::filesystem::path dir = testing_support::testTempDir();
    InstrumentMap map;
    InstrumentMap expected;
};

TEST_F(InstrumentMapFile, SetInstrumentMapFileNamesTheFileInTheDataFolder) {
    setInstrumentMapFile(map, "/opt/vemmo/", "pokeruby.map");
    EXPECT_EQ(map.instrumentMapPath, "/opt/vemmo/data/pokeruby.map");
}

TEST_F(InstrumentMapFile, ResetRestoresTheDefaultsAndKeepsEarlierEnvelopes) {
    // All seven fields of the voice differ from their defaults, so a reset that skips one of them
    // fails below.
    map.voiceTable[3] = {200, -12, 7, 4, 1, 2, true};
    map.drumKeyMap[10] = 99;
    map.drumProgramMap[10] = 5;
    map.noiseKeyMap[127] = 0;
    map.noiseProgramMap[0] = 0;
    // Points 0 and 1 of voice 0 belong to the reset. Point 2 of voice 0 and everything set for
    // voice 7 do not, and must survive it.
    map.pitchEnvelopes[0][0] = {5, 6};
    map.volumeEnvelopes[0][1] = {5, 6};
    map.pitchEnvelopeSetting[0] = 4;
    map.pitchEnvelopes[0][2] = {1, 2};
    map.volumeEnvelopes[7][0] = {3, 4};
    map.pitchEnvelopeSetting[7] = 8;
    const std::string path = map.instrumentMapPath;

    resetInstrumentMap(map);

    // By default voice v plays program v with its other fields at their initial values, keys map
    // to themselves, and both program tables hold 128.
    for (int v = 0; v < 128; ++v) {
        const auto key = static_cast<std::size_t>(v);
        VoiceEntry voice;
        voice.program = static_cast<std::uint8_t>(v);
        EXPECT_EQ(map.voiceTable[key], voice)
            << "voice " << v << ": " << voiceText(map.voiceTable[key]);
        EXPECT_EQ(map.drumKeyMap[key], v);
        EXPECT_EQ(map.noiseKeyMap[key], v);
        EXPECT_EQ(map.drumProgramMap[key], 128);
        EXPECT_EQ(map.noiseProgramMap[key], 128);
    }
    // One table had its point 0 changed and the other its point 1; both points are checked in both
    // tables.
    for (const auto* envelopes : {&map.pitchEnvelopes, &map.volumeEnvelopes}) {
        EXPECT_EQ((*envelopes)[0][0], (EnvelopePoint{0, 0}));
        EXPECT_EQ((*envelopes)[0][1], (EnvelopePoint{-1, 999}));
    }
    EXPECT_EQ(map.pitchEnvelopeSetting[0], 0);
    EXPECT_EQ(map.pitchEnvelopes[0][2], (EnvelopePoint{1, 2}));
    EXPECT_EQ(map.volumeEnvelopes[7][0], (EnvelopePoint{3, 4}));
    EXPECT_EQ(map.pitchEnvelopeSetting[7], 8);
    EXPECT_EQ(map.instrumentMapPath, path);
}

// lines is the whole file, and change makes the same edit to expected that reading those lines
// should make to the map.
struct RecordCase {
    const char* what;
    Lines lines;
    Change change;
};

TEST_F(InstrumentMapFile, EachRecordKindStoresExactlyItsEntries) {
    // The value lines of inst are voice, program, key offset, two intervals and two spares.
    // Fractions round to the nearest whole number and halves go to the even one: 2.5 gives 2, 3.5
    // gives 4, and 0.5 and -0.5 give 0. &HFF is 255 and 1E2 is 100. A line that is not exactly a
    // keyword ends the reading without a fault, so the records after it are not stored.
    const RecordCase cases[] = {
        {"inst: voice 3 plays program 33 an octave down with a fifth above",
         {"inst", "3", "33", "-12", "7", "0", "0", "0", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[3] = {33, -12, 7, 0, 0, 0, false}; }},
        {"inst: top of every range, hex, blanks and rounding half to even",
         {"inst", " 127 ", "&HFF", "-32768", "255", "2.5", "&h10", "3.5", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[127] = {255, -32768, 255, 2, 16, 4, false}; }},
        {"inst: exponent and a half that rounds to 0",
         {"inst", "0", "1E2", "32767", "-0.5", "+1", "0.5", "1.5", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[0] = {100, 32767, 0, 1, 0, 2, false}; }},
        {"inst: the later record for a voice wins",
         {"inst", "3", "33", "-12", "7", "0", "0", "0", "inst", "3", "40", "5", "0", "12", "0", "0",
          "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[3] = {40, 5, 0, 12, 0, 0, false}; }},
        {"sust: voice 3 holds its chords",
         {"sust", "3", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[3].hold = true; }},
        {"sust: a later inst does not undo it",
         {"sust", "3", "inst", "3", "33", "0", "0", "0", "0", "0", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[3] = {33, 0, 0, 0, 0, 0, true}; }},
        {"drum: key C4 sounds as C#2 after drum-kit program 0",
         {"drum", "C4", "C#2", "0", "ENDFILE"},
         [](InstrumentMap& m) {
             // A key is twelve times the octave plus the semitone: C4 is 4 * 12 + 0 = 48 and C#2
             // is 2 * 12 + 1 = 25.
             m.drumKeyMap[48] = 25;
             m.drumProgramMap[48] = 0;
         }},
        {"drum: key G10 may map up to key 255",
         {"drum", "G10", "D#21", "255", "ENDFILE"},
         [](InstrumentMap& m) {
             // G10 is 10 * 12 + 7 = 127, the last key of the table, while the key it maps to may
             // go up to D#21, 21 * 12 + 3 = 255.
             m.drumKeyMap[127] = 255;
             m.drumProgramMap[127] = 255;
         }},
        {"noise: its own tables, lower-case names",
         {"noise", "c#4", "b0", "&H7F", "ENDFILE"},
         [](InstrumentMap& m) {
             // c#4 is 49 and b0 is 11. The drum tables must stay at their defaults, which the
             // comparison of the whole map checks.
             m.noiseKeyMap[49] = 11;
             m.noiseProgramMap[49] = 127;
         }},
        {"envelope_pitch: setting and the listed points only",
         {"envelope_pitch", "200", "7", "1", "-2", "-2147483648", "2147483647", "end_envelope",
          "ENDFILE"},
         [](InstrumentMap& m) {
             // The line after the voice is the setting, and the pairs follow. Envelope voices
             // reach 255, unlike those of inst and sust, and the second pair holds both ends of
             // the 32-bit range.
             m.pitchEnvelopeSetting[200] = 7;
             m.pitchEnvelopes[200][0] = {1, -2};
             m.pitchEnvelopes[200][1] = {-2147483648, 2147483647};
         }},
        {"envelope_vol: no point lines store no point",
         {"envelope_vol", "5", "end_envelope", "ENDFILE"},
         [](InstrumentMap&) {}},
        {"envelope_vol: 64 points fit",
         concat(envelopeWithPoints("envelope_vol", 64), {"end_envelope", "ENDFILE"}),
         [](InstrumentMap& m) {
             // Points 0 to 63 fill the whole envelope, so none of the earlier (77, 78) points
             // remain.
             for (int p = 0; p < 64; ++p) {
                 m.volumeEnvelopes[5][static_cast<std::size_t>(p)] = {p, -p};
             }
         }},
        {"a map of only ENDFILE changes nothing", {"ENDFILE"}, [](InstrumentMap&) {}},
        {"any non-keyword ends the reading",
         {"sust", "1", "whatever", "sust", "2"},
         [](InstrumentMap& m) { m.voiceTable[1].hold = true; }},
        {"a keyword with a trailing blank ends the reading",
         {"sust", "1", "inst ", "4", "33", "0", "0", "0", "0", "0", "sust", "3"},
         [](InstrumentMap& m) { m.voiceTable[1].hold = true; }},
        {"keywords are case-sensitive",
         {"sust", "1", "SUST", "2", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[1].hold = true; }},
        {"an empty line ends the reading",
         {"sust", "1", "", "sust", "2", "ENDFILE"},
         [](InstrumentMap& m) { m.voiceTable[1].hold = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetInstrumentMap(map);
        // The order matters: the earlier contents go in before the copy, so that expected holds
        // them too, and only then does change apply the edit of the case.
        fillEarlierContents(map);
        expected = map;
        c.change(expected);
        writeMap(c.lines);

        EXPECT_EQ(readInstrumentMap(map), std::nullopt);
        EXPECT_EQ(firstDifference(map, expected), "");
    }
}

TEST_F(InstrumentMapFile, AcceptsEveryLineEnd) {
    const Lines lines = {"inst", "3",    "33", "-12", "7", "0",      "0",
                         "0",    "drum", "C4", "C#2", "0", "ENDFILE"};
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        resetInstrumentMap(map);
        writeMap(lines, lineEnd);
        EXPECT_EQ(readInstrumentMap(map), std::nullopt);
        // This voice comes from the first record and the drum key below from the second, so both
        // records must have been split into lines correctly.
        EXPECT_EQ(map.voiceTable[3], (VoiceEntry{33, -12, 7, 0, 0, 0, false}));
        EXPECT_EQ(map.drumKeyMap[48], 25);
    }
    // No line end after the last line.
    std::string error;
    // There is no reset before this reading, but the loop above never holds voice 4, so its hold
    // can only come from this file.
    ASSERT_TRUE(writeWholeFile(map.instrumentMapPath, "sust\r\n4\r\nENDFILE", error)) << error;
    EXPECT_EQ(readInstrumentMap(map), std::nullopt);
    EXPECT_TRUE(map.voiceTable[4].hold);
}

TEST_F(InstrumentMapFile, EachSongStartsFromTheDefaultsPlusTheFile) {
    writeMap({"inst", "3", "33", "-12", "7", "0", "0", "0", "sust", "3", "ENDFILE"});
    ASSERT_EQ(readInstrumentMap(map), std::nullopt);
    // The second file does not mention voice 3, so only the reset can clear the program, offset,
    // interval and hold that the first file gave it.
    writeMap({"sust", "4", "ENDFILE"});
    resetInstrumentMap(map);
    ASSERT_EQ(readInstrumentMap(map), std::nullopt);

    VoiceEntry voice3;
    voice3.program = 3;
    EXPECT_EQ(map.voiceTable[3], voice3) << voiceText(map.voiceTable[3]);
    EXPECT_TRUE(map.voiceTable[4].hold);
}

TEST_F(InstrumentMapFile, NumberLinesHoldOneNumberAndNothingElse) {
    // The number is used as the voice of a sust record, so the voice that ends up held shows what
    // was parsed. 126.5 rounds to the even 126 and stays in range, and leading zeros do not count
    // against a number.
    const std::pair<const char*, int> numbers[] = {
        {"7", 7},          {" 7 ", 7}, {"+7", 7},          {"&h7", 7},
        {"&H00000007", 7}, {"7.4", 7}, {"6.5", 6},         {"7e0", 7},
        {".7E1", 7},       {"7.", 7},  {"126.5", 126},     {"0.5", 0},
        {"-0.4", 0},       {"007", 7}, {"000000100", 100}, {"0000000100", 100},
        {"127", 127},      {"0", 0}};
    for (const auto& [text, voice] : numbers) {
        SCOPED_TRACE(text);
        resetInstrumentMap(map);
        writeMap({"sust", text, "ENDFILE"});
        EXPECT_EQ(readInstrumentMap(map), std::nullopt);
        EXPECT_TRUE(map.voiceTable[static_cast<std::size_t>(voice)].hold);
    }
    // The message quotes the line exactly as it stands, blanks included. The check on voice 0
    // makes sure that text which is no number is not taken as 0.
    for (const char* text : {"", " ", "abc", "12abc", "1 2", "&H", "&H1G", "& H1", "3E", "-", ".",
                             "7 x", "C4", "inst", "zzzzzzzzz", "12345678z"}) {
        SCOPED_TRACE(text);
        resetInstrumentMap(map);
        writeMap({"sust", text, "ENDFILE"});
        EXPECT_EQ(readInstrumentMap(map),
                  messageFor("Line 2: voice \"" + std::string(text) + "\" is not a number"));
        EXPECT_FALSE(map.voiceTable[0].hold);
    }
}

// A faulty record after a good one: every map here starts with "sust" "2" on lines 1 and 2.
struct ErrorCase {
    Lines record;
    std::string fault;
    // What the faulty record stored before its faulty line, besides voice 2's hold.
    Change stored = [](InstrumentMap&) {};
};

TEST_F(InstrumentMapFile, AFaultIsOneMessageAndKeepsWhatWasStoredBeforeIt) {
    const std::string int32Range = "-2147483648 to 2147483647";
    const ErrorCase cases[] = {
        {{"inst", "130", "33", "0", "0", "0", "0", "0"}, "Line 4: voice 130 is outside 0-127"},
        {{"inst", "127.5", "33", "0", "0", "0", "0", "0"}, "Line 4: voice 127.5 is outside 0-127"},
        {{"inst", "&HFFFFFFFF", "33", "0", "0", "0", "0", "0"},
         "Line 4: voice &HFFFFFFFF is outside 0-127"},
        {{"inst", "3", "256", "0", "0", "0", "0", "0"}, "Line 5: program 256 is outside 0-255"},
        {{"inst", "3", "&H100000021", "0", "0", "0", "0", "0"},
         "Line 5: program &H100000021 is outside 0-255"},
        {{"inst", "3", "33", "32768", "0", "0", "0", "0"},
         "Line 6: key offset 32768 is outside -32768 to 32767"},
        {{"inst", "3", "33", "-32769", "0", "0", "0", "0"},
         "Line 6: key offset -32769 is outside -32768 to 32767"},
        {{"inst", "3", "33", "0", "-1", "0", "0", "0"}, "Line 7: interval 1 -1 is outside 0-255"},
        {{"inst", "3", "33", "0", "0", "300", "0", "0"}, "Line 8: interval 2 300 is outside 0-255"},
        {{"inst", "3", "33", "0", "0", "0", "256", "0"}, "Line 9: spare 1 256 is outside 0-255"},
        // A half-read record stores nothing.
        {{"inst", "3", "33", "0", "0", "0", "0", "x"}, "Line 10: spare 2 \"x\" is not a number"},
        // Value lines are values even when they read like keywords.
        {{"inst", "3", "33", "sust", "4"}, "Line 6: key offset \"sust\" is not a number"},
        {{"sust", "128"}, "Line 4: voice 128 is outside 0-127"},
        {{"drum", "G#10", "C4", "0"}, "Line 4: key G#10 (128) is outside 0-127"},
        {{"drum", "C-1", "C4", "0"}, "Line 4: key C-1 (-12) is outside 0-127"},
        {{"drum", "Db4", "C4", "0"}, "Line 4: key \"Db4\" is not a note name"},
        {{"drum", " C4", "C4", "0"}, "Line 4: key \" C4\" is not a note name"},
        {{"drum", "C4", "E21", "0"}, "Line 5: mapped key E21 (256) is outside 0-255"},
        {{"noise", "C4", "H2", "0"}, "Line 5: mapped key \"H2\" is not a note name"},
        {{"noise", "C4", "C2", "256"}, "Line 6: program 256 is outside 0-255"},
        {{"envelope_pitch", "256", "0", "end_envelope"}, "Line 4: voice 256 is outside 0-255"},
        {{"envelope_pitch", "7", "256", "end_envelope"}, "Line 5: setting 256 is outside 0-255"},
        {{"envelope_vol", "7", "1", "2147483648", "end_envelope"},
         "Line 6: point 0 second value 2147483648 is outside " + int32Range},
        {{"envelope_vol", "7", "-2147483649", "0", "end_envelope"},
         "Line 5: point 0 first value -2147483649 is outside " + int32Range},
        // Only the exact line ends an envelope.
        {{"envelope_vol", "7", "end_envelope ", "0", "end_envelope"},
         "Line 5: point 0 first value \"end_envelope \" is not a number"},
        // The second line of a pair is never the terminator.
        {{"envelope_vol", "7", "1", "end_envelope", "end_envelope"},
         "Line 6: point 0 second value \"end_envelope\" is not a number"},
        // An envelope stores its setting and each pair as it reads them.
        {{"envelope_pitch", "7", "3", "1", "-1", "2", "-2", "3", "oops"},
         "Line 11: point 2 second value \"oops\" is not a number",
         [](InstrumentMap& m) {
             // The setting and two full pairs were read before the fault. The first value of point
             // 2 was read as well, but a pair is stored only when both of its values are good, so
             // that point stays as it was.
             m.pitchEnvelopeSetting[7] = 3;
             m.pitchEnvelopes[7][0] = {1, -1};
             m.pitchEnvelopes[7][1] = {2, -2};
         }},
        {concat(envelopeWithPoints("envelope_vol", 65), {"end_envelope", "ENDFILE"}),
         "Line 133: the envelope of voice 5 has more than 64 points",
         [](InstrumentMap& m) {
             for (int p = 0; p < 64; ++p) {
                 m.volumeEnvelopes[5][static_cast<std::size_t>(p)] = {p, -p};
             }
         }},
        {{"inst", "3", "33"}, "Line 6: the file ends inside the \"inst\" record of line 3"},
        {{"envelope_vol", "7", "1", "2"},
         "Line 7: the file ends inside the \"envelope_vol\" record of line 3",
         [](InstrumentMap& m) {
             // The pair was complete before the file ended, so it stays. In the next case the
             // second value is missing and nothing is stored.
             m.volumeEnvelopes[7][0] = {1, 2};
         }},
        {{"envelope_vol", "7", "1"},
         "Line 6: the file ends inside the \"envelope_vol\" record of line 3"},
        {{}, "Line 3: the file ends before its end line (\"ENDFILE\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        resetInstrumentMap(map);
        // Copied after the reset, because envelope points stored by earlier cases are still in the
        // map and must count as expected.
        expected = map;
        // Each file opens with a good sust record for voice 2, and a later fault must not take
        // that back.
        expected.voiceTable[2].hold = true;
        c.stored(expected);
        writeMap(concat({"sust", "2"}, c.record));

        EXPECT_EQ(readInstrumentMap(map), messageFor(c.fault));
        EXPECT_EQ(firstDifference(map, expected), "");
    }
}

TEST_F(InstrumentMapFile, AnEmptyFileIsAFaultOnItsFirstLine) {
    writeMap({});
    EXPECT_EQ(readInstrumentMap(map),
              messageFor("Line 1: the file ends before its end line (\"ENDFILE\")"));
}

TEST_F(InstrumentMapFile, AMissingFileIsReportedWithItsPathAndLeavesTheDefaults) {
    expected = map;
    // SetUp() names the file without creating it, so this reading finds nothing at the path.
    const auto message = readInstrumentMap(map);
    // The optional is dereferenced below, so an empty one has to stop the test here.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->rfind("Instrument map " + map.instrumentMapPath + ": ", 0), 0u) << *message;
    EXPECT_NE(message->find("No such file"), std::string::npos) << *message;
    EXPECT_EQ(firstDifference(map, expected), "");
}

TEST_F(InstrumentMapFile, NoNamedFileIsReportedWithoutReading) {
    // An empty path stands for no selected ROM. The message then has no "Instrument map" prefix,
    // as there is no path to show.
    map.instrumentMapPath.clear();
    const auto message = readInstrumentMap(map);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, "No instrument map file is named: no ROM has been selected");
}

TEST(ParseNoteName, GivesTwelveTimesTheOctavePlusTheSemitone) {
    // A key of -1 means the name is refused. The octave is read as a number, so blanks around it,
    // hex and fractions count, and rounding comes last: C4.5 is 54, C0.125 is 1.5 and gives 2,
    // C#0.125 is 2.5 and also gives 2, and C-0.04 is -0.48 and gives 0. Results outside 0-255 are
    // refused, as with E21 at 256. Flats, E#, H and a blank before the letter are not accepted.
    const std::pair<const char*, int> names[] = {
        {"C0", 0},      {"C#0", 1},  {"D0", 2},    {"D#0", 3},    {"E0", 4},     {"F0", 5},
        {"F#0", 6},     {"G0", 7},   {"G#0", 8},   {"A0", 9},     {"A#0", 10},   {"B0", 11},
        {"C4", 48},     {"c#4", 49}, {"cD", -1},   {"A#3", 46},   {"a#3", 46},   {"G10", 127},
        {"C 5", 60},    {"C5 ", 60}, {"C&H5", 60}, {"C4.5", 54},  {"C0.125", 2}, // 1.5
        {"C#0.125", 2},                                                          // 2.5
        {"D#21", 255},  {"E21", -1}, {"C-1", -1},  {"C-0.04", 0}, {"Db4", -1},   {"E#4", -1},
        {"H4", -1},     {"", -1},    {"C", -1},    {"C#", -1},    {"#4", -1},    {" C4", -1},
        {"C4x", -1},    {"CB4", -1},
    };
    for (const auto& [name, key] : names) {
        const auto parsed = parseNoteName(name);
        if (key < 0) {
            EXPECT_EQ(parsed, std::nullopt) << '"' << name << '"';
        } else {
            EXPECT_EQ(parsed, key) << '"' << name << '"';
        }
    }
}

} // namespace
} // namespace vemmo

namespace vemmo {
namespace {

// The envelope tables take their memory at the first write; until then, and after copies and
// moves, they read as the points written, voice 0's first two points as their defaults, and zero
// elsewhere, and copies never share points.
TEST(EnvelopeTable, ReadsTheDefaultsUntilWrittenAndCopiesOwnTheirPoints) {
    // Voice 255, point 63 is the last entry of the table, read here before anything was written.
    EnvelopeTable fresh;
    EXPECT_EQ(fresh[255][63], (EnvelopePoint{0, 0}));
    EXPECT_EQ(fresh[0][0], envelopeStartDefaults[0]);
    EXPECT_EQ(fresh[0][1], envelopeStartDefaults[1]);
    EXPECT_EQ(fresh[0][2], (EnvelopePoint{0, 0}));
    EnvelopeTable written;
    // Writes the value that is already read there, so the contents stay equal to fresh although
    // this table has now been written to.
    written[7][3] = {0, 0};
    EXPECT_EQ(written[0][1], envelopeStartDefaults[1]) << "the first write keeps the defaults";
    EXPECT_TRUE(fresh == written) << "a table never written equals one written with these";
    written[0][1] = {4, 4};
    EXPECT_FALSE(fresh == written);
    // Puts back the first two points of voice 0, which undoes the (4, 4) above.
    written.resetStart();
    EXPECT_TRUE(fresh == written);
    // Resetting a table that was never written must work too and still read as the defaults.
    fresh.resetStart();
    EXPECT_EQ(fresh[0][1], envelopeStartDefaults[1]);

    written[200][63] = {-1, 999};
    EXPECT_FALSE(fresh == written);
    EnvelopeTable copy = written;
    EXPECT_TRUE(copy == written);
    copy[200][63] = {5, 6};
    EXPECT_EQ(written[200][63], (EnvelopePoint{-1, 999})) << "the copy shares no points";

    // copy holds points of its own by now, and the assignment has to drop them: (5, 6) at voice
    // 200 must read as zero again.
    copy = fresh;
    EXPECT_TRUE(copy == fresh) << "assigning a table never written leaves the defaults";
    EXPECT_EQ(copy[200][63], (EnvelopePoint{0, 0}));
    // The points go over to moved; written is not read after this.
    EnvelopeTable moved = std::move(written);
    EXPECT_EQ(moved[200][63], (EnvelopePoint{-1, 999}));
    // The reference makes this a copy assignment with the same object on both sides. An assignment
    // that released its own points before copying would lose them here.
    const EnvelopeTable& self = moved;
    moved = self;
    EXPECT_EQ(moved[200][63], (EnvelopePoint{-1, 999})) << "assigning a table to itself";
}

} // namespace
} // namespace vemmo

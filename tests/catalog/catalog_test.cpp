/*
 * Tests how the ROM catalogue is read from text or from a file, and how a ROM's code is looked up
 * in it. The reading tests turn a text into lines, read them into a catalogue, and compare its
 * count, its slots and the list of problems that comes back. The lookup tests fill the slots by
 * hand, so they do not depend on the reader. Records live in slots 1 to catalogCount; slot 0
 * stands for no match, and slots above the count may hold old records. Problem messages are
 * compared as full sentences almost everywhere, so a change of wording in the reader shows up
 * here.
 */
#include "catalog/catalog.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;

// Reads from memory; "vemmo.lst" is only the name that the messages begin with. The text passes
// through splitLines first, so line ends are settled there and the reader sees bare lines.
std::vector<CatalogProblem> readText(RomCatalog& catalog, const std::string& text) {
    return readCatalog(catalog, splitLines(text), "vemmo.lst");
}

// `expected` is filled by position, in the order of the items in a record: code, name, engine,
// song list, map, song table, first song, last song.
struct RecordCase {
    const char* what;
    std::string text;
    RomCatalogEntry expected;
};

// The number cases follow the rules of number_text.h: 2.5 rounds to 2 and 3.5 to 4, -1.5E1 is -15,
// and &HFFFFFFFF is the bit pattern of -1. The lowest 32-bit value is written as -2147483647 - 1
// because 2147483648 does not fit an int before the minus is applied. The mixed line-end case also
// shows that a record may go on to the next line without a comma at the break.
TEST(ReadCatalog, ReadsEachFormOfRecord) {
    const RecordCase cases[] = {
        {"one line, hexadecimal and decimal numbers",
         crlfLines({"AXVE,Pokemon Ruby,sapphire,ruby,ruby,&H45548C,1,&H1C3", "ENDFILE"}),
         {"AXVE", "Pokemon Ruby", "sapphire", "ruby", "ruby", 0x45548C, 1, 0x1C3}},
        {"blanks around items are dropped, blanks inside kept",
         crlfLines({"  AXVE ,  Pokemon  Ruby  , sapphire , a b , m ,  &h10 , 2 ,3  ", "ENDFILE"}),
         {"AXVE", "Pokemon  Ruby", "sapphire", "a b", "m", 0x10, 2, 3}},
        {"a quoted name keeps its comma and loses its quotes",
         crlfLines({"AXVE,\"Ruby, Sapphire\" ,sapphire,r,r,0,0,0", "ENDFILE"}),
         {"AXVE", "Ruby, Sapphire", "sapphire", "r", "r", 0, 0, 0}},
        {"a record spread over lines, with a blank line between",
         crlfLines({"AXVE,Ruby,", "sapphire", "", "r,r,", "1,2,3", "ENDFILE"}),
         {"AXVE", "Ruby", "sapphire", "r", "r", 1, 2, 3}},
        {"empty items between commas",
         crlfLines({"AXVE,,sapphire,,,0,0,0", "ENDFILE"}),
         {"AXVE", "", "sapphire", "", "", 0, 0, 0}},
        {"a three-character code is padded with a blank",
         crlfLines({"AXV,Ruby,sapphire,r,r,0,0,0", "ENDFILE"}),
         {"AXV ", "Ruby", "sapphire", "r", "r", 0, 0, 0}},
        {"a long code is cut to four characters, case kept",
         crlfLines({"axveXYZ,Ruby,sapphire,r,r,0,0,0", "ENDFILE"}),
         {"axve", "Ruby", "sapphire", "r", "r", 0, 0, 0}},
        {"fractions round half to even; negatives and exponents",
         crlfLines({"AXVE,Ruby,sapphire,r,r,2.5,3.5,-1.5E1", "ENDFILE"}),
         {"AXVE", "Ruby", "sapphire", "r", "r", 2, 4, -15}},
        {"&H with eight digits is a 32-bit pattern",
         crlfLines({"AXVE,Ruby,sapphire,r,r,&HFFFFFFFF,&H7FFFFFFF,-2147483648", "ENDFILE"}),
         {"AXVE", "Ruby", "sapphire", "r", "r", -1, 0x7FFFFFFF, -2147483647 - 1}},
        {"LF and CR line ends",
         "AXVE,Ruby,sapphire\nr,r\r1,2,3\nendfile",
         {"AXVE", "Ruby", "sapphire", "r", "r", 1, 2, 3}},
    };
    for (const RecordCase& c : cases) {
        // A new catalogue for each case, so that no field can pass with a value left by the case
        // before.
        RomCatalog catalog;
        EXPECT_TRUE(readText(catalog, c.text).empty()) << c.what;
        // ASSERT rather than EXPECT: without a record, the comparisons of slot 1 would say
        // nothing. It leaves the whole test, so later cases do not run either.
        ASSERT_EQ(catalog.catalogCount, 1) << c.what;
        const RomCatalogEntry& e = catalog.entries[1];
        EXPECT_EQ(e.code, c.expected.code) << c.what;
        EXPECT_EQ(e.name, c.expected.name) << c.what;
        EXPECT_EQ(e.engine, c.expected.engine) << c.what;
        EXPECT_EQ(e.songList, c.expected.songList) << c.what;
        EXPECT_EQ(e.instrumentMap, c.expected.instrumentMap) << c.what;
        EXPECT_EQ(e.songTable, c.expected.songTable) << c.what;
        EXPECT_EQ(e.firstSong, c.expected.firstSong) << c.what;
        EXPECT_EQ(e.lastSong, c.expected.lastSong) << c.what;
    }
}

// The end mark is recognised after blanks and quotes are taken off, and as the first item of a
// line that holds more. What follows it is neither read as a record nor reported, however
// malformed.
TEST(ReadCatalog, EndfileInAnyCaseEndsTheListAndNothingAfterItIsRead) {
    const std::string texts[] = {
        crlfLines({"ENDFILE"}),
        crlfLines({"  endfile  ", "this, is, not, a, record"}),
        crlfLines({"\"EndFile\",garbage"}),
    };
    for (const std::string& text : texts) {
        RomCatalog catalog;
        EXPECT_TRUE(readText(catalog, text).empty()) << text;
        EXPECT_EQ(catalog.catalogCount, 0) << text;
    }
    // With records before the mark, A and B count and the well-formed C after it does not.
    RomCatalog catalog;
    EXPECT_TRUE(readText(catalog, crlfLines({"A,a,sapphire,a,a,0,0,0", "B,b,sapphire,b,b,0,0,0",
                                             "ENDFILE", "C,c,sapphire,c,c,0,0,0"}))
                    .empty());
    EXPECT_EQ(catalog.catalogCount, 2);
    EXPECT_EQ(catalog.entries[2].name, "b");
}

// `recordsKept` is the expected catalogCount, and `message` the whole text of the single problem.
struct DamageCase {
    const char* what;
    std::string text;
    int recordsKept;
    std::string message;
};

TEST(ReadCatalog, AnEndBeforeEndfileIsReportedWithFileAndLineAndCompleteRecordsStay) {
    const DamageCase cases[] = {
        {"no ENDFILE", crlfLines({"A,a,sapphire,a,a,0,0,0", "B,b,sapphire,b,b,0,0,0"}), 2,
         "vemmo.lst, line 2: the file ends before \"ENDFILE\"."},
        {"an empty file", "", 0, "vemmo.lst, line 1: the file ends before \"ENDFILE\"."},
        {"ends inside a record", crlfLines({"A,a,sapphire,a,a,0,0,0", "", "B,b,sapphire,", "b,b"}),
         1, "vemmo.lst, line 4: the file ends in the middle of the record that begins on line 3."},
    };
    for (const DamageCase& c : cases) {
        RomCatalog catalog;
        const auto problems = readText(catalog, c.text);
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(problems[0].kind, CatalogProblem::Kind::Damaged) << c.what;
        EXPECT_EQ(problems[0].text, c.message) << c.what;
        EXPECT_EQ(catalog.catalogCount, c.recordsKept) << c.what;
        // The empty file fills no slot, so there is no name to compare.
        if (c.recordsKept > 0) {
            EXPECT_EQ(catalog.entries[1].name, "a") << c.what;
        }
    }
}

// Each text has one damaged record between "A" and "C"; both are read, and the problem names the
// line where the damage really is.
TEST(ReadCatalog, ADamagedRecordIsSkippedWithItsRealLineAndTheRecordsAfterItAreRead) {
    const std::string a = "A,a,sapphire,a,a,0,0,0";
    const std::string c = "C,c,sapphire,c,c,0,0,0";
    const DamageCase cases[] = {
        {"a word for the song table", crlfLines({a, "B,b,sapphire,b,b,table,0,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the song table \"table\" is not a number. It is skipped."},
        {"an empty first song", crlfLines({a, "B,b,sapphire,b,b,0,,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the first song \"\" is not a number. It is skipped."},
        {"a number with trailing text on a continued line",
         crlfLines({a, "B,b,sapphire,b,b,0,0,", "12abc", c, "ENDFILE"}), 2,
         "vemmo.lst, line 3: the last song \"12abc\" is not a number. It is skipped."},
        {"hexadecimal without digits", crlfLines({a, "B,b,sapphire,b,b,&H,0,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the song table \"&H\" is not a number. It is skipped."},
        {"more than 32 bits", crlfLines({a, "B,b,sapphire,b,b,&H100000000,0,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the song table \"&H100000000\" is not a number. It is skipped."},
        {"a decimal beyond 32 bits",
         crlfLines({a, "B,b,sapphire,b,b,0,2147483648,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the first song \"2147483648\" is not a number. It is skipped."},
        {"a missing field, reported on its own line and not on the next",
         crlfLines({a, "B,b,sapphire,b,0,0,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the record holds 7 items, not 8 (code, name, engine, song list, map, "
         "song table, first song, last song). It is skipped."},
        {"a field too many", crlfLines({a, "B,b,sapphire,b,b,b,0,0,0", c, "ENDFILE"}), 2,
         "vemmo.lst, line 2: the record holds 9 items, not 8 (code, name, engine, song list, map, "
         "song table, first song, last song). It is skipped."},
    };
    for (const DamageCase& damage : cases) {
        RomCatalog catalog;
        const auto problems = readText(catalog, damage.text);
        // One damaged record gives exactly one problem; a second would mean that the damage had
        // spread to the record after it.
        ASSERT_EQ(problems.size(), 1u) << damage.what;
        EXPECT_EQ(problems[0].kind, CatalogProblem::Kind::SkippedRecord) << damage.what;
        EXPECT_EQ(problems[0].text, damage.message) << damage.what;
        EXPECT_EQ(catalog.catalogCount, damage.recordsKept) << damage.what;
        EXPECT_EQ(catalog.entries[1].name, "a") << damage.what;
        // C in slot 2 shows that a skipped record uses up no slot: the records kept lie side by
        // side.
        EXPECT_EQ(catalog.entries[2].name, "c") << damage.what;
    }
}

// Damaged and good records alternate here, the first one damaged, so the reader must recover more
// than once. The problems come in the order of the lines, and B and D move up to slots 1 and 2.
TEST(ReadCatalog, EveryDamagedRecordIsReportedOnce) {
    RomCatalog catalog;
    const auto problems =
        readText(catalog, crlfLines({"A,a,sapphire,a,a,x,0,0", "B,b,sapphire,b,b,0,0,0",
                                     "C,c,sapphire,c,0,0", "D,d,sapphire,d,d,0,0,0", "ENDFILE"}));
    ASSERT_EQ(problems.size(), 2u);
    // The first 18 characters are just the file name and line, up to the colon; the sentences
    // after them are tested above.
    EXPECT_EQ(problems[0].text.substr(0, 18), "vemmo.lst, line 1:");
    EXPECT_EQ(problems[1].text.substr(0, 18), "vemmo.lst, line 3:");
    EXPECT_EQ(catalog.catalogCount, 2);
    EXPECT_EQ(catalog.entries[1].name, "b");
    EXPECT_EQ(catalog.entries[2].name, "d");
}

// The same catalogue is read twice. The second text starts again at slot 1, where C replaces A; D
// would go to slot 2 but has a bad last song, so B from the first reading must still be there. The
// count falls from 2 to 1. The returned problems are not looked at.
TEST(ReadCatalog, ADamagedRecordDoesNotOverwriteItsSlot) {
    RomCatalog catalog;
    readText(catalog, crlfLines({"A,a,sapphire,a,a,0,0,0", "B,b,sapphire,b,b,0,0,0", "ENDFILE"}));
    readText(catalog, crlfLines({"C,c,sapphire,c,c,0,0,0", "D,d,sapphire,d,d,0,0,bad"}));
    EXPECT_EQ(catalog.catalogCount, 1);
    EXPECT_EQ(catalog.entries[1].name, "c");
    EXPECT_EQ(catalog.entries[2].name, "b")
        << "a slot above the count keeps its record for an entry number kept from before";
    EXPECT_EQ(catalog.entries[0].name, "") << "slot 0 never holds a record";
}

// Of 300 records 255 fit, which leaves 45 to ignore. They share one message without a line number,
// instead of 45 messages.
TEST(ReadCatalog, RecordsBeyondTheLastSlotAreCountedInOneMessage) {
    std::string text;
    for (int i = 1; i <= 300; ++i) {
        text += "C" + std::to_string(i) + ",game " + std::to_string(i) + ",sapphire,l,m,0,0,0\r\n";
    }
    // Without the end mark the reader would have a missing "ENDFILE" to report as well, and this
    // test expects the count message alone.
    text += "ENDFILE\r\n";
    RomCatalog catalog;
    const auto problems = readText(catalog, text);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, CatalogProblem::Kind::TooManyRecords);
    EXPECT_EQ(problems[0].text,
              "vemmo.lst: holds 300 records; only the first 255 are used, 45 are ignored.");
    EXPECT_EQ(catalog.catalogCount, 255);
    // Slots are numbered from 1, so the 255th record lies in slot 255, the last one used.
    EXPECT_EQ(catalog.entries[255].name, "game 255");
}

// The catalogue is filled first, so that a count of 0 proves that the failed reading emptied it
// and not that it was empty all along.
TEST(ReadCatalogFile, AMissingFileNamesThePathAndLeavesTheCatalogueEmpty) {
    RomCatalog catalog;
    readText(catalog, crlfLines({"A,a,sapphire,a,a,0,0,0", "ENDFILE"}));
    const std::string path = (testing_support::testTempDir() / "vemmo.lst").string();
    const auto problems = readCatalogFile(catalog, path);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, CatalogProblem::Kind::Unreadable);
    // The path followed by the system's own reason, the form in which readWholeFile reports a
    // failure.
    EXPECT_EQ(problems[0].text, path + ": No such file or directory");
    EXPECT_EQ(catalog.catalogCount, 0);
    // The code "A" was stored padded to four characters, so this is the text that would have found
    // it before.
    EXPECT_EQ(findCatalogEntry(catalog, "A   "), 0);
}

// The record has 7 of its 8 items and nothing follows, which makes the file end inside it. The
// message must begin with the full path that was passed in, not with the bare file name.
TEST(ReadCatalogFile, ReadsTheFileWithItsNameInProblems) {
    const auto folder = testing_support::testTempDir();
    testing_support::writeDataFile(folder, "vemmo.lst", crlfLines({"A,a,sapphire,a,a,0,0"}));
    RomCatalog catalog;
    // The helper is given `folder`, but the file is looked for in its "data" subfolder.
    const std::string path = (folder / "data" / "vemmo.lst").string();
    const auto problems = readCatalogFile(catalog, path);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].text, path + ", line 1: the file ends in the middle of the record that "
                                       "begins on line 1.");
}

// Sets nothing but the codes, and stores them as given: the reader's padding and cutting to four
// characters do not happen here, so a short code must bring its own blank. The count is raised
// before the store, which puts the first code into slot 1.
RomCatalog catalogOfCodes(std::initializer_list<std::string> codes) {
    RomCatalog catalog;
    for (const std::string& code : codes) {
        ++catalog.catalogCount;
        catalog.entries[catalog.catalogCount].code = code;
    }
    return catalog;
}

// A stored code whose fourth byte is 0xFF matches any fourth character after the same first three:
// "AXVJ" differs from "AXVE" in slot 1 and is found by the wildcard in slot 3. A stored blank is
// no wildcard, so "BPR " does not match "BPRE". The last case gives its length because a string
// built from the bare literal would end before the zero byte.
TEST(FindCatalogEntry, ExactCodesAndTheRegionWildcard) {
    const RomCatalog catalog = catalogOfCodes({"AXVE", "AXP\xFF", "AXV\xFF", "BPR ", "bpre"});
    const std::pair<std::string, int> cases[] = {
        {"AXVE", 1},    // exact
        {"AXVJ", 3},    // wildcard entry for the other regions
        {"AXPE", 2},    // wildcard
        {"AXP\xFF", 2}, // a ROM code whose own fourth byte is 0xFF
        {"AXPX", 2},    //
        {"AXQE", 0},    // first three differ
        {"BPR ", 4},    // a padded three-character code matches a blank fourth character
        {"BPRE", 0},    // ... and nothing else
        {"bpre", 5},    // case-sensitive
        {"Bpre", 0},    //
        {"axve", 0},    //
        {std::string("AXV\0", 4), 3},
    };
    for (const auto& [romCode, expected] : cases) {
        EXPECT_EQ(findCatalogEntry(catalog, romCode), expected) << romCode;
    }
}

// Order decides, not exactness: the wildcard in slot 1 wins over the exact "AXVE" in slot 2. A
// special entry must therefore stand before the wildcard that covers it.
TEST(FindCatalogEntry, TheFirstMatchingRecordWinsAndOnlyCountedRecordsAreSearched) {
    RomCatalog catalog = catalogOfCodes({"AXV\xFF", "AXVE", "AXVE"});
    EXPECT_EQ(findCatalogEntry(catalog, "AXVE"), 1);
    // Written past the count of 3, the way an old record remains after a shorter list is read.
    catalog.entries[4].code = "ZZZZ";
    EXPECT_EQ(findCatalogEntry(catalog, "ZZZZ"), 0) << "slot 4 lies above catalogCount";
    EXPECT_EQ(findCatalogEntry(RomCatalog{}, "    "), 0) << "slot 0 is never a match";
}

} // namespace
} // namespace vemmo

/*
 * Feeds song list text held in memory through the reader and checks both what comes out and the
 * texts shown for it. readSongLine handles one line, and scanSongList walks a whole list, naming
 * the groups but collecting the songs of the single group asked for. Its result also says whether
 * ENDFILE was reached, and unexpectedEndDetail turns an incomplete one into a message.
 * SongNumberTable is checked apart from these, step by step against a std::map that gets the same
 * writes and clears.
 */
#include "catalog/song_list.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace vemmo {
namespace {

// The number is hexadecimal. The fifth character is dropped whatever it is, such as the "-" in
// "00a0-lower case digits", and the rest is trimmed at both ends to give the title.
TEST(ReadSongLine, NumberFromTheFirstFourCharactersTitleFromTheSixth) {
    struct Case {
        std::string line;
        std::int32_t number;
        std::string title;
    };
    // In "15E Battle" the first four characters are "15E ", so B falls on the dropped fifth place.
    // In "1 2F Gap" the blank counts as one of the four characters although it adds no digit.
    const Case cases[] = {
        {"015E Title Screen", 0x15E, "Title Screen"},
        {"015E    Spaced   ", 0x15E, "Spaced"},
        {"00a0-lower case digits", 0xA0, "lower case digits"},
        {"FFFF Last", 0xFFFF, "Last"},
        {"15E Battle", 0x15E, "attle"}, // three digits: the title still starts at character 6
        {"1 2F Gap", 0x12F, "Gap"},     // blanks among the digits are skipped
        {"12G4 Stop", 0x12, "Stop"},    // reading stops at the first non-digit
        {"Song", 0, ""},                // no digit gives 0
        {"", 0, ""},                    // an empty line is song 0 without a title
        {"0003", 3, ""},
        {"0003 ", 3, ""},
        {"1", 1, ""},
        {"12", 0x12, ""},
    };
    for (const Case& c : cases) {
        const SongLine song = readSongLine(c.line);
        EXPECT_EQ(song.number, c.number) << c.line;
        EXPECT_EQ(song.title, c.title) << c.line;
    }
}

TEST(PadHex, PadsToTheWidthAndNeverCuts) {
    // The width is a minimum, so 0x12345 keeps its five digits at width 4. A negative value is
    // shown as its 32-bit pattern, which makes -1 eight F's.
    const std::tuple<std::int32_t, int, std::string> cases[] = {
        {0, 4, "0000"},        {0x15E, 4, "015E"}, {0xabc, 4, "0ABC"},  {0xFFFF, 4, "FFFF"},
        {0x12345, 4, "12345"}, {7, 1, "7"},        {-1, 4, "FFFFFFFF"},
    };
    for (const auto& [value, width, expected] : cases) {
        EXPECT_EQ(padHex(value, width), expected) << value;
    }
}

TEST(EntryTexts, AreWhatTheSelectorsShow) {
    // Group indexes count from 0 but are shown from 1. The name is not trimmed, so its leading
    // blank adds to the one after the colon.
    EXPECT_EQ(groupEntryText(2, " Battle themes"), "3:  Battle themes");
    EXPECT_EQ(songEntryText({0x15E, "Title"}), "015E: Title");
    EXPECT_EQ(songEntryText({0, ""}), "0000: ");
    EXPECT_EQ(songEntryText({7, "Seven"}), "0007: Seven");
    EXPECT_EQ(songEntryText({0x12345, "Long"}), "12345: Long") << "never cut";
    EXPECT_EQ(songEntryText({-1, "x"}), "FFFFFFFF: x");
}

TEST(ScanSongList, WalksGroupsAndCollectsTheSongsOfOneGroup) {
    // Position decides what a line is. The first line, and the first after each END, names a group
    // unless it is exactly ENDFILE; the lines after it are songs until one trims to END. That is
    // why "ENDFILE " with its blank opens a group here.
    const std::vector<std::string> lines = {
        "Overworld ", // a name is taken untrimmed
        "0001 Town",
        "  0002 Route  ", // trimmed before reading
        "end",            // lower case: a song line
        "",               // an empty line: song 0
        " END ",          // trimmed: ends the group
        "ENDFILE ",       // not exactly ENDFILE: a group name
        "END",
        "Empty group",
        "END",
        "ENDFILE",
        "Never read",
    };
    const SongListScan first = scanSongList(lines, 0);
    EXPECT_TRUE(first.complete);
    // Names are gathered for all groups although songs were asked of group 0 alone, and nothing
    // after ENDFILE is taken.
    EXPECT_EQ(first.groupNames,
              (std::vector<std::string>{"Overworld ", "ENDFILE ", "Empty group"}));
    ASSERT_EQ(first.songs.size(), 4u);
    EXPECT_EQ(first.songs[0].number, 1);
    EXPECT_EQ(first.songs[1].title, "Route");
    EXPECT_EQ(first.songs[2].number, 0xE); // "end": the digit E, then "n" stops the reading
    EXPECT_EQ(first.songs[2].title, "");
    EXPECT_EQ(first.songs[3].number, 0);
    // The indexes count from 0 in the list and include the group's name line, so the first song
    // stands at 1.
    EXPECT_EQ(first.songLineIndex, (std::vector<std::size_t>{1, 2, 3, 4}));
    // Numbers only: the same songs at the same lines, without their titles.
    const SongListScan numbers = scanSongList(lines, 0, false);
    // The loop indexes both results, so unequal sizes must stop the test here.
    ASSERT_EQ(numbers.songs.size(), first.songs.size());
    for (std::size_t p = 0; p < numbers.songs.size(); ++p) {
        EXPECT_EQ(numbers.songs[p].number, first.songs[p].number) << p;
        EXPECT_EQ(numbers.songs[p].title, "") << p;
    }
    EXPECT_EQ(numbers.songLineIndex, first.songLineIndex);
    EXPECT_EQ(numbers.groupNames, first.groupNames);
    EXPECT_TRUE(numbers.complete);
    EXPECT_TRUE(scanSongList(lines, 1).songs.empty());
    EXPECT_TRUE(scanSongList(lines, 2).songs.empty());
    // An index that matches no group gives no songs and is not an error.
    EXPECT_TRUE(scanSongList(lines, -1).songs.empty());
}

TEST(ScanSongList, TellsWhereAFileEndsEarly) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::size_t groups;
        std::size_t songsOfGroup0;
        std::string detail;
    };
    // The line in the message is the number of lines read. A group left open still counts: H makes
    // two groups, while "0002 B" belongs to it and so leaves group 0 with one song.
    const Case cases[] = {
        {"empty file", {}, 0, 0, "x.lst ends after line 0, before \"ENDFILE\"."},
        {"after the last END",
         {"G", "0001 A", "END"},
         1,
         1,
         "x.lst ends after line 3, before \"ENDFILE\"."},
        {"inside a group",
         {"G", "0001 A", "END", "H", "0002 B"},
         2,
         1,
         "x.lst ends after line 5, inside the group \"H\" (no \"END\" line)."},
    };
    for (const Case& c : cases) {
        const SongListScan s = scanSongList(c.lines, 0);
        EXPECT_FALSE(s.complete) << c.what;
        EXPECT_EQ(s.groupNames.size(), c.groups) << c.what;
        EXPECT_EQ(s.songs.size(), c.songsOfGroup0) << c.what;
        EXPECT_EQ(unexpectedEndDetail("x.lst", s), c.detail) << c.what;
    }
}

TEST(ScanSongList, KeepsEveryGroupBeyondSixteen) {
    std::vector<std::string> lines;
    for (int g = 0; g < 18; ++g) {
        lines.push_back("Group " + std::to_string(g));
        // 10 + g runs from 10 to 27, two digits each time, so the number fills four characters.
        // The digits are read as hexadecimal, hence 0x27 for the last group.
        lines.push_back("00" + std::to_string(10 + g) + " Song");
        lines.push_back("END");
    }
    lines.push_back("ENDFILE");
    const SongListScan s = scanSongList(lines, 17);
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.groupNames.size(), 18u);
    ASSERT_EQ(s.songs.size(), 1u);
    EXPECT_EQ(s.songs[0].number, 0x27);
}

// Against a plain map: writes, reads, clears and copies, inside and outside the song numbers.
TEST(SongNumberTable, ReadsWhatWasWrittenAndAbsentElsewhereThroughClearsAndCopies) {
    SongNumberTable<std::string> table{std::string("none")};
    std::map<std::int32_t, std::string> model;
    // The table is taken by const reference, so these reads go through the const operator and
    // cannot write.
    const auto check = [](const SongNumberTable<std::string>& t,
                          const std::map<std::int32_t, std::string>& model, const char* when) {
        for (const std::int32_t number :
             {-5, -1, 0, 1, 2, 3, 255, 256, 257, 0x15E, 65535, 65536, 70000}) {
            const auto found = model.find(number);
            EXPECT_EQ(t[number], found == model.end() ? "none" : found->second) << when << number;
        }
    };
    std::uint32_t seed = 7;
    const std::int32_t numbers[] = {-5, 0, 1, 255, 256, 0x15E, 65535, 65536};
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 20; ++i) {
            // The fixed seed repeats the same sequence on every run, and unsigned arithmetic wraps
            // without undefined behaviour.
            seed = seed * 1103515245u + 12345u;
            // Twenty writes over eight numbers overwrite some of them in each round.
            const std::int32_t number = numbers[(seed >> 8) % std::size(numbers)];
            const std::string value = "v" + std::to_string(round) + "-" + std::to_string(i) +
                                      std::string((seed >> 4) % 40, 'x');
            table[number] = value;
            model[number] = value;
        }
        check(table, model, "written ");
        // Copied before the clear, so that the later check shows the copy does not share the
        // table's contents.
        const SongNumberTable<std::string> copy = table;
        const auto copied = model;
        check(copy, copied, "copied ");
        table.clear();
        model.clear();
        check(table, model, "cleared ");
        check(copy, copied, "the copy after the clear ");
        SongNumberTable<std::string> assigned{std::string("other")};
        // No round writes 3 to the table, so after the assignment it must read "none": both the
        // old entry and the old absent value "other" have to be replaced.
        assigned[3] = "three";
        assigned = copy;
        check(assigned, copied, "assigned ");
    }
    SongNumberTable<std::int32_t> index{-1};
    EXPECT_EQ(index[42], -1) << "a read of a number never set, through the writable table";
    index[42] = 3;
    EXPECT_EQ(index[42], 3);
}

} // namespace
} // namespace vemmo

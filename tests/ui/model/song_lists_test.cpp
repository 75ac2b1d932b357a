/*
 * Reads song list files into the group and song selectors and into the tables of titles and list
 * positions, for whole, damaged and missing files. loadGroups takes a file name, fills the group
 * selector and, for a whole file with groups, selects group 0; that loads the group's songs and
 * moves tstart to the first of them. selectListGroup finds the file through the current catalogue
 * entry instead, so the fixture sets up an entry that names the same game.lst the tests write.
 */
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "ui/model/song_lists.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::FakeHost;
using testing_support::writeDataFile;

// A program whose current entry (number 1) names the song list "game".
class SongLists : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        program = testing_support::makeProgram(host, folder);
        // Entries count from 1, so a catalogue of one uses slot 1. The song list name carries no
        // extension; ".lst" is added when a group is picked.
        program->catalog.catalogCount = 1;
        program->catalog.entries[1].songList = "game";
        program->currentCatalogIndex = 1;
    }
    void writeList(const std::string& text) { writeDataFile(folder, "game.lst", text); }

    std::filesystem::path folder;
    FakeHost host;
    std::unique_ptr<Program> program;
};

TEST_F(SongLists, PickingAGroupRebuildsTheSongsAndMovesTheSongNumber) {
    // 0010 stands in two groups under different titles and the last group has no songs, so a
    // switch must replace the tables and an empty group must clear them.
    writeList(crlfLines({"Towns", "0010 Town A", "0011 Town B", "END", "Battles", "0020 Wild",
                         "0010 Town A reprise", "END", "Nothing", "END", "ENDFILE"}));
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    const WindowState& w = program->window;
    EXPECT_EQ(w.listGroups.entries,
              (std::vector<std::string>{"1: Towns", "2: Battles", "3: Nothing"}));
    EXPECT_EQ(w.listGroups.index, 0);
    EXPECT_EQ(w.listSongs.entries.size(), 2u) << "selecting group 0 loaded its songs";
    EXPECT_EQ(w.tstart, "&H10");

    selectListGroup(*program, 1);
    EXPECT_EQ(w.listSongs.entries,
              (std::vector<std::string>{"0020: Wild", "0010: Town A reprise"}));
    EXPECT_EQ(w.listSongs.index, 0);
    EXPECT_EQ(w.tstart, "&H20");
    const SongList& list = program->songList;
    EXPECT_EQ(list.songTitles[0x10], "Town A reprise");
    EXPECT_EQ(list.songListIndex[0x10], 1);
    EXPECT_EQ(list.songTitles[0x11], "") << "the tables describe only the selected group";
    EXPECT_EQ(list.songListIndex[0x11], -1);

    selectListGroup(*program, 2);
    EXPECT_TRUE(w.listSongs.entries.empty());
    EXPECT_EQ(w.listSongs.index, -1);
    EXPECT_EQ(w.tstart, "&H20") << "an empty group leaves the song number";
    EXPECT_EQ(list.songListIndex[0x20], -1);

    selectListGroup(*program, 3);
    EXPECT_EQ(w.listGroups.index, 2) << "an index beyond the entries is ignored";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SongLists, AListRewrittenAtOnceAtTheSameSizeIsReadAgain) {
    // Written twice within milliseconds at one size: a reading kept for an unchanged file must
    // not be taken for this one.
    writeList(crlfLines({"Towns", "0010 Town A", "END", "ENDFILE"}));
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    EXPECT_EQ(program->window.listSongs.entries, (std::vector<std::string>{"0010: Town A"}));
    writeList(crlfLines({"Towns", "0010 Town B", "END", "ENDFILE"}));
    selectListGroup(*program, 0);
    EXPECT_EQ(program->window.listSongs.entries, (std::vector<std::string>{"0010: Town B"}));
    EXPECT_EQ(program->songList.songTitles[0x10], "Town B");
    EXPECT_EQ(listedSongs(*program).at(0).title, "Town B");

    std::filesystem::remove(folder / "data" / "game.lst");
    // The failed read adds a message and leaves the songs of the last good one in the selector.
    selectListGroup(*program, 0);
    ASSERT_EQ(host.messages.size(), 1u) << "a file gone since the last reading is missed";
    EXPECT_EQ(program->window.listSongs.entries, (std::vector<std::string>{"0010: Town B"}));
}

// listedSongTitle must agree with the first match in listedSongs, which covers all groups. The
// song tables work differently: they describe one group and keep its last title. The first list
// gives 0x10 three titles in two groups, so the choice matters.
TEST_F(SongLists, TheTitleOfOneSongIsTheOneListingAllSongsGivesIt) {
    const std::vector<std::string> lists[] = {
        {"Towns", "0010 Town A", "0011 Town B", "0010 Town A again", "END", "Battles", "0020 Wild",
         "0010 Town A reprise", "END", "Nothing", "END", "ENDFILE"},
        {"Only", "0001 One", "  0002   Two  ", "END", "ENDFILE"},
        {"Empty", "END", "ENDFILE"},
    };
    for (const auto& list : lists) {
        std::string text;
        for (const std::string& line : list) {
            text += line + "\r\n";
        }
        writeList(text);
        ASSERT_TRUE(loadGroups(*program, "game.lst"));
        const std::vector<ListedSong> all = listedSongs(*program);
        // 0 to 0x2F covers the numbers in the lists, the highest being 0x20, and many unlisted
        // ones, for which an empty title is expected.
        for (std::int32_t number = 0; number < 0x30; ++number) {
            const auto first = std::find_if(all.begin(), all.end(), [number](const ListedSong& s) {
                return s.number == number;
            });
            const std::string expected = first != all.end() ? first->title : "";
            EXPECT_EQ(listedSongTitle(*program, number), expected) << list[0] << " " << number;
        }
    }
    // The file on disk is now the last one of the loop, whose only group is empty, so 0x10 has no
    // title.
    EXPECT_EQ(listedSongTitle(*program, 0x10), "");
    EXPECT_TRUE(host.messages.empty());

    writeList(crlfLines({"Towns", "0010 Town A", "END", "ENDFILE"}));
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    const WindowState before = program->window;
    EXPECT_EQ(listedSongTitle(*program, 0x10), "Town A");
    EXPECT_EQ(program->window.listGroups.index, before.listGroups.index) << "no selector changes";
    EXPECT_EQ(program->window.listSongs.entries, before.listSongs.entries);

    // A file that ends early is left to the passes that show their boxes.
    writeList(crlfLines({"Towns", "0010 Town A", "END", "Battles", "0020 Wild"}));
    // Nullopt stands for a file that ends early, even though the line for 0x10 comes before the
    // end. An empty string stands for no title.
    EXPECT_EQ(listedSongTitle(*program, 0x10), std::nullopt);
    EXPECT_TRUE(host.messages.empty());
    std::filesystem::remove(folder / "data" / "game.lst");
    // A missing file gives an empty title as well, but unlike an early end it is reported through
    // the host.
    EXPECT_EQ(listedSongTitle(*program, 0x10), "");
    ASSERT_EQ(host.messages.size(), 1u) << "an unreadable file is shown once";
}

// Load ROM's two steps in one: the same selectors, tables and messages as the steps one by one,
// for whole files, files ending early, lists without groups and a missing file.
TEST_F(SongLists, LoadingTheGroupsAndTheFirstGroupDoesWhatBothStepsDo) {
    const std::vector<std::string> texts = {
        crlfLines({"Towns", "0010 Town A", "0011 Town B", "0010 Town A again", "END", "Battles",
                   "0020 Wild", "END", "ENDFILE"}),
        crlfLines({"Towns", "0010 Town A", "END", "Battles", "0020 Wild"}),
        crlfLines({"Towns", "0010 Town A"}),
        crlfLines({"Empty", "END", "ENDFILE"}),
        crlfLines({"ENDFILE"}),
        "",
    };
    // The range goes one past the texts. The extra round deletes the file written by the round
    // before and so covers a missing file.
    for (std::size_t t = 0; t <= texts.size(); ++t) {
        SCOPED_TRACE(t);
        if (t < texts.size()) {
            writeList(texts[t]);
        } else {
            std::filesystem::remove(folder / "data" / "game.lst");
        }
        // Each way gets a fresh host and program over the same folder, so their messages can be
        // compared and nothing carries over between rounds.
        FakeHost stepsHost;
        auto steps = testing_support::makeProgram(stepsHost, folder);
        FakeHost oneHost;
        auto one = testing_support::makeProgram(oneHost, folder);
        for (auto* p : {steps.get(), one.get()}) {
            p->catalog.catalogCount = 1;
            p->catalog.entries[1].songList = "game";
            p->currentCatalogIndex = 1;
        }
        // A missing file makes loadGroups return false, which skips the song pass and leaves one
        // message. A file ending early returns true, so both passes run and each shows its box.
        // For a whole file with groups, selecting group 0 has already loaded the songs, and the
        // second pass loads the same ones again.
        if (loadGroups(*steps, "game.lst")) {
            loadGroupSongs(*steps, "game.lst", 0);
        }
        loadGroupsAndFirstSongs(*one, "game.lst");

        EXPECT_EQ(one->window.listGroups.entries, steps->window.listGroups.entries);
        EXPECT_EQ(one->window.listGroups.index, steps->window.listGroups.index);
        EXPECT_EQ(one->window.listSongs.entries, steps->window.listSongs.entries);
        EXPECT_EQ(one->window.listSongs.index, steps->window.listSongs.index);
        EXPECT_EQ(one->window.tstart, steps->window.tstart);
        for (const std::int32_t number : {0x10, 0x11, 0x20}) {
            EXPECT_EQ(one->songList.songTitles[number], steps->songList.songTitles[number]);
            EXPECT_EQ(one->songList.songListIndex[number], steps->songList.songListIndex[number]);
        }
        // Has to hold before the loop below, which uses one index for both message lists.
        ASSERT_EQ(oneHost.messages.size(), stepsHost.messages.size());
        for (std::size_t m = 0; m < oneHost.messages.size(); ++m) {
            EXPECT_EQ(oneHost.messages[m].text, stepsHost.messages[m].text);
            EXPECT_EQ(oneHost.messages[m].detail, stepsHost.messages[m].detail);
        }
    }
}

TEST_F(SongLists, OnlySixteenGroupsAreKeptWithOneMessage) {
    std::string text;
    for (int g = 1; g <= 18; ++g) {
        // Group g gets the song number written as 10 + g, such as 0026 for group 16. The digits
        // are made in decimal but read as hex, so picking that group gives &H26.
        text +=
            crlfLines({"Group " + std::to_string(g), "00" + std::to_string(10 + g) + " S", "END"});
    }
    writeList(text + "ENDFILE\r\n");
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              folder.string() + "/data/game.lst has 18 groups; only the first 16 are listed.");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
    const WindowState& w = program->window;
    ASSERT_EQ(w.listGroups.entries.size(), 16u);
    EXPECT_EQ(w.listGroups.entries[15], "16: Group 16");
    EXPECT_EQ(program->songList.groupNames[15], "Group 16");
    EXPECT_EQ(w.listGroups.index, 0);
    selectListGroup(*program, 15);
    EXPECT_EQ(w.tstart, "&H26");
    EXPECT_EQ(host.messages.size(), 1u) << "the song pass does not repeat it";
}

// Names are kept as they are read, even Battles, which has no END. Selecting a group needs a
// complete file, so here no songs are loaded and tstart keeps its 5.
TEST_F(SongLists, AFileEndingEarlyKeepsWhatWasAddedButSelectsNothing) {
    writeList(crlfLines({"Towns", "0010 Town A", "END", "Battles", "0020 Wild", "0021 Boss"}));
    program->window.tstart = "&H5";
    // True means that the file could be read, not that it was whole.
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    const WindowState& w = program->window;
    EXPECT_EQ(w.listGroups.entries, (std::vector<std::string>{"1: Towns", "2: Battles"}));
    EXPECT_EQ(w.listGroups.index, -1);
    EXPECT_TRUE(w.listSongs.entries.empty());

    loadGroupSongs(*program, "game.lst", 1);
    EXPECT_EQ(w.listSongs.entries, (std::vector<std::string>{"0020: Wild", "0021: Boss"}));
    EXPECT_EQ(w.listSongs.index, -1);
    EXPECT_EQ(program->songList.songTitles[0x21], "Boss");
    EXPECT_EQ(w.tstart, "&H5");
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "Unexpected End of File");
}

// Called one by one, the two steps each report the missing file. Neither may clear a selector or
// table before the file has been read, or the Towns group and its song would be lost.
TEST_F(SongLists, AMissingFileLeavesBothSelectorsAndTheTablesAsTheyWere) {
    writeList(crlfLines({"Towns", "0010 Town A", "END", "ENDFILE"}));
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    const WindowState& w = program->window;
    EXPECT_FALSE(loadGroups(*program, "other.lst"));
    loadGroupSongs(*program, "other.lst", 0);
    ASSERT_EQ(host.messages.size(), 2u);
    for (const MessageBox& box : host.messages) {
        EXPECT_EQ(box.text, "The song list could not be read:\n" + folder.string() +
                                "/data/other.lst: No such file or directory");
    }
    EXPECT_EQ(w.listGroups.entries, (std::vector<std::string>{"1: Towns"}));
    EXPECT_EQ(program->songList.groupNames[0], "Towns");
    EXPECT_EQ(w.listSongs.entries, (std::vector<std::string>{"0010: Town A"}));
    EXPECT_EQ(program->songList.songTitles[0x10], "Town A");
    EXPECT_EQ(w.tstart, "&H10");
}

TEST_F(SongLists, TheDataFolderOverrideHoldsTheSongLists) {
    const auto other = folder / "elsewhere";
    // The file lands in a "data" folder below the given one, and the override names that inner
    // folder itself, with its closing slash. The usual folder has no game.lst in this test, so the
    // load can succeed only through the override.
    writeDataFile(other, "game.lst", crlfLines({"Elsewhere", "0001 A", "END", "ENDFILE"}));
    program->dataFolderOverride = (other / "data").string() + "/";
    ASSERT_TRUE(loadGroups(*program, "game.lst"));
    EXPECT_EQ(program->window.listGroups.entries, (std::vector<std::string>{"1: Elsewhere"}));
}

} // namespace
} // namespace vemmo

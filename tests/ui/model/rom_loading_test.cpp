/*
 * Checks ROM loading in the program's model, without a window, against a small data folder written
 * for each test. Each ROM is a generated file with a four-character code; loadRom looks that code
 * up in the catalogue and fills the window state, song list and map path from the entry. Problems
 * take two routes: a refused ROM is returned as a box for the caller to show, while an unreadable
 * song list is reported through the host and the load still succeeds. The catalogue has to be
 * loaded before a ROM, and several tests load Ruby first to tell what a later load keeps from what
 * it replaces.
 */
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "ui/model/song_lists.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::FakeHost;
using testing_support::writeDataFile;
using testing_support::writeFakeRom;

// A program folder with a catalogue of one entry of each kind and their song lists.
class RomLoading : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        // Entries count from 1 in this order, so AXVE is 1, AAUE 2, BADE 3 and CXX\xFF 4; entry 0
        // stands for an unlisted code. The tests check these numbers, so inserting a line before
        // the end shifts them. The quotes keep the comma inside the title "Bad, Game", and the
        // byte FF acts as a wildcard, so CXXP finds the fourth entry.
        writeDataFile(folder, "vemmo.lst",
                      crlfLines({
                          "AXVE, Ruby, sapphire, ruby, rubymap, &H45548C, 1, &H1C3",
                          "AAUE, Gold, pkmngbc, gold, goldmap, &H1234, 0, &H50",
                          "BADE, \"Bad, Game\", error, This ROM does not work yet, x, 0, 0, 0",
                          "CXX\xFF, Wild, m4a, w, w, 0, 0, 0",
                          "NOLE, No List, sapphire, nolist, nolist, &H100, 5, 6",
                          "EMPE, Empty, sapphire, empty, empty, 0, 7, 8",
                          "DMGE, Damaged, sapphire, damaged, damaged, 0, 9, 10",
                          "ENDFILE",
                      }));
        // Listing 015E twice, at places 0 and 2, tells which title and which place win. It also
        // differs from the entry's first song, 1, which shows where tstart comes from.
        writeDataFile(
            folder, "ruby.lst",
            crlfLines({"Overworld", "015E Battle", "0001 Littleroot Town", "015E Battle again",
                       "END", "Jingles", "0020 Fanfare", "END", "ENDFILE"}));
        writeDataFile(folder, "gold.lst", crlfLines({"Johto", "0003 New Bark", "END", "ENDFILE"}));
        // A list without groups is valid, unlike damaged.lst below, whose second group reaches the
        // end of the file before its END line.
        writeDataFile(folder, "empty.lst", crlfLines({"ENDFILE"}));
        writeDataFile(folder, "damaged.lst",
                      crlfLines({"First", "0004 Four", "END", "Second", "0005 Five"}));
        // The catalogue is read here, so vemmo.lst must be on disk by now. The song lists are read
        // later, when a ROM is loaded; nolist.lst is left out for the missing-list test.
        program = testing_support::makeProgram(host, folder);
        loadCatalog(*program);
        ASSERT_TRUE(host.messages.empty());
    }

    // Writes a ROM and returns its path. The default offset is that of a Game Boy Advance code; a
    // Game Boy ROM needs 0x13F.
    std::string rom(const std::string& name, const std::string& code, std::int64_t offset = 0xAC,
                    std::int64_t length = 512) {
        return writeFakeRom(folder / name, code, offset, length).string();
    }

    // Loads Ruby, the game whose state the failed loads must leave alone.
    void loadRuby() {
        // An empty result means the ROM was accepted. Song list trouble would show up in
        // host.messages instead, so both are checked, and a test that calls this again must clear
        // the messages first.
        ASSERT_EQ(loadRom(*program, rom("ruby.gba", "AXVE")), std::nullopt);
        ASSERT_TRUE(host.messages.empty());
    }

    std::filesystem::path folder;
    FakeHost host;
    // Declared last, so it is destroyed before the host it was made with.
    std::unique_ptr<Program> program;
};

TEST_F(RomLoading, TheOpenDialogStartsInTheProgramsFolderWithTheRomFilters) {
    const FileDialog dialog = loadRomDialog(*program);
    EXPECT_EQ(dialog.title, "Load ROM");
    EXPECT_EQ(dialog.initialFolder, folder.string() + "/");
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"Gameboy Series (*.gba; *.bin; *.gb; *.gbc)", "*.gba;*.bin;*.gb;*.gbc"},
        {"Gameboy (*.gb; *.gbc)", "*.gb;*.gbc"},
        {"Gameboy Advance (*.gba; *.bin)", "*.gba;*.bin"},
        {"All Files (*.*)", "*.*"},
    };
    EXPECT_EQ(dialog.filters, filters);
}

TEST_F(RomLoading, ASupportedRomFillsTheFieldsTheSelectorsAndTheMap) {
    const WindowState& w = program->window;
    EXPECT_EQ(w.tFile, "To open a ROM use File -> Load ROM . . . (Ctrl+L)");
    EXPECT_EQ(w.Label23, "No ROM Loaded");
    const std::string path = rom("ruby.gba", "AXVE");
    EXPECT_EQ(loadRom(*program, path), std::nullopt);
    EXPECT_TRUE(host.messages.empty());

    EXPECT_EQ(w.tFile, path);
    EXPECT_EQ(w.romCode, "AXVE");
    EXPECT_EQ(program->currentCatalogIndex, 1);
    // Numbers become hexadecimal text however the catalogue writes them: the plain 1 turns into
    // "&H1".
    EXPECT_EQ(w.ttable, "&H45548C");
    EXPECT_EQ(w.tSt2, "&H1");
    EXPECT_EQ(w.tend, "&H1C3");
    EXPECT_EQ(w.tstart, "&H15E") << "the first listed song, not the first song number";
    EXPECT_EQ(w.listGroups.entries, (std::vector<std::string>{"1: Overworld", "2: Jingles"}));
    EXPECT_EQ(w.listGroups.index, 0);
    EXPECT_EQ(
        w.listSongs.entries,
        (std::vector<std::string>{"015E: Battle", "0001: Littleroot Town", "015E: Battle again"}));
    EXPECT_EQ(w.listSongs.index, 0);
    EXPECT_EQ(program->songList.groupNames[1], "Jingles");
    // songTitles goes by song number, while songListIndex gives the song's place in the group on
    // show, or -1. For 015E the later title overwrites the earlier one, but the earlier place is
    // kept.
    EXPECT_EQ(program->songList.songTitles[0x15E], "Battle again");
    EXPECT_EQ(program->songList.songListIndex[0x15E], 0) << "a number listed twice: first place";
    EXPECT_EQ(program->songList.songListIndex[1], 1);
    EXPECT_EQ(program->songList.songListIndex[0x20], -1) << "another group's song";
    EXPECT_EQ(program->instrumentMap.instrumentMapPath, folder.string() + "/data/rubymap.map");
    EXPECT_EQ(w.gameName, "Ruby");
    EXPECT_EQ(program->display.song.title, "Ruby");
    EXPECT_EQ(w.Label23, "Ruby (AXVE)");
}

TEST_F(RomLoading, ASecondSupportedRomResetsTheMapAndReplacesTheGame) {
    loadRuby();
    // Both values differ from the reset state, where voice 5 has program 5 and drum key 40 maps to
    // 40, so the checks below show that the load resets the tables.
    program->instrumentMap.voiceTable[5].program = 99;
    program->instrumentMap.drumKeyMap[40] = 1;
    // Clearing the rows belongs to the window's Load ROM command, not to loadRom, so this text has
    // to survive.
    program->display.rows[2].setText(TrackCell::Note, "C5");
    // Upper-case GBC is read at the Game Boy Advance offset.
    const std::string path = rom("GOLD.GBC", "AAUE", 0xAC, 400);
    EXPECT_EQ(loadRom(*program, path), std::nullopt);
    const WindowState& w = program->window;
    EXPECT_EQ(program->instrumentMap.voiceTable[5].program, 5);
    EXPECT_EQ(program->instrumentMap.drumKeyMap[40], 40);
    EXPECT_EQ(program->instrumentMap.instrumentMapPath, folder.string() + "/data/goldmap.map");
    EXPECT_EQ(w.listGroups.entries, (std::vector<std::string>{"1: Johto"}));
    EXPECT_EQ(w.listSongs.entries, (std::vector<std::string>{"0003: New Bark"}));
    EXPECT_EQ(program->songList.songTitles[0x15E], "") << "Ruby's titles are gone";
    EXPECT_EQ(program->songList.groupNames[1], "");
    EXPECT_EQ(w.tstart, "&H3");
    EXPECT_EQ(w.ttable, "&H1234");
    EXPECT_EQ(w.tend, "&H50");
    EXPECT_EQ(w.Label23, "Gold (AAUE)");
    EXPECT_EQ(program->display.rows[2].text(TrackCell::Note), "C5")
        << "the track display is not touched";
}

// The lower-case extension selects offset 0x13F, or 319, so the code takes bytes 319 to 322.
TEST_F(RomLoading, AGameBoyRomIsReadAtTheGameBoyOffset) {
    EXPECT_EQ(loadRom(*program, rom("gold.gbc", "AAUE", 0x13F, 1024)), std::nullopt);
    EXPECT_EQ(program->window.romCode, "AAUE");
    EXPECT_EQ(program->currentCatalogIndex, 2);
}

// One refused load: the file to write, the box that must come back, and the two values a refusal
// may still change. An empty file name means a path with no file.
struct RefusedCase {
    const char* what;
    std::string file;
    std::string code;
    std::int64_t offset;
    std::int64_t length;
    std::string text;
    std::string title;
    MessageIcon icon;
    std::string romCode; // after the load
    int entry;           // currentCatalogIndex after the load
};

TEST_F(RomLoading, RefusedRomsShowTheirBoxAndLeaveThePreviousGameShowing) {
    // Built with a length because a plain literal would end at its first zero. Joined into the
    // strings below, the four zero bytes stay part of the expected text.
    const std::string zeros(4, '\0');
    // A code at 0xAC takes bytes 172 to 175, so 175 bytes hold three of its characters and Ruby's
    // code and entry stay. Once a code can be read, both change despite the refusal: ZZZZ gives
    // entry 0, BADE entry 3. tiny.gb passes the length check, but its code would end at byte 322
    // of a 321-byte file and counts as four zeros.
    const RefusedCase cases[] = {
        {"175 bytes", "short.gba", "AAUE", 0xAC, 175,
         "Could not read ROM header. This is not a valid ROM.", "Invalid ROM",
         MessageIcon::Critical, "AXVE", 1},
        {"no such file", "", "", 0, 0, "Could not read ROM header. This is not a valid ROM.",
         "Invalid ROM", MessageIcon::Critical, "AXVE", 1},
        {"unknown code", "zzzz.gba", "ZZZZ", 0xAC, 512,
         "This ROM [ZZZZ] is unsupported by this version of Vemmo.", "ROM Unsupported [ZZZZ]",
         MessageIcon::Warning, "ZZZZ", 0},
        {"an \"error\" entry", "bad.bin", "BADE", 0xAC, 512, "This ROM does not work yet",
         "Bad, Game [BADE]", MessageIcon::Information, "BADE", 3},
        {"an unsupported engine shows the entry's wildcard code", "wild", "CXXP", 0xAC, 512,
         "The music engine used by this ROM [CXX\xFF] is unsupported by Vemmo at this time.",
         "Vemmo", MessageIcon::None, "CXXP", 4},
        {"a Game Boy file too short for its code", "tiny.gb", "AXVE", 0xAC, 321,
         "This ROM [" + zeros + "] is unsupported by this version of Vemmo.",
         "ROM Unsupported [" + zeros + "]", MessageIcon::Warning, zeros, 0},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        loadRuby();
        // Loading Ruby sets "&H15E", so this value shows that a refused load leaves the song
        // number alone.
        program->window.tstart = "&H77";
        const std::string path = c.file.empty() ? (folder / "missing.gba").string()
                                                : rom(c.file, c.code, c.offset, c.length);
        const auto box = loadRom(*program, path);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->title, c.title);
        EXPECT_EQ(box->icon, c.icon);
        EXPECT_EQ(box->buttons, MessageButtons::Ok);
        EXPECT_TRUE(host.messages.empty()) << "the caller shows the box";

        const WindowState& w = program->window;
        // The one visible field that changes: a prompt, worded differently from the start-up one,
        // replaces Ruby's path.
        EXPECT_EQ(w.tFile, "To open a ROM use \"Load ROM . . .\" -->");
        EXPECT_EQ(w.romCode, c.romCode);
        EXPECT_EQ(program->currentCatalogIndex, c.entry);
        EXPECT_EQ(w.gameName, "Ruby");
        EXPECT_EQ(w.Label23, "Ruby (AXVE)");
        EXPECT_EQ(w.ttable, "&H45548C");
        EXPECT_EQ(w.tstart, "&H77");
        EXPECT_EQ(w.listGroups.entries.size(), 2u);
        EXPECT_EQ(w.listSongs.entries.size(), 3u);
        EXPECT_EQ(program->instrumentMap.instrumentMapPath, folder.string() + "/data/rubymap.map");
    }
}

TEST_F(RomLoading, AnInvalidRomNamesTheFileInTheBoxDetail) {
    const std::string path = rom("short.gba", "AXVE", 0xAC, 100);
    const auto box = loadRom(*program, path);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->detail, path + ": 100 bytes, shorter than the 176 bytes of a ROM header");
}

TEST_F(RomLoading, AMissingSongListIsShownOnceAndTheSelectorsStayAsTheyWere) {
    loadRuby();
    EXPECT_EQ(loadRom(*program, rom("nolist.gba", "NOLE")), std::nullopt)
        << "the game itself loads";
    // A missing file gives a single box, whereas a damaged one gives a box for each of the two
    // reading passes.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "The song list could not be read:\n" + folder.string() +
                                         "/data/nolist.lst: No such file or directory");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    const WindowState& w = program->window;
    EXPECT_EQ(w.listGroups.entries.size(), 2u);
    EXPECT_EQ(w.listSongs.entries.size(), 3u);
    EXPECT_EQ(w.tstart, "&H5") << "the entry's first song";
    EXPECT_EQ(w.ttable, "&H100");
    EXPECT_EQ(w.Label23, "No List (NOLE)");
    EXPECT_EQ(program->instrumentMap.instrumentMapPath, folder.string() + "/data/nolist.map");
}

TEST_F(RomLoading, AnEmptySongListEmptiesBothSelectorsAndKeepsTheFirstSong) {
    loadRuby();
    EXPECT_EQ(loadRom(*program, rom("empty.gba", "EMPE")), std::nullopt);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(program->window.listGroups.entries.empty());
    EXPECT_TRUE(program->window.listSongs.entries.empty());
    EXPECT_EQ(program->window.tstart, "&H7");
    EXPECT_EQ(program->songList.songTitles[0x15E], "");
}

// Both passes meet the end of the file inside "Second", hence two equal boxes. What was read
// before that is kept, but neither selector gets a selection, so tstart holds the entry's first
// song, 9.
TEST_F(RomLoading, ADamagedSongListShowsUnexpectedEndOfFileOncePerPass) {
    EXPECT_EQ(loadRom(*program, rom("damaged.gba", "DMGE")), std::nullopt);
    ASSERT_EQ(host.messages.size(), 2u);
    for (const MessageBox& box : host.messages) {
        EXPECT_EQ(box.text, "Unexpected End of File");
        EXPECT_EQ(box.title, "Vemmo");
        EXPECT_EQ(box.icon, MessageIcon::Critical);
        EXPECT_EQ(box.detail, folder.string() + "/data/damaged.lst ends after line 5, inside the "
                                                "group \"Second\" (no \"END\" line).");
    }
    const WindowState& w = program->window;
    EXPECT_EQ(w.listGroups.entries, (std::vector<std::string>{"1: First", "2: Second"}));
    EXPECT_EQ(w.listGroups.index, -1);
    EXPECT_EQ(w.listSongs.entries, (std::vector<std::string>{"0004: Four"}));
    EXPECT_EQ(w.listSongs.index, -1);
    EXPECT_EQ(w.tstart, "&H9") << "no song was selected";
}

// The list to read follows currentCatalogIndex, which the refused load has already moved, and not
// the game still on show. For BADE the field that normally names the list holds the message, so
// the message becomes the file name.
TEST_F(RomLoading, AGroupPickedAfterAFailedLoadReadsTheFailedEntrysListAndChangesNothing) {
    struct Case {
        std::string file;
        std::string code;
        std::string listPath;
    };
    const Case cases[] = {
        {"zzzz.gba", "ZZZZ", "/data/.lst"},                          // entry 0: the empty name
        {"bad.gba", "BADE", "/data/This ROM does not work yet.lst"}, // the message text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        loadRuby();
        ASSERT_TRUE(loadRom(*program, rom(c.file, c.code)).has_value());
        program->window.tstart = "&H42";
        selectListGroup(*program, 1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "The song list could not be read:\n" + folder.string() +
                                             c.listPath + ": No such file or directory");
        // loadRuby asserts that no message is pending, so the next round needs this empty.
        host.messages.clear();
        const WindowState& w = program->window;
        EXPECT_EQ(w.listSongs.entries.size(), 3u);
        EXPECT_EQ(w.listSongs.entries[0], "015E: Battle");
        EXPECT_EQ(w.tstart, "&H42");
        EXPECT_EQ(program->songList.songTitles[0x15E], "Battle again");
    }
}

} // namespace
} // namespace vemmo

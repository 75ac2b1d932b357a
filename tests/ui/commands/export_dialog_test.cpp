// Export as the window runs it: where the save dialog starts, the name it proposes, the ".mid"
// added to a bare name, and the success message that names the file.
#include "game_fixture.h"
#include "ui/commands/export_dialog.h"
#include "ui/commands/playback_commands.h"
#include "ui/commands/song_export.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vemmo {
namespace {

using testing_support::GameFixture;
using testing_support::shortTrack;
using testing_support::songWith;

std::string fileText(const std::filesystem::path& path) {
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty text, so
    // a check for MThd fails without an exception.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

GameFixture twoSongGame() {
    // Song 0 is Harbour and song 1 is Fair. The returned temporary is built directly in the
    // caller's variable, so the program's pointer to the fixture's host stays valid.
    return GameFixture({songWith(shortTrack(60)), songWith(shortTrack(62))}, {"Harbour", "Fair"});
}

TEST(ExportDialog, StartsInTheRomsFolderThenInTheFolderOfTheLastExport) {
    GameFixture f = twoSongGame();
    const std::filesystem::path music = std::filesystem::path(f.program.programFolder) / "music";
    // Has to exist beforehand, because the export does not create a missing folder.
    std::filesystem::create_directories(music);

    // The answers are queued, one for each dialog that the next exports open.
    f.host.saveFileAnswers.push_back((music / "first.mid").string());
    exportSong(f.program);
    f.host.saveFileAnswers.push_back(std::nullopt); // cancelled
    exportSong(f.program);
    // Loading another ROM does not move the export folder.
    f.program.window.tFile = "/elsewhere/other.gba";
    f.host.saveFileAnswers.push_back(std::nullopt);
    exportSong(f.program);

    ASSERT_EQ(f.host.fileDialogs.size(), 3u);
    EXPECT_EQ(f.host.fileDialogs[0].initialFolder, f.program.programFolder);
    // The first export moved the starting folder to music. The cancelled one after it changes
    // nothing, so the third dialog starts there too.
    EXPECT_EQ(f.host.fileDialogs[1].initialFolder, music.string() + "/");
    EXPECT_EQ(f.host.fileDialogs[2].initialFolder, music.string() + "/");
    EXPECT_EQ(fileText(music / "first.mid").substr(0, 4), "MThd");
}

TEST(ExportDialog, ProposesTheSongsTitleAsTheFileName) {
    GameFixture f = twoSongGame();
    struct Case {
        std::string title;
        std::int32_t songNumber;
        std::string proposed;
    };
    // Blanks at both ends are cut, and a title of blanks alone counts as none. Every refused
    // character gives its own underscore, so the closing quote and the question mark leave two in
    // a row.
    const Case cases[] = {
        {"Big & Small", 0, "Big & Small.mid"},
        {"  Harbour  ", 0, "Harbour.mid"},
        {"Day/Night: \"Dusk\"?", 0, "Day_Night_ _Dusk__.mid"},
        // Windows-1252, as the song lists are written, becomes the file system's UTF-8.
        {"Caf\xE9", 0, "Caf\xC3\xA9.mid"},
        // A song the list does not name is called by its number.
        {"", 0x15E, "015E.mid"},
        {"   ", 1, "0001.mid"},
    };
    for (const Case& c : cases) {
        // Only the title list is changed: 0x15E lies beyond the game's two songs, and the name is
        // still formed.
        f.program.songList.songTitles[c.songNumber] = c.title;
        EXPECT_EQ(proposedExportName(f.program, c.songNumber), c.proposed) << c.title;
        EXPECT_EQ(exportDialog(f.program, c.songNumber).initialName, c.proposed) << c.title;
    }
    // Four digits are the least, not the most: 70000 is 0x11170 and keeps all five.
    EXPECT_EQ(proposedExportName(f.program, 70000), "11170.mid");
}

TEST(ExportDialog, TheDialogOfExportProposesTheSongInTheSongNumberBox) {
    GameFixture f = twoSongGame();
    // The box holds text, and &H1 is read as hexadecimal 1, the song titled Fair.
    f.program.window.tstart = "&H1";
    exportSong(f.program);
    ASSERT_EQ(f.host.fileDialogs.size(), 1u);
    EXPECT_EQ(f.host.fileDialogs[0].initialName, "Fair.mid");
    EXPECT_EQ(f.host.fileDialogs[0].title, "Export to MIDI File");
}

TEST(ExportDialog, AddsMidToANameWithoutIt) {
    GameFixture f = twoSongGame();
    const std::string folder = f.program.programFolder;
    // Only a final .mid or .midi counts as present, and capitals are accepted. Any other ending is
    // kept and .mid follows it, so take.2 is not cut at its dot and Harbour. ends up with two
    // dots.
    const std::pair<std::string, std::string> cases[] = {
        {"song", "song.mid"},         {"song.MID", "song.MID"},
        {"song.midi", "song.midi"},   {"song.mid.txt", "song.mid.txt.mid"},
        {"Harbour.", "Harbour..mid"}, {"take.2", "take.2.mid"},
    };
    for (const auto& [chosen, written] : cases) {
        f.host.messages.clear();
        f.host.saveFileAnswers.push_back(folder + chosen);
        exportSong(f.program);
        EXPECT_EQ(f.program.window.tmidi, folder + written) << chosen;
        EXPECT_EQ(fileText(folder + written).substr(0, 4), "MThd") << chosen;
        // The bare name must not be created alongside the full one. Where nothing was added, both
        // are the same file, which does exist.
        if (chosen != written) {
            EXPECT_FALSE(std::filesystem::exists(folder + chosen)) << chosen;
        }
        ASSERT_EQ(f.host.messages.size(), 1u) << chosen;
        EXPECT_EQ(f.host.messages[0].text, "MIDI File Successfully Written");
    }
}

// The dialog asked about the name the user typed, not about the one with ".mid".
TEST(ExportDialog, AsksBeforeTheAddedMidReplacesAFile) {
    GameFixture f = twoSongGame();
    const std::string bare = f.program.programFolder + "tune";
    const std::string target = bare + ".mid";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the export looks for the file.
    std::ofstream(target) << "keep me";

    f.host.saveFileAnswers.push_back(bare);
    f.host.answers.push_back(MessageAnswer::No);
    exportSong(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    const MessageBox& question = f.host.messages[0];
    EXPECT_EQ(question.text, target + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    // No is the default, so confirming without choosing keeps the existing file.
    EXPECT_EQ(question.defaultAnswer, std::optional<MessageAnswer>(MessageAnswer::No));
    EXPECT_EQ(fileText(target), "keep me");
    // After No the export does not begin at all: the old content stays and no status file is
    // written.
    EXPECT_EQ(f.statusFile(), "(none)");

    f.host.messages.clear();
    f.host.saveFileAnswers.push_back(bare);
    f.host.answers.push_back(MessageAnswer::Yes);
    exportSong(f.program);
    // The question comes first, then the success message.
    ASSERT_EQ(f.host.messages.size(), 2u);
    EXPECT_EQ(f.host.messages[1].text, "MIDI File Successfully Written");
    EXPECT_EQ(fileText(target).substr(0, 4), "MThd");
}

TEST(ExportDialog, TheSuccessMessageNamesTheFileAndOnlyThatOne) {
    GameFixture f = twoSongGame();
    const std::string path = f.program.programFolder + "Harbour.mid";
    f.host.saveFileAnswers.push_back(f.program.programFolder + "Harbour");
    exportSong(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "MIDI File Successfully Written");
    // The detail holds the name with .mid added, not the one answered in the dialog.
    EXPECT_EQ(f.host.messages[0].detail, path);
    // The program talks to its own host again once the export is over.
    EXPECT_EQ(f.program.host, &f.host);

    // A failure keeps its own words and gets no file name below them.
    f.host.messages.clear();
    // The folder is absent, so the file cannot be created and the export fails after the dialog.
    const std::string missing = f.program.programFolder + "missing/song.mid";
    f.host.saveFileAnswers.push_back(missing);
    exportSong(f.program);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].text.find(missing), std::string::npos);
    EXPECT_TRUE(f.host.messages[0].detail.empty());
    // The host has to be put back after a failure just as after a success.
    EXPECT_EQ(f.program.host, &f.host);
}

TEST(ExportDialog, TheSharedExportWithoutTheWindowKeepsItsPlainMessage) {
    GameFixture f = twoSongGame();
    ExportRequest request;
    request.romPath = f.romPath;
    request.songTableOffset = readLeadingInteger(f.program.window.ttable);
    request.outputPath = f.program.programFolder + "plain.mid";
    // Calls the export directly, with no dialog before it. The file name in the detail is added
    // only on the window's path, so it stays empty here.
    ASSERT_TRUE(exportSongFile(f.program, request).ok);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "MIDI File Successfully Written");
    EXPECT_TRUE(f.host.messages[0].detail.empty());
}

} // namespace
} // namespace vemmo

// Song-table detection on the large generated games, whose codes no catalogue knows: every table
// from its entry 0 (a placeholder) to its last song, through the run of placeholders inside; and
// their truncated copies, which are found but said to look cut short.
#include "engines/song_table_detection.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/fake_host.h"
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"
#include "ui/model/song_lists.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using namespace testing_support;

DetectedSongTable best(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    RomImage rom;
    openRomBytes(rom, bytes);
    const SongTableDetection detection = detectSongTable(rom, path);
    EXPECT_FALSE(detection.tables.empty()) << path;
    return detection.tables.empty() ? DetectedSongTable{} : detection.tables.front();
}

// The truncated copy: the same table up to the last song the cut left whole, with less
// confidence than the whole image's and a sentence that says why.
void expectCutShortCopy(const DetectedSongTable& cut, const DetectedSongTable& whole,
                        std::int32_t songCount) {
    EXPECT_EQ(cut.table.offset, whole.table.offset);
    EXPECT_EQ(cut.table.songCount, songCount);
    EXPECT_TRUE(cut.table.cutShort);
    EXPECT_LT(cut.table.confidence, whole.table.confidence);
    EXPECT_GE(cut.table.confidence, songTableThreshold);
    EXPECT_NE(cutShortText(cut.table).find("looks cut short"), std::string::npos);
    EXPECT_EQ(cutShortText(whole.table), "");
}

TEST(LargeGamesDetection, TheGbaTableStartsAtItsPlaceholderAndHoldsAllItsEntries) {
    const LargeGbaGame game = buildLargeGbaGame(largeGbaUncataloguedCode);
    const DetectedSongTable found = best(game.rom.bytes, "/roms/large.gba");
    EXPECT_EQ(found.platform, Platform::Gba);
    EXPECT_EQ(found.table.offset, largeGbaSongTableOffset);
    EXPECT_EQ(found.table.songCount, largeGbaEntryCount);
    EXPECT_FALSE(found.table.cutShort);
    EXPECT_GE(found.table.confidence, 0.99);
    // The music after the placeholder run is no second table.
    RomImage rom;
    openRomBytes(rom, game.rom.bytes);
    for (const DetectedSongTable& other : detectSongTable(rom, "/roms/large.gba").tables) {
        EXPECT_FALSE(other.table.offset > found.table.offset &&
                     other.table.offset < found.table.offset + 8 * largeGbaEntryCount)
            << other.table.offset;
    }

    // Up to the song whose voice table the cut lost.
    expectCutShortCopy(best(game.truncatedBytes(), "/roms/large-truncated.gba"), found,
                       game.truncatedVoiceTableSong);
}

TEST(LargeGamesDetection, TheGbTableStartsAtItsSilentSongZero) {
    const LargeGbGame game = buildLargeGbGame(largeGbUncataloguedCode);
    const DetectedSongTable found = best(game.bytes, "/roms/large.gbc");
    EXPECT_EQ(found.platform, Platform::Gb);
    EXPECT_EQ(found.table.offset, largeGbSongTableOffset);
    EXPECT_EQ(found.table.songCount, largeGbSongCount);
    EXPECT_FALSE(found.table.cutShort);

    // Up to the song whose channels the cut went through.
    expectCutShortCopy(best(game.truncatedBytes(), "/roms/large-truncated.gbc"), found,
                       game.truncatedChannelSong);
}

// The window's song selector, loaded as Load ROM loads each game: its placeholders read
// "(empty)", after the title where the catalogue's song list gives one.
TEST(LargeGamesDetection, TheSongSelectorMarksThePlaceholders) {
    const std::filesystem::path folder = testTempDir();
    const LargeGameFiles files = writeLargeGames(folder);
    FakeHost host;
    auto program = makeProgram(host, files.programFolder);
    loadCatalog(*program);

    ASSERT_FALSE(loadRom(*program, files.gbaUncatalogued.string()).has_value());
    const std::vector<std::string>& entries = program->window.listSongs.entries;
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(largeGbaEntryCount));
    for (int entry = 0; entry < largeGbaEntryCount; ++entry) {
        EXPECT_EQ(entries[static_cast<std::size_t>(entry)].ends_with(": (empty)"),
                  isLargeGbaPlaceholder(entry))
            << entries[static_cast<std::size_t>(entry)];
    }

    ASSERT_FALSE(loadRom(*program, files.gb.string()).has_value());
    const std::vector<ListedSong> songs = listedSongs(*program);
    const auto silent = std::find_if(songs.begin(), songs.end(), [](const ListedSong& song) {
        return song.number == largeGbSilentSong;
    });
    ASSERT_NE(silent, songs.end());
    EXPECT_EQ(silent->entry, "0000: Silence (empty)");
    EXPECT_TRUE(silent->empty);
    EXPECT_EQ(
        std::count_if(songs.begin(), songs.end(), [](const ListedSong& s) { return s.empty; }), 1);
}

} // namespace
} // namespace vemmo

// The banks of the game's instruments and when the window offers them.
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "game_fixture.h"
#include "ui/commands/game_instruments.h"
#include "ui/commands/sound_choice.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::buildGbaRom;
using testing_support::GameFixture;
using testing_support::GbaRom;
using testing_support::GbaRomPlan;
using testing_support::GbaSongPlan;
using testing_support::shortTrack;
using testing_support::songWith;

// Songs 0-2 with one voice table each (the builder gives every song its own), and an empty
// entry as song 3.
GbaRomPlan threeSongs() {
    GbaRomPlan plan;
    for (int i = 0; i < 3; ++i) {
        plan.songs.push_back(songWith(shortTrack()));
    }
    GbaSongPlan empty = songWith(shortTrack());
    // A null entry pointer leaves the song without a header. The range 0 to 3 must therefore yield
    // three tables and pass over this entry, while asking for song 3 itself must fail.
    empty.entryPointerBytes = std::vector<std::uint8_t>{0, 0, 0, 0};
    plan.songs.push_back(empty);
    return plan;
}

// Banks count voice tables from the start of the range, so they are not song numbers: with the
// range 1 to 1, song 1 gets bank 0. With the range 0 to 0 and song 2, the range yields one table
// as bank 0 and the song's own table is added as bank 1, which makes two tables.
TEST(GameInstrumentBanks, ASongsBankIsItsTablesPlaceInTheOrderOfFirstUse) {
    const GbaRomPlan plan = threeSongs();
    const GbaRom built = buildGbaRom(plan);
    RomImage rom;
    openRomBytes(rom, built.bytes);
    struct Case {
        std::int32_t first, last, song;
        int bank;
        std::size_t tables;
    };
    const Case cases[] = {
        {0, 3, 0, 0, 3},
        {0, 3, 2, 2, 3},
        // A song outside the range gets the bank after the range's tables.
        {0, 0, 2, 1, 2},
        {1, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        std::string problem;
        const auto banks =
            gameInstrumentBanks(rom, plan.songTableOffset, c.first, c.last, c.song, problem);
        ASSERT_TRUE(banks) << problem;
        EXPECT_EQ(banks->bank, c.bank);
        // This has to hold before the next check, which uses the bank as an index into the tables.
        ASSERT_EQ(banks->tables.size(), c.tables);
        EXPECT_EQ(banks->tables[static_cast<std::size_t>(c.bank)].offset,
                  built.songs[static_cast<std::size_t>(c.song)].voiceTableOffset);
    }
    std::string problem;
    // An entry that is merely passed over inside a range is an error when it is the requested
    // song.
    EXPECT_FALSE(gameInstrumentBanks(rom, plan.songTableOffset, 0, 3, 3, problem));
    EXPECT_EQ(problem, "Song 0003 has no song header, so it has no instruments of its own.");
}

TEST(GameInstrumentBanks, AnUnreadableRomIsNamed) {
    std::string problem;
    EXPECT_FALSE(gameInstrumentBanks("/nonexistent/game.gba", 0x100, 0, 0, 0, problem));
    EXPECT_NE(problem.find("/nonexistent/game.gba"), std::string::npos) << problem;
}

TEST(GameInstrumentBanks, ASongPlaysWithItsOwnTableAloneInItsBank) {
    // The large cartridge's last music song: its table is one of 65, far from bank 0.
    const auto files = testing_support::writeLargeGames(testing_support::testTempDir());
    std::string problem;
    const auto banks = gameInstrumentBanks(
        files.gba.string(), testing_support::largeGbaSongTableOffset, 0,
        testing_support::largeGbaEntryCount - 1, testing_support::largeGbaMusicLast, problem);
    ASSERT_TRUE(banks) << problem;
    EXPECT_EQ(banks->tables.size(),
              static_cast<std::size_t>(testing_support::largeGbaVoiceTableCount));
    EXPECT_GT(banks->bank, 0);
    // The sound font keeps the number the song's table has among all the tables instead of
    // starting again at 0. That is why the bank must be above 0 here: with bank 0, a renumbering
    // would go unseen.
    const GameSoundFont soundFont = songSoundFont(files.gba.string(), *banks, "Game");
    ASSERT_TRUE(soundFont.ok()) << soundFont.error;
    ASSERT_EQ(soundFont.files.size(), 1u);
    EXPECT_EQ(soundFont.bankCount, 1);
    EXPECT_EQ(soundFont.files[0].firstBank, banks->bank);
    EXPECT_EQ(soundFont.files[0].lastBank, banks->bank);
    // A MIDI bank has 128 program numbers, so one bank can hold no more presets than that.
    EXPECT_LE(soundFont.presetCount, 128);
}

TEST(GameInstrumentsOption, OfferedForGbaCartridgesOnlyAndOffLeavesGeneralMidi) {
    GameFixture game({songWith(shortTrack())});
    EXPECT_TRUE(gameInstrumentsAvailable(game.program));
    // Being available is not being selected: the sound font comes into use only after chooseSound.
    EXPECT_NE(soundInUse(game.program), SoundChoice::SoundFont);
    chooseSound(game.program.window, SoundChoice::SoundFont);
    EXPECT_EQ(soundInUse(game.program), SoundChoice::SoundFont);
    chooseSound(game.program.window, SoundChoice::GeneralMidi);

    SongRequest request;
    request.romPath = game.romPath;
    // With General MIDI chosen, the request keeps its instruments and no message appears, although
    // this cartridge could supply a sound font.
    applyGameInstruments(game.program, request);
    EXPECT_EQ(request.instruments, Instruments::General);
    EXPECT_TRUE(game.host.messages.empty());

    game.program.catalog.entries[1].engine = std::string(engineKinds()[1].keyword);
    EXPECT_FALSE(gameInstrumentsAvailable(game.program));
    game.program.currentCatalogIndex = 0;
    EXPECT_FALSE(gameInstrumentsAvailable(game.program)) << "no ROM loaded";
}

} // namespace
} // namespace vemmo

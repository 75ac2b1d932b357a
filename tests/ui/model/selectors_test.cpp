/*
 * Selects entries of the song selector by index and checks that tstart receives the hex number at
 * the start of the entry.
 */
#include "fixtures/fake_host.h"
#include "ui/model/selectors.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(SongSelector, SelectingAnEntryWritesItsNumberIntoTheSongField) {
    WindowState window;
    window.tstart = "&H5";
    // The number ends at the colon or, without a title, at the end of the entry. Leading zeros are
    // dropped, so 00A0 becomes &HA0.
    window.listSongs.entries = {"015E: Title", "0003: Other", "00A0"};
    selectListSong(window, 0);
    EXPECT_EQ(window.tstart, "&H15E");
    selectListSong(window, 1);
    EXPECT_EQ(window.tstart, "&H3");
    selectListSong(window, 2);
    EXPECT_EQ(window.tstart, "&HA0");
    EXPECT_EQ(window.listSongs.index, 2);
    selectListSong(window, 3);
    EXPECT_EQ(window.listSongs.index, 2) << "an index beyond the entries is ignored";
    EXPECT_EQ(window.tstart, "&HA0");
}

TEST(SongSelector, EmptySelectorLeavesTheSongFieldAlone) {
    WindowState window;
    window.tstart = "&H7";
    selectListSong(window, 0);
    // Called directly, with no entry selected to take a number from.
    onListSongSelected(window);
    EXPECT_EQ(window.tstart, "&H7");
}

} // namespace
} // namespace vemmo

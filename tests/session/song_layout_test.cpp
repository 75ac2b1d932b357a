// The words of a song's layout, and the one box a host shows for it unless it shows it its own way.
#include "fixtures/fake_host.h"
#include "session/song_layout.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

// Both tests build on this song and spell out its numbers in their expected text, so a value
// changed here must change there too.
SongLayout gbaSong() {
    SongLayout layout;
    layout.songNumber = 0x12B;
    layout.songTableOffset = 0x4000;
    // 0x12B entries of 8 bytes are 0x958, which puts this entry at 0x4000 + 0x958.
    layout.songEntryOffset = 0x4958;
    layout.headerOffset = 0x1ABCD0;
    layout.partCount = 1;
    // Zero is a real priority and still gets its words; the GB case below leaves the field unset
    // and expects none.
    layout.priority = 0;
    layout.voiceTableOffset = 0x20000;
    layout.parts = {{"Track 1", 0x1ABC00}};
    return layout;
}

TEST(SongLayout, EveryPartIsOneLineInWordsWithHexadecimalOffsets) {
    struct Case {
        const char* what;
        SongLayout layout;
        std::vector<std::string> lines;
    };
    SongLayout gb;
    gb.songNumber = 3;
    gb.songTableOffset = 0x1000;
    // Song 3 with entries of 3 bytes: 0x1000 + 9.
    gb.songEntryOffset = 0x1009;
    gb.headerOffset = 0x15000;
    gb.partName = "channel";
    gb.partCount = 2;
    // An offset of -1 keeps its line but is put in words, not printed as a number.
    gb.parts = {{"Channel 1 (Square 2)", 0x15010}, {"Channel 2 (Wave)", -1}};
    SongLayout headerless = gbaSong();
    // The part count, priority and voice table stay set, so this case shows that a header offset
    // of -1 alone silences them.
    headerless.headerOffset = -1;
    headerless.parts.clear();
    const Case cases[] = {
        {"GBA: priority and voice table, one track",
         gbaSong(),
         {"Song 012B: entry &H4958 of the song table at &H4000",
          "Song header at &H1ABCD0: 1 track, priority 0", "Voice table at &H20000",
          "Track 1 starts at &H1ABC00"}},
        {"GB: channels, neither priority nor voice table, a pointer leading nowhere",
         gb,
         {"Song 0003: entry &H1009 of the song table at &H1000",
          "Song header at &H15000: 2 channels", "Channel 1 (Square 2) starts at &H15010",
          "Channel 2 (Wave) starts at no valid ROM offset"}},
        {"no header: nothing after the entry",
         headerless,
         {"Song 012B: entry &H4958 of the song table at &H4000",
          "Song header: none, the entry holds no pointer to one"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(songLayoutLines(c.layout), c.lines) << c.what;
    }
}

TEST(SongLayout, AHostWithoutItsOwnWayShowsOneBoxForTheWholeSong) {
    testing_support::FakeHost host;
    Host& base = host;
    // The qualified name bypasses virtual dispatch, so the base version runs even if the host
    // overrides it.
    base.Host::showSongLayout(gbaSong());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, Host::songLayoutTitle);
    // Lines are joined by CR LF, with none after the last.
    EXPECT_EQ(host.messages[0].text, "Song 012B: entry &H4958 of the song table at &H4000\r\n"
                                     "Song header at &H1ABCD0: 1 track, priority 0\r\n"
                                     "Voice table at &H20000\r\n"
                                     "Track 1 starts at &H1ABC00");
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
}

} // namespace
} // namespace vemmo

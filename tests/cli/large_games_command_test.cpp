// The command line on the large generated games through their catalogue entries: info and list
// show the whole song list, export writes every listed song, a music song loops over its pass,
// and the GB drums come at the ticks the songs' noise channels give them.
#include "fixtures/cli_runner.h"
#include "fixtures/large_games.h"
#include "fixtures/midi_listing.h"
#include "fixtures/temp_paths.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace vemmo {
namespace {

using namespace testing_support;

const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";

class LargeGamesCli : public ::testing::Test {
protected:
    CliRun cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", (files.programFolder / "data").string()});
        return runProgram(cliPath, arguments, folder);
    }
    // The song exported alone, through the catalogue, to its first loop's end.
    std::vector<MidiListingRecord> exportSong(const std::filesystem::path& rom,
                                              const std::string& song) {
        const std::string midi = (folder / (song + ".mid")).string();
        const CliRun run =
            cli({"export", rom.string(), "--song", song, "--loops", "1", "-o", midi});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return listMidiFile(midi, folder);
    }

    std::filesystem::path folder = testTempDir();
    LargeGameFiles files = writeLargeGames(folder / "games");
};

int countLines(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        count += line.starts_with(start) ? 1 : 0;
    }
    return count;
}

int markerTick(const std::vector<MidiListingRecord>& records, const std::string& name) {
    for (const MidiListingRecord& record : records) {
        if (record.kind == "Marker_t" && record.fields.at(0) == "\"" + name + "\"") {
            return record.tick;
        }
    }
    return -1;
}

// Ticks of the note-ons of `channel` before `end`.
std::vector<int> noteTicks(const std::vector<MidiListingRecord>& records, int channel, int end) {
    std::vector<int> ticks;
    for (const MidiListingRecord& record : records) {
        if (record.kind == "Note_on_c" && record.number(0) == channel && record.number(2) > 0 &&
            record.tick < end) {
            ticks.push_back(record.tick);
        }
    }
    return ticks;
}

TEST_F(LargeGamesCli, InfoAndListShowTheWholeSongRangeAndList) {
    struct Case {
        std::filesystem::path rom;
        std::string range;
        std::vector<std::string> groups;
        int songs;
    };
    const int gbaListed = (largeGbaMusicLast - largeGbaMusicFirst + 1) +
                          (largeGbaSoundEffectLast - largeGbaSoundEffectFirst + 1);
    const Case cases[] = {
        {files.gba, "Songs: &H0 to &H1D3", {"1: Music", "2: Sound effects"}, gbaListed},
        {files.gb, "Songs: &H0 to &H66", {"1: Music", "2: Other"}, largeGbSongCount},
    };
    for (const Case& c : cases) {
        const CliRun info = cli({"info", c.rom.string()});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(c.range), std::string::npos) << info.out;
        const CliRun list = cli({"list", c.rom.string()});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        for (const std::string& group : c.groups) {
            EXPECT_EQ(countLines(list.out, group), 1) << list.out;
        }
        EXPECT_EQ(countLines(list.out, "  "), c.songs) << list.out;
    }
    const CliRun list = cli({"list", files.gba.string()});
    EXPECT_EQ(countLines(list.out, "  015E: Harbor Theme 1"), 1);
    EXPECT_EQ(countLines(list.out, "  012A: Effect 298"), 1);
}

TEST_F(LargeGamesCli, ExportAllWritesEveryListedSong) {
    struct Case {
        std::filesystem::path rom;
        std::string summary;
        std::size_t files;
    };
    const Case cases[] = {
        {files.gba, "416 songs: 416 written, 0 failed", 416},
        {files.gb, "103 songs: 103 written, 0 failed", largeGbSongCount},
    };
    for (const Case& c : cases) {
        const auto out = folder / ("all-" + c.rom.extension().string().substr(1));
        const CliRun run = cli({"export", c.rom.string(), "--all", "-o", out.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE((run.out + run.err).find(c.summary), std::string::npos) << run.out << run.err;
        const auto written = static_cast<std::size_t>(std::distance(
            std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()));
        EXPECT_EQ(written, c.files);
    }
}

TEST_F(LargeGamesCli, AMusicSongPlaysItsKitAndTracksThroughOnePass) {
    // Entry 0x15E has 4 + 0x15E % 12 = 6 tracks: the standard drum kit, the piano key split, the
    // wave voice and three sampled voices.
    const auto records = exportSong(files.gba, "015E");
    const int start = markerTick(records, "loopStart");
    const int end = markerTick(records, "loopEnd");
    ASSERT_GE(start, 0);
    EXPECT_EQ(end - start, largeGbaMusicPassTicks);
    std::set<int> channels;
    for (const MidiListingRecord& record : records) {
        if (record.kind == "Note_on_c" && record.number(2) > 0 && record.tick < end) {
            channels.insert(record.number(0));
        }
    }
    // The kit's notes on the drum channel, the other tracks in their slots.
    EXPECT_EQ(channels, (std::set<int>{1, 2, 3, 4, 5, 9}));
    // Eight drum hits a bar in seven bars, two in the subroutine's bar.
    EXPECT_EQ(noteTicks(records, 9, end).size(), 58u);
}

TEST_F(LargeGamesCli, GbDrumsComeAtTheirTicksOnAnyEntryAndAtEverySpeed) {
    struct Case {
        int song;
        std::vector<LargeGbDrumHit> hits;
    };
    const LargeGbGame game = buildLargeGbGame();
    const Case cases[] = {
        {largeGbHardware234Song, game.hardware234Drums},
        {largeGbDrumSpeedSong, game.drumSpeedHits},
    };
    for (const Case& c : cases) {
        char number[8];
        std::snprintf(number, sizeof number, "%04X", c.song);
        const auto records = exportSong(files.gb, number);
        const int end = markerTick(records, "loopEnd");
        ASSERT_GT(end, 0) << number;
        std::vector<int> expected;
        for (const LargeGbDrumHit& hit : c.hits) {
            expected.push_back(hit.tick);
        }
        EXPECT_EQ(noteTicks(records, 9, end), expected) << "song " << number;
    }
}

} // namespace
} // namespace vemmo

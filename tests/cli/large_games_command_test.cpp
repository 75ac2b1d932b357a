// The command line on the large generated games through their catalogue entries: info and list
// show the whole song list, export writes every listed song, a music song loops over its pass,
// and the GB drums come at the ticks the songs' noise channels give them. The writing commands
// refuse the cartridge as their output and stream whole files; an uncatalogued cartridge's songs
// are named after it alone, and each song's start writes the status file.
#include "fixtures/cli_runner.h"
#include "fixtures/large_games.h"
#include "fixtures/midi_listing.h"
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"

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
        // The silent song 0 is the table's placeholder.
        {files.gb, "103 songs: 102 written, 0 failed, 1 skipped as empty", largeGbSongCount - 1},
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

// Without the catalogue: the table found from entry 0 to its last song, its 52 placeholders
// listed as such, skipped by a whole-game export and refused alone.
TEST_F(LargeGamesCli, AnUncataloguedGameShowsAndSkipsItsPlaceholders) {
    const CliRun info = cli({"info", files.gbaUncatalogued.string()});
    EXPECT_NE(info.out.find("Song table: &H200 (found automatically)\nSongs: 468 (&H0 to &H1D3)"),
              std::string::npos)
        << info.out;
    const CliRun list = cli({"list", files.gbaUncatalogued.string()});
    EXPECT_EQ(countLines(list.out, "  "), largeGbaEntryCount);
    // Every entry once, a placeholder as such and any other by its number.
    for (int entry = 0; entry < largeGbaEntryCount; ++entry) {
        char number[8];
        std::snprintf(number, sizeof number, "%04X", entry);
        const std::string line =
            "  " + std::string(number) + ": " +
            (isLargeGbaPlaceholder(entry) ? "(empty)" : "Song " + std::string(number));
        EXPECT_NE(list.out.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(countLines(list.out, "  0000: (empty)"), 1);
    EXPECT_EQ(countLines(list.out, "  015D: (empty)"), 1);
    EXPECT_EQ(countLines(list.out, "  015E: Song 015E"), 1);
    EXPECT_EQ(countLines(list.out, "  012A: Song 012A"), 1);

    const auto out = folder / "all-uncatalogued";
    const CliRun all = cli({"export", files.gbaUncatalogued.string(), "--all", "-o", out.string()});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_NE(all.err.find("468 songs: 416 written, 0 failed, 52 skipped as empty"),
              std::string::npos)
        << all.err;
    EXPECT_FALSE(std::filesystem::exists(out / "0000.mid"));
    EXPECT_FALSE(std::filesystem::exists(out / "012B.mid"));
    EXPECT_TRUE(std::filesystem::exists(out / "01D3.mid"));

    for (const std::string command : {"export", "render"}) {
        const auto file = folder / ("entry0." + std::string(command == "export" ? "mid" : "wav"));
        const CliRun one =
            cli({command, files.gbaUncatalogued.string(), "--song", "0000", "-o", file.string()});
        EXPECT_EQ(one.exitCode, 1) << command;
        EXPECT_NE(one.err.find("Song &H0 is an empty entry of the song table"), std::string::npos)
            << command << ": " << one.err;
        EXPECT_FALSE(std::filesystem::exists(file)) << command;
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

// The track name of a MIDI file: the text of its first FF 03 event.
std::string trackNameOf(const std::string& midi) {
    const std::size_t at = midi.find("\xFF\x03", 14);
    if (at == std::string::npos || at + 2 >= midi.size()) {
        return "<none>";
    }
    return midi.substr(at + 3, static_cast<unsigned char>(midi[at + 2]));
}

std::string fileText(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(LargeGamesCli, TheWritingCommandsRefuseTheCartridgeAndStreamWholeFiles) {
    const std::string rom = files.gba.string();
    const std::string before = fileText(rom);
    const std::string link = (folder / "link.gba").string();
    std::filesystem::create_symlink(rom, link);
    const bool render = !findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export", rom, "--song", "015E", "-o"},
          {"soundfont", rom, "-o"},
          {"render", rom, "--song", "015E", "-o"}}) {
        if (command[0] == "render" && !render) {
            continue;
        }
        for (const std::string& output : {rom, link}) {
            std::vector<std::string> arguments = command;
            arguments.push_back(output);
            const CliRun run = cli(arguments);
            EXPECT_EQ(run.exitCode, 1) << command[0];
            EXPECT_EQ(run.err, "Vemmo: The output " + output + " is the ROM " + rom +
                                   "; it is not overwritten. Choose another output file.\n")
                << command[0];
        }
    }
    EXPECT_EQ(fileText(rom), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // With -o -, the file itself: a music song, and the SoundFont of all 65 voice tables.
    exportSong(files.gba, "015E");
    const CliRun midi = cli({"export", rom, "--song", "015E", "--loops", "1", "-o", "-"});
    EXPECT_EQ(midi.exitCode, 0) << midi.err;
    EXPECT_EQ(midi.out, fileText(folder / "015E.mid"));
    const std::string sf2 = (folder / "game.sf2").string();
    ASSERT_EQ(cli({"soundfont", rom, "-o", sf2}).exitCode, 0);
    const CliRun streamed = cli({"soundfont", rom, "-o", "-"});
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_EQ(streamed.out, fileText(sf2));
    EXPECT_EQ(streamed.err.rfind("Wrote to standard output: ", 0), 0u) << streamed.err;

    // Past the 468 entries, soundfont refuses a song as export does.
    for (const char* command : {"export", "soundfont"}) {
        const CliRun run = cli({command, rom, "--song", "0x1D4", "-o", sf2 + ".past"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(
            run.err,
            "Vemmo: Song &H1D4 is outside this ROM's songs &H0 to &H1D3; no file is written.\n");
    }
}

TEST_F(LargeGamesCli, AnUncataloguedCartridgesSongsAreNamedAfterItAloneAndEachStartIsAnnounced) {
    // A program of its own, whose folder gets the status file where no other test writes one.
    const auto programFolder = folder / "program";
    std::filesystem::create_directories(programFolder);
    const auto program = programFolder / "vemmo-cli";
    std::error_code linked;
    std::filesystem::create_hard_link(cliPath, program, linked);
    if (linked) {
        std::filesystem::copy_file(cliPath, program);
    }
    const std::string data = (files.programFolder / "data").string();
    struct Case {
        std::filesystem::path rom;
        std::string code;
        std::string lastSong;
    };
    const Case cases[] = {
        {files.gbaUncatalogued, largeGbaUncataloguedCode, "1D3"},
        {files.gbUncatalogued, largeGbUncataloguedCode, "66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rom.filename().string());
        const CliRun info =
            runProgram(program.string(), {"--data", data, "info", c.rom.string()}, folder);
        const std::size_t at = info.out.find("Name: ");
        ASSERT_NE(at, std::string::npos) << info.out << info.err;
        const std::string name = info.out.substr(at + 6, info.out.find('\n', at) - at - 6);
        const auto out = folder / ("detected-" + c.code);
        const CliRun run = runProgram(program.string(),
                                      {"--data", data, "export", c.rom.string(), "--all", "--jobs",
                                       "1", "-q", "-o", out.string()},
                                      folder);
        EXPECT_NE(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator());
        for (const auto& file : std::filesystem::directory_iterator(out)) {
            EXPECT_EQ(trackNameOf(fileText(file.path())), name)
                << file.path().filename() << ": the name alone, without a dash";
        }
        // One worker starts the songs in order: the last one's start stands in the file.
        EXPECT_EQ(fileText(programFolder / "vemmo.stt"),
                  "1.60|" + c.rom.string() + "|" + c.code + "|" + c.lastSong + "|" + name + "|\r\n")
            << run.err;
    }
}

} // namespace
} // namespace vemmo

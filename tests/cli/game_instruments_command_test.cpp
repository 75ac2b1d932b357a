// --instruments game of export, render and play: the MIDI that the cartridge's SoundFont plays, a
// render through that SoundFont, and the refusal for GB cartridges.
#include "fixtures/cli_runner.h"
#include "fixtures/instrument_game.h"
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "instruments/sf2_reader.h"
#include "midi/fluidsynth_device.h"
#include "session/song_header.h"
#include "util/text_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace vemmo {
namespace {

// The program and the demo cartridges come from the build folder, while the plans that the demo
// songs are made from are read in the source tree.
const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";
const std::string demoPlans = std::string(VEMMO_SOURCE_DIR) + "/tools/demo/gba/";

// One channel event of midicsv's listing: channel, then its data.
struct ChannelEvent {
    std::string kind;
    int channel = 0;
    int first = 0;
    // Stays 0 for events with a single data value, such as a program change.
    int second = 0;
};

// Has midicsv turn the file into text and keeps the channel events in the order of the listing,
// which goes track by track. Neighbours in the result are therefore neighbours in their track, as
// long as no other kind of record stood between them.
std::vector<ChannelEvent> channelEvents(const std::string& midiPath,
                                        const std::filesystem::path& folder) {
    const std::string csv = (folder / "song.csv").string();
    const std::string command = "midicsv '" + midiPath + "' '" + csv + "'";
    // A function that returns a value cannot use the ASSERT macros, so a failed conversion is
    // noted here and the work goes on with whatever the listing holds.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(csv);
    std::vector<ChannelEvent> events;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');) {
            // midicsv writes a space after each comma; it is cut off so that the kinds can be
            // compared as they are.
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        }
        // Records run: track, time, kind, data. Channel events are the ones whose kind ends in _c,
        // and they have five fields at least. From "2, 0, Program_c, 3, 48" come channel 3, first
        // 48 and second 0; tempo, titles and track ends are passed over.
        if (fields.size() < 5 || fields[2].find("_c") == std::string::npos) {
            continue;
        }
        events.push_back({fields[2], std::stoi(fields[3]), std::stoi(fields[4]),
                          fields.size() > 5 ? std::stoi(fields[5]) : 0});
    }
    return events;
}

// The voice that each track of a demo song plan selects first, by track.
std::vector<int> firstVoicesOfPlan(const std::string& planFile) {
    // Goes through the plan line by line and looks at the first word. "track" opens a new entry,
    // and "voice" fills the entry opened last.
    std::ifstream in(planFile);
    std::vector<int> voices;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream words(line);
        std::string word;
        words >> word;
        if (word == "track") {
            // -1 means that the track has named no voice yet, and it stays if the track never
            // does.
            voices.push_back(-1);
        } else if (word == "voice" && !voices.empty() && voices.back() < 0) {
            words >> voices.back();
        }
    }
    return voices;
}

// The members are public because songBankOfBoth, a function outside the class, runs the program
// and places its files through them.
class CliGameInstruments : public ::testing::Test {
public:
    // Adds no --data option; tests with a data folder of their own put it in front of the command.
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder);
    }
    std::filesystem::path folder = testing_support::testTempDir();
};

// Compares the program changes in the exported MIDI with the voices in the text plan of the same
// song, so the expected values come from a source other than the exporter.
TEST_F(CliGameInstruments, AnExportSelectsEachTracksVoiceInTheSongsBankOnItsOwnChannel) {
    const std::string midi = (folder / "parade.mid").string();
    const auto run = cli({"export", demoDir + "vemmo-demo.gba", "--song", "1", "--instruments",
                          "game", "-q", "-o", midi});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<int> voices = firstVoicesOfPlan(demoPlans + "the_grand_parade.txt");
    // Asserted because the loop at the end reads one voice for each of 15 tracks.
    ASSERT_EQ(voices.size(), 15u);

    const std::vector<ChannelEvent> events = channelEvents(midi, folder);
    // One place for each MIDI channel. -1 marks a channel on which no program or bank was
    // selected.
    std::vector<int> programs(16, -1);
    std::vector<int> banks(16, -1);
    std::vector<int> notes(16, 0);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ChannelEvent& e = events[i];
        if (e.kind == "Program_c") {
            // Bank select comes first, on the same channel: controller 0, then 32 with 0.
            ASSERT_GE(i, 2u);
            // The two events just before a program change have to be the bank select, the coarse
            // part (controller 0) and then the fine part (controller 32). A synthesizer applies
            // the bank at the program change, so a later one would come too late for it.
            EXPECT_EQ(events[i - 2].kind, "Control_c");
            EXPECT_EQ(events[i - 2].channel, e.channel);
            EXPECT_EQ(events[i - 2].first, 0);
            EXPECT_EQ(events[i - 1].first, 32);
            EXPECT_EQ(events[i - 1].second, 0);
            banks[static_cast<std::size_t>(e.channel)] = events[i - 2].second;
            // Keeps the first program of a channel, since the plan gives the first voice of a
            // track. The bank above is overwritten at each change.
            if (programs[static_cast<std::size_t>(e.channel)] < 0) {
                programs[static_cast<std::size_t>(e.channel)] = e.first;
            }
        } else if (e.kind == "Note_on_c") {
            ++notes[static_cast<std::size_t>(e.channel)];
        }
    }
    for (int track = 0; track < 15; ++track) {
        // 15 tracks on 16 channels with one left free: trackSlot gives the channel of a track, and
        // the checks after the loop show that channel 9, the percussion channel of General MIDI,
        // is the one passed over.
        const auto channel = static_cast<std::size_t>(trackSlot(track));
        EXPECT_EQ(programs[channel], voices[static_cast<std::size_t>(track)]) << "track " << track;
        EXPECT_EQ(banks[channel], 0) << "the demo cartridge's one voice table is bank 0";
        EXPECT_GT(notes[channel], 0) << "track " << track << " plays on its own channel";
    }
    EXPECT_EQ(notes[9], 0) << "the percussion channel carries no track";
    EXPECT_EQ(programs[9], -1);
}

// Renders one song twice, with the game's instruments and with the default ones, and compares the
// samples.
TEST_F(CliGameInstruments, ARenderWithTheGamesInstrumentsIsAudibleAndNotTheGeneralMidiOne) {
    if (findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty()) {
        GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
    }
    const std::string game = (folder / "game.wav").string();
    const std::string general = (folder / "general.wav").string();
    // The temporary folder is the test's own, so that what the render leaves there is seen.
    const std::filesystem::path temporary = folder / "temporary";
    std::filesystem::create_directories(temporary);
    // TMPDIR points to the empty folder for this run alone; the second render uses the usual
    // place.
    auto run = testing_support::runProgram(cliPath,
                                           {"render", demoDir + "vemmo-demo.gba", "--song", "1",
                                            "--loops", "1", "--instruments", "game", "-o", game},
                                           folder, {"TMPDIR=" + temporary.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = cli({"render", demoDir + "vemmo-demo.gba", "--song", "1", "--loops", "1", "-o", general});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::string error;
    const auto gameBytes = readWholeFile(game, error);
    const auto generalBytes = readWholeFile(general, error);
    ASSERT_TRUE(gameBytes && generalBytes) << error;
    // Skips the 44 bytes of the WAV header and joins each low and high byte into one signed
    // sample. The bytes go through unsigned char so that a high bit does not spread, and the cast
    // to 16 bits brings the sign back: FF FF is 65535 and then -1.
    const auto samples = [](const std::string& bytes) {
        std::vector<int> values;
        for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
            values.push_back(
                static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8)));
        }
        return values;
    };
    const std::vector<int> a = samples(*gameBytes);
    const std::vector<int> b = samples(*generalBytes);
    // Audible through the song: every second of its first ten has sound.
    for (std::size_t second = 0; second < 10; ++second) {
        int peak = 0;
        // A second is 88200 values, 44100 for each of the two stereo channels. If the song ended
        // before the tenth second, the peak would stay 0 there and the check would fail.
        for (std::size_t i = second * 88200; i < (second + 1) * 88200 && i < a.size(); ++i) {
            peak = std::max(peak, std::abs(a[i]));
        }
        EXPECT_GT(peak, 1000) << "second " << second;
    }
    // Not the General MIDI sound: the difference is of the order of the sound itself.
    double difference = 0;
    double level = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        // Both sums cover the length that the two renders share. Equal files would give a
        // difference of 0, and a mere change of loudness by a quarter would give 0.25 of the
        // level, still below the limit of one half.
        difference += std::abs(a[i] - b[i]);
        level += std::abs(b[i]);
    }
    EXPECT_GT(difference, 0.5 * level);
    // The SoundFont and the MIDI file lived in temporary files that are gone.
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// Tells two kinds of refusal apart by status: 1 when the cartridge has no game instruments to
// give, 2 when the options are wrong or exclude each other.
TEST_F(CliGameInstruments, GbCartridgesAndConflictingOptionsAreRefused) {
    const std::string out = (folder / "out").string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const std::string gb = demoDir + "vemmo-demo.gbc";
    const std::string gbMessage =
        "Game instruments for GB cartridges: the GB engine does not have them yet.";
    // The GB refusal is asked of export with one song and with all, of render and of play, because
    // each has to make the check before it starts its work.
    const Case cases[] = {
        {{"export", gb, "--song", "0", "--instruments", "game", "-o", out}, 1, gbMessage},
        {{"export", gb, "--all", "--instruments", "game", "-o", out}, 1, gbMessage},
        {{"render", gb, "--song", "0", "--instruments", "game", "-o", out}, 1, gbMessage},
        {{"play", gb, "--instruments", "game"}, 1, gbMessage},
        {{"export", demoDir + "vemmo-demo.gba", "--song", "1", "--instruments", "sf2", "-o", out},
         2,
         "--instruments"},
        {{"render", demoDir + "vemmo-demo.gba", "--song", "1", "--instruments", "game",
          "--soundfont", out, "-o", out},
         2,
         "excludes"},
        {{"play", demoDir + "vemmo-demo.gba", "--instruments", "game", "--port", "x"},
         2,
         "excludes"},
    };
    for (const Case& c : cases) {
        const auto run = cli(c.arguments);
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // No case may leave an output file. The play cases name none, so for them this holds
        // anyway.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Writes `soundfont --song` and `export --song --instruments game` of one song and checks that
// every program change of the MIDI finds its preset in the SoundFont, in the one bank the file
// holds; gives that bank.
int songBankOfBoth(CliGameInstruments& test, const std::string& data, const std::string& rom,
                   const std::string& song) {
    const std::string sf2 = (test.folder / "song.sf2").string();
    const std::string midi = (test.folder / "song.mid").string();
    // The two commands run as separate processes and share only the ROM and the data folder, so
    // each has to work out the song's bank number by itself, and they have to agree.
    auto run = test.cli({"--data", data, "soundfont", rom, "--song", song, "-o", sf2});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = test.cli(
        {"--data", data, "export", rom, "--song", song, "--instruments", "game", "-q", "-o", midi});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const testing_support::Sf2File file = testing_support::readSf2(testing_support::fileBytes(sf2));
    // Pairs of bank and program, the two values by which a synthesizer looks up a preset.
    std::set<std::pair<int, int>> presets;
    std::set<int> banksOfFile;
    for (const auto& preset : file.presets) {
        presets.insert({preset.bank, preset.program});
        banksOfFile.insert(preset.bank);
    }
    EXPECT_EQ(banksOfFile.size(), 1u);
    // The bank in force on each channel as the events go by. A program change without a bank
    // select before it looks for bank -1 and fails the check.
    std::vector<int> banks(16, -1);
    int programChanges = 0;
    for (const ChannelEvent& e : channelEvents(midi, test.folder)) {
        // Controller 0 alone sets the bank here; the controller 32 that goes with it is passed
        // over.
        if (e.kind == "Control_c" && e.first == 0) {
            banks[static_cast<std::size_t>(e.channel)] = e.second;
        } else if (e.kind == "Program_c") {
            ++programChanges;
            EXPECT_TRUE(presets.count({banks[static_cast<std::size_t>(e.channel)], e.first}))
                << "bank " << banks[static_cast<std::size_t>(e.channel)] << " program " << e.first
                << " on channel " << e.channel;
        }
    }
    // With no program changes the loop would have checked nothing, so four at least are asked for.
    EXPECT_GT(programChanges, 3);
    // -1 stands for a SoundFont without presets. Otherwise the set holds one bank, as checked
    // above.
    return banksOfFile.empty() ? -1 : *banksOfFile.begin();
}

TEST_F(CliGameInstruments, ASongsSoundFontHoldsTheBankItsMidiSelects) {
    // 65 voice tables; song 0x64 plays the 36th (bank 35), which songs 0x23 and 0x64 share.
    testing_support::writeInstrumentGame(folder / "game", {});
    // The song number is hexadecimal: 0064 is song 100, and 0x23 is song 35. They are 65 apart, as
    // many as there are tables. Banks count from 0, so the 36th table is bank 35.
    EXPECT_EQ(songBankOfBoth(*this, (folder / "game" / "data").string(),
                             (folder / "game" / "game.gba").string(), "0064"),
              35);
    // A music song of the large game, far into its table.
    const auto large = testing_support::writeLargeGames(folder / "large");
    // Only a bank above 0 is asked for. That rules out both the first table and the -1 of an empty
    // SoundFont.
    EXPECT_GT(
        songBankOfBoth(*this, (large.programFolder / "data").string(), large.gba.string(), "01C0"),
        0);
}

TEST_F(CliGameInstruments, ALargeGamesSongRendersWithItsOwnTable) {
    const auto large = testing_support::writeLargeGames(folder / "large");
    const std::string wav = (folder / "song.wav").string();
    const auto run =
        cli({"--data", (large.programFolder / "data").string(), "render", large.gba.string(),
             "--song", "01C0", "--loops", "1", "--instruments", "game", "-o", wav});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto bytes = testing_support::fileBytes(wav);
    // A second of 16-bit stereo at 44100 frames is 44100 * 4 = 176400 bytes, and the WAV header
    // adds 44. Asserting the length first keeps an almost empty file from being judged by its
    // peak.
    ASSERT_GT(bytes.size(), 44u + 44100u * 4u) << "less than a second of sound";
    int peak = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        // The shift binds tighter than the |, so this is the low byte plus 256 times the high one.
        // The cast to 16 bits makes values from 32768 up negative before the sign is dropped.
        peak = std::max(peak, std::abs(static_cast<int>(
                                  static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8))));
    }
    EXPECT_GT(peak, 1000);
}

// The RMS and the peak of a 16-bit stereo WAV file's samples, in dBFS.
std::pair<double, double> wavLevel(const std::string& path) {
    // Left and right samples go into one sum, so the RMS is that of both channels together.
    const auto bytes = testing_support::fileBytes(path);
    double sum = 0.0;
    int peak = 0;
    std::size_t count = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2, ++count) {
        const auto sample = static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
        sum += static_cast<double>(sample) * sample;
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // A file with no samples counts as silence instead of dividing by zero.
    const double rms = count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
    // The lower bounds keep the logarithm away from 0: silence comes out as about -150 dB for the
    // RMS and -90 dB for the peak. A peak of 32767 gives exactly 0 dB.
    return {20.0 * std::log10(std::max(rms, 1e-3) / 32767.0),
            20.0 * std::log10(std::max(peak, 1) / 32767.0)};
}

// Renders each song with General MIDI and with the game's instruments, measures both files, and
// then holds the figures in the program's own message against those measurements.
TEST_F(CliGameInstruments, AGameRenderIsAsLoudAsTheGeneralMidiRenderWithoutClipping) {
    if (findSoundFont(std::nullopt, standardSoundFontPaths()).path.empty()) {
        GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
    }
    const auto large = testing_support::writeLargeGames(folder / "large");
    const std::string largeData = (large.programFolder / "data").string();
    struct Case {
        std::string rom;
        std::string data;
        std::string song;
        const char* what;
    };
    // The last column tells how the game render would compare without any matching. The three
    // differences given, 6.8, 4.0 and 8.6 dB, are all beyond the 3 dB allowed below, so those
    // songs pass only if the level is adjusted.
    const Case cases[] = {
        {demoDir + "vemmo-demo.gba", "", "0001", "6.8 dB louder than General MIDI alone"},
        {demoDir + "vemmo-demo.gba", "", "0003", "4.0 dB quieter alone"},
        {large.gba.string(), largeData, "015E", "8.6 dB quieter alone; raised, it needs limiting"},
        {large.gba.string(), largeData, "01D3", "clips alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song + ": " + c.what);
        std::vector<std::string> prefix;
        // The demo cartridge is run without a data folder; an empty text means that the option is
        // left out.
        if (!c.data.empty()) {
            prefix = {"--data", c.data};
        }
        auto render = [&](const std::string& instruments, const std::string& wav) {
            std::vector<std::string> arguments = prefix;
            for (const std::string& argument :
                 {std::string("render"), c.rom, std::string("--song"), c.song,
                  std::string("--loops"), std::string("1"), std::string("--instruments"),
                  instruments, std::string("-o"), wav}) {
                arguments.push_back(argument);
            }
            // General MIDI through the synthesizer, not the console's own sound (the default).
            if (instruments == "gm") {
                arguments.insert(arguments.end(), {"--sound", "gm"});
            }
            return cli(arguments);
        };
        const std::string generalWav = (folder / "gm.wav").string();
        const std::string gameWav = (folder / "game.wav").string();
        auto run = render("gm", generalWav);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // General MIDI is the measure, so its own render is not adjusted and says nothing of a
        // level.
        EXPECT_EQ(run.err.find("Level:"), std::string::npos) << run.err;
        // From here on, run holds the game render, whose messages are read below.
        run = render("game", gameWav);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto [generalRms, generalPeak] = wavLevel(generalWav);
        const auto [gameRms, gamePeak] = wavLevel(gameWav);
        // 3 dB either way is a factor of about 1.4 in amplitude.
        EXPECT_LE(std::fabs(gameRms - generalRms), 3.0)
            << "General MIDI " << generalRms << " dBFS, game " << gameRms << " dBFS";
        // Below 0 dB means that no sample reaches 32767 or -32768, the ends of the 16-bit range
        // where clipped sound would lie.
        EXPECT_LT(gamePeak, 0.0);
        // The render says what it did, in the figures of the files.
        auto figureAfter = [&](const std::string& words) {
            const auto at = run.err.find(words);
            return at == std::string::npos
                       ? 0.0
                       : std::strtod(run.err.c_str() + at + words.size(), nullptr);
        };
        EXPECT_NE(run.err.find("Level: "), std::string::npos) << run.err;
        // The tolerance of 0.06 leaves room for a figure rounded to one decimal, which can be off
        // by 0.05.
        EXPECT_NEAR(figureAfter("General MIDI render's loudness (RMS "), generalRms, 0.06)
            << run.err;
        EXPECT_NEAR(figureAfter("this render "), gameRms, 0.06) << run.err;
    }
}

// Names a SoundFont file that does not exist. The render has nothing to match its level to, and
// has to warn and go on instead of failing.
TEST_F(CliGameInstruments, WithoutAGeneralMidiSoundFontTheGameRenderKeepsItsOwnLevel) {
    const std::string missing = (folder / "none.sf2").string();
    const std::string wav = (folder / "game.wav").string();
    const auto run =
        testing_support::runProgram(cliPath,
                                    {"render", demoDir + "vemmo-demo.gba", "--song", "1", "--loops",
                                     "1", "--instruments", "game", "-o", wav},
                                    folder, {"VEMMO_SOUNDFONT=" + missing});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Warning: the game's instruments keep their own level, with no General "
                           "MIDI render to match: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
    // The line about the level belongs to a render that was matched, so it must be absent here.
    EXPECT_EQ(run.err.find("Level:"), std::string::npos) << run.err;
    // Silence would measure about -150 dB, far below this limit.
    EXPECT_GT(wavLevel(wav).first, -60.0) << "the song is rendered all the same";
}

TEST_F(CliGameInstruments, AWholeGamesSoundFontThatOverflowsOneFileIsWrittenAsSeveral) {
    // Every table has drum kits of its own: far more instrument generators than 65,535.
    testing_support::InstrumentGamePlan plan;
    // Kits of their own keep the tables from sharing instruments. SoundFont 2 numbers its
    // instrument generators with 16 bits, so one file cannot hold them all.
    plan.ownKits = true;
    plan.kitKeys = 93;
    testing_support::writeInstrumentGame(folder / "game", plan);
    const std::string sf2 = (folder / "all.sf2").string();
    const auto run = cli({"--data", (folder / "game" / "data").string(), "soundfont",
                          (folder / "game" / "game.gba").string(), "-o", sf2});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The name given is only a pattern here: all.sf2 becomes files whose names start with
    // all-banks- and the first bank.
    EXPECT_FALSE(std::filesystem::exists(sf2));
    // The closing lines (on standard error) name each file and its banks; together they hold every
    // bank once.
    int nextBank = 0;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 asks whether the name starts with these words. The folder also
        // holds the game's own folder, which is skipped.
        if (name.rfind("all-banks-", 0) != 0) {
            continue;
        }
        ++files;
        EXPECT_NE(run.err.find(entry.path().string() + ": banks "), std::string::npos) << run.err;
    }
    EXPECT_GT(files, 1u);
    // Follows the files by bank and not by name. It starts with the one for bank 0; if the highest
    // bank found there is 19, the next one has to start at bank 20.
    for (std::size_t i = 0; i < files; ++i) {
        // The dash after the number belongs to the search: without it, bank 1 would also find a
        // file that starts at bank 10.
        const std::string prefix =
            (folder / ("all-banks-" + std::to_string(nextBank) + "-")).string();
        const auto at = run.err.find(prefix);
        ASSERT_NE(at, std::string::npos) << "no file starts at bank " << nextBank << "\n"
                                         << run.err;
        // The path runs up to the colon before "banks", so the temporary folder's path must not
        // hold a colon itself.
        const std::string path = run.err.substr(at, run.err.find(':', at) - at);
        const testing_support::Sf2File file =
            testing_support::readSf2(testing_support::fileBytes(path));
        int last = nextBank;
        for (const auto& preset : file.presets) {
            // A bank below the start would already have been in the file before, so this keeps the
            // files from overlapping.
            EXPECT_GE(preset.bank, nextBank) << path;
            last = std::max(last, preset.bank);
        }
        nextBank = last + 1;
    }
    // The 65 tables are banks 0 to 64, so the walk has to end at 65.
    EXPECT_EQ(nextBank, 65);
    EXPECT_EQ(run.out, "") << "standard output carries results only";

    // Several files cannot go down one stream.
    const auto streamed = cli({"--data", (folder / "game" / "data").string(), "soundfont",
                               (folder / "game" / "game.gba").string(), "-o", "-"});
    // The refusal counts as a fault in the options, hence 2. It comes with nothing on standard
    // output, so a reader of the stream gets no partial file, and the message gives the number of
    // files found above.
    EXPECT_EQ(streamed.exitCode, 2);
    EXPECT_EQ(streamed.out, "");
    EXPECT_EQ(streamed.err.rfind(
                  "--output: the SoundFont of this ROM is " + std::to_string(files) + " files", 0),
              0u)
        << streamed.err;
}

} // namespace
} // namespace vemmo

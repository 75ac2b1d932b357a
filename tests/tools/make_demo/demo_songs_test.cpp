// The demo songs through the exporter: each song produces the notes, programs, controllers and
// tempo its source says. A few strong checks per song, read from the exported file by midicsv.
#include "fixtures/fake_host.h"
#include "fixtures/temp_paths.h"
#include "ui/commands/song_export.h"
#include "ui/model/program.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace vemmo {
namespace {

const std::string sourceDir = VEMMO_SOURCE_DIR;
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";

// One line of midicsv's output: the tick, the kind of record and its numbers.
struct Event {
    int tick = 0;
    std::string kind;
    std::vector<int> values;
};

struct Exported {
    std::vector<Event> events;

    std::vector<Event> of(const std::string& kind, int channel = -1) const {
        std::vector<Event> found;
        for (const Event& event : events) {
            if (event.kind == kind && (channel < 0 || event.values.at(0) == channel)) {
                found.push_back(event);
            }
        }
        return found;
    }
    // The keys of the note-ons on the channel at the tick.
    std::set<int> keysAt(int channel, int tick) const {
        std::set<int> keys;
        for (const Event& event : of("Note_on_c", channel)) {
            if (event.tick == tick && event.values.at(2) > 0) {
                keys.insert(event.values.at(1));
            }
        }
        return keys;
    }
    // The first note-on of the channel: tick, key, velocity.
    std::vector<int> firstNote(int channel) const {
        const auto notes = of("Note_on_c", channel);
        return notes.empty()
                   ? std::vector<int>{}
                   : std::vector<int>{notes[0].tick, notes[0].values.at(1), notes[0].values.at(2)};
    }
    // Values of one controller on the channel, in order.
    std::vector<int> controller(int channel, int number) const {
        std::vector<int> values;
        for (const Event& event : of("Control_c", channel)) {
            if (event.values.at(1) == number) {
                values.push_back(event.values.at(2));
            }
        }
        return values;
    }
    std::set<int> programs(int channel) const {
        std::set<int> found;
        for (const Event& event : of("Program_c", channel)) {
            found.insert(event.values.at(1));
        }
        return found;
    }
    int endTick() const { return of("End_track").at(0).tick; }
};

Exported parseCsv(const std::string& csv) {
    Exported exported;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream items(line);
        std::string field;
        while (std::getline(items, field, ',')) {
            const auto first = field.find_first_not_of(' ');
            fields.push_back(first == std::string::npos ? "" : field.substr(first));
        }
        if (fields.size() < 3 || fields[0] != "1") {
            continue;
        }
        Event event{std::stoi(fields[1]), fields[2], {}};
        for (std::size_t i = 3; i < fields.size(); ++i) {
            if (!fields[i].empty() && fields[i][0] != '"') {
                event.values.push_back(std::stoi(fields[i]));
            }
        }
        exported.events.push_back(event);
    }
    return exported;
}

// Exports a song of a demo image with its map, two passes of its loop.
Exported exportDemoSong(const std::string& image, const std::string& engine, int table, int song) {
    testing_support::FakeHost host;
    auto program = std::make_unique<Program>();
    const auto folder = testing_support::testTempDir();
    program->host = &host;
    program->programFolder = folder.string() + "/";
    program->instrumentMap.instrumentMapPath =
        sourceDir + "/data/" + (engine == "pkmngbc" ? "vemmo_demo_gbc.map" : "vemmo_demo_gba.map");

    ExportRequest request;
    request.romPath = demoDir + image;
    request.songTableOffset = table;
    request.songNumber = song;
    request.loopLimit = 2;
    request.outputPath = (folder / "song.mid").string();
    request.engine = engine;
    const ExportResult result = exportSongFile(*program, request);
    EXPECT_TRUE(result.ok) << result.message;

    std::FILE* pipe = popen(("midicsv '" + request.outputPath + "'").c_str(), "r");
    std::string csv;
    if (pipe != nullptr) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            csv += buffer;
        }
        EXPECT_EQ(pclose(pipe), 0) << "midicsv refused the file";
    }
    return parseCsv(csv);
}

Exported gbaSong(int song) {
    return exportDemoSong("vemmo-demo.gba", "sapphire", 0x100, song);
}
Exported gbcSong(int song) {
    return exportDemoSong("vemmo-demo.gbc", "pkmngbc", 0x1000, song);
}

std::vector<int> tempos(const Exported& song) {
    std::vector<int> values;
    for (const Event& event : song.of("Tempo")) {
        values.push_back(event.values.at(0));
    }
    return values;
}

TEST(DemoSongs, MorningInVemmoTown) {
    const Exported song = gbaSong(0);
    EXPECT_EQ(tempos(song), (std::vector<int>{535714})); // 112 beats a minute
    EXPECT_EQ(song.programs(0), (std::set<int>{73}));    // flute
    // Two bars of introduction, then B5 at velocity 100; again one pass (16 bars) later.
    EXPECT_EQ(song.firstNote(0), (std::vector<int>{384, 71, 100}));
    EXPECT_EQ(song.keysAt(0, 384 + 16 * 192), (std::set<int>{71}));
    // The strings swell in: their volume ramp, eighth by eighth.
    EXPECT_EQ(song.controller(4, 7), (std::vector<int>{10, 14, 20, 27, 34, 41, 48, 54, 58}));
    // Crash and kick on the loop's first beat; the piano's off-beat G major chord (key shift).
    EXPECT_EQ(song.keysAt(9, 384), (std::set<int>{36, 42, 49})); // and the noise's hi-hat
    EXPECT_EQ(song.keysAt(2, 384 + 24), (std::set<int>{55, 59, 62}));
    EXPECT_EQ(song.endTick(), 384 + 2 * 16 * 192 + 1);
}

TEST(DemoSongs, TheGrandParadeUsesFifteenTracks) {
    const Exported song = gbaSong(1);
    // Every track sets the volume of its own channel: slots 0 to 8 and 10 to 15.
    std::set<int> channels;
    for (const Event& event : song.of("Control_c")) {
        if (event.values.at(1) == 7) {
            channels.insert(event.values.at(0));
        }
    }
    EXPECT_EQ(channels, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}));
    // The tune after the roll: trumpet F5, piccolo and glockenspiel an octave up by key shift.
    EXPECT_EQ(song.keysAt(0, 192), (std::set<int>{65}));
    EXPECT_EQ(song.keysAt(1, 192), (std::set<int>{77}));
    EXPECT_EQ(song.keysAt(2, 192), (std::set<int>{77}));
    // The contrabass (track 10, channel 10) sounds an octave below its F4.
    EXPECT_EQ(song.firstNote(10), (std::vector<int>{192, 41, 100}));
    EXPECT_EQ(song.programs(10), (std::set<int>{43}));
}

TEST(DemoSongs, CrystalCavernBendsModulatesAndPans) {
    const Exported song = gbaSong(2);
    EXPECT_EQ(tempos(song), (std::vector<int>{714286})); // 84 beats a minute
    // The scoop up to C#6 in bar 7: the bend from -32 back to the centre.
    std::vector<int> bends;
    for (const Event& event : song.of("Pitch_bend_c", 0)) {
        if (event.tick >= 6 * 144 && event.tick < 7 * 144) {
            bends.push_back(event.values.at(1));
        }
    }
    EXPECT_EQ(bends, (std::vector<int>{32 * 128, 40 * 128, 48 * 128, 56 * 128, 64 * 128}));
    EXPECT_EQ(song.keysAt(0, 6 * 144), (std::set<int>{73}));
    // Vibrato swells on the held D6: modulation on, after the depth ramp starts.
    const auto modulation = song.controller(0, 1);
    ASSERT_FALSE(modulation.empty());
    EXPECT_EQ(modulation.front(), 0);
    EXPECT_NE(std::find(modulation.begin(), modulation.end(), 127), modulation.end());
    // The first drop falls from left to right.
    const auto pans = song.controller(4, 10);
    ASSERT_GE(pans.size(), 6u);
    EXPECT_EQ(std::vector<int>(pans.begin(), pans.begin() + 6),
              (std::vector<int>{16, 32, 48, 64, 80, 96}));
}

TEST(DemoSongs, SkirmishAtDuskChangesTempoAndPlaysPowerChords) {
    const Exported song = gbaSong(3);
    // 152 beats a minute, and 160 for the push of the second part.
    const auto tempoEvents = song.of("Tempo");
    ASSERT_GE(tempoEvents.size(), 3u);
    EXPECT_EQ(tempoEvents[1].tick, 192);
    EXPECT_EQ(tempoEvents[1].values[0], 394737);
    EXPECT_EQ(tempoEvents[2].tick, 192 + 8 * 192);
    EXPECT_EQ(tempoEvents[2].values[0], 375000);
    // The guitar's voice adds a fifth to every note: the held E3 of the first bar is a power
    // chord.
    EXPECT_EQ(song.keysAt(3, 0), (std::set<int>{40, 47}));
    // The drums play on the TR-808 kit, chosen after the noise voice's program change.
    const auto drumPrograms = song.of("Program_c", 9);
    ASSERT_FALSE(drumPrograms.empty());
    EXPECT_EQ(drumPrograms.back().values[1], 25);
}

TEST(DemoSongs, MusicBoxLullabyWaitsInWaitMode) {
    const Exported song = gbaSong(4);
    // Waits of 32, 48 and 16 last 48, 72 and 24 ticks: quarter, dotted quarter and eighth.
    std::vector<int> ticks;
    for (const Event& event : song.of("Note_on_c", 0)) {
        if (event.values.at(2) > 0 && ticks.size() < 6) {
            ticks.push_back(event.tick);
        }
    }
    EXPECT_EQ(ticks, (std::vector<int>{0, 48, 96, 144, 216, 240}));
    EXPECT_EQ(song.programs(0), (std::set<int>{10}));
    // The strings' first chord is tied over two bars: no note-off before bar 3.
    for (const Event& event : song.of("Note_off_c", 2)) {
        EXPECT_GE(event.tick, 288);
    }
}

TEST(DemoSongs, VictoryFanfareEndsByItself) {
    const Exported song = gbaSong(5);
    // Five bars and the end: no loop, whatever the loop limit.
    EXPECT_EQ(song.endTick(), 5 * 192 + 1);
    EXPECT_EQ(song.keysAt(3, 3 * 192), (std::set<int>{52, 55, 60, 64}));
    EXPECT_EQ(song.keysAt(4, 3 * 192), (std::set<int>{96}));
}

TEST(DemoSongs, RouteZero) {
    const Exported song = gbcSong(0);
    // The tempo before the first tempo command, then 126 quarter notes a minute.
    EXPECT_EQ(tempos(song), (std::vector<int>{803651, 477168}));
    // Square 1: F#6 at volume 11; the wave's D3 at full level; the noise channel's kick.
    EXPECT_EQ(song.firstNote(0), (std::vector<int>{0, 78, 93}));
    EXPECT_EQ(song.firstNote(2), (std::vector<int>{0, 38, 127}));
    EXPECT_EQ(song.keysAt(9, 0), (std::set<int>{36}));
    // The groove plays seven times (a counted loop), then the fill's high tom in bar 8.
    EXPECT_EQ(song.keysAt(9, 7 * 192 + 96), (std::set<int>{50}));
    EXPECT_EQ(song.keysAt(9, 8 * 192), (std::set<int>{36}));
    EXPECT_EQ(song.programs(0), (std::set<int>{80}));
    EXPECT_EQ(song.endTick(), 2 * 16 * 192 + 1);
}

TEST(DemoSongs, LighthouseLamentPlucksAndSings) {
    const Exported song = gbcSong(1);
    // Volume 9 with fade 2 at this tempo: the pluck ends after 18 ticks.
    const auto offs = song.of("Note_off_c", 0);
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs[0].tick, 18);
    EXPECT_EQ(song.firstNote(0), (std::vector<int>{0, 57, 76}));
    // The wave channel's waveform 3 is the recorder, singing E6.
    EXPECT_EQ(song.programs(2), (std::set<int>{74}));
    EXPECT_EQ(song.firstNote(2), (std::vector<int>{0, 76, 127}));
}

TEST(DemoSongs, RivalAppearsTransposesItsRiff) {
    const Exported song = gbcSong(2);
    // One riff, moved to C, Ab and G by transposition.
    EXPECT_EQ(song.keysAt(2, 0), (std::set<int>{36}));
    EXPECT_EQ(song.keysAt(2, 2 * 192), (std::set<int>{32}));
    EXPECT_EQ(song.keysAt(2, 7 * 192), (std::set<int>{31}));
    // The arpeggio's counted loops: C minor for two bars, then A flat.
    EXPECT_EQ(song.keysAt(1, 2 * 192 - 12), (std::set<int>{72}));
    EXPECT_EQ(song.keysAt(1, 2 * 192 + 24), (std::set<int>{68}));
    // Drum kit 1 is the TR-808 kit.
    EXPECT_EQ(song.programs(9).count(25), 1u);
}

TEST(DemoSongs, ItemFoundEndsOnThreeChannels) {
    const Exported song = gbcSong(3);
    EXPECT_EQ(song.endTick(), 2 * 192 + 1);
    EXPECT_TRUE(song.of("Note_on_c", 9).empty());
    EXPECT_TRUE(song.of("Note_on_c", 3).empty());
    // Triplet eighths at speed 8: G6, B6, D7 16 ticks apart.
    std::vector<int> ticks;
    for (const Event& event : song.of("Note_on_c", 0)) {
        if (ticks.size() < 3) {
            ticks.push_back(event.tick);
        }
    }
    EXPECT_EQ(ticks, (std::vector<int>{0, 16, 32}));
}

TEST(DemoSongs, TidePoolPlaysOnChannelsTwoThreeAndFour) {
    const Exported song = gbcSong(4);
    // The second square channel in slot 0: its D6 fades in from silence, at the lowest velocity.
    EXPECT_EQ(song.firstNote(0), (std::vector<int>{0, 74, 8}));
    EXPECT_EQ(song.keysAt(0, 192), (std::set<int>{77}));
    // The wave channel in slot 1: D3 an octave below a square's, at the full level, voice 32.
    EXPECT_EQ(song.firstNote(1), (std::vector<int>{0, 38, 127}));
    EXPECT_EQ(song.programs(1), (std::set<int>{33}));
    // The noise channel in slot 2: kit 3 of the engine as General MIDI drums, the triangle
    // first, then the groove's kick, hi-hat and snare, and the fill's crash.
    EXPECT_EQ(song.keysAt(9, 144), (std::set<int>{81}));
    EXPECT_EQ(song.keysAt(9, 192), (std::set<int>{36}));
    EXPECT_EQ(song.keysAt(9, 192 + 24), (std::set<int>{42}));
    EXPECT_EQ(song.keysAt(9, 192 + 48), (std::set<int>{38}));
    EXPECT_EQ(song.keysAt(9, 4 * 192 + 168), (std::set<int>{57}));
    EXPECT_TRUE(song.of("Note_on_c", 2).empty());
    EXPECT_TRUE(song.of("Note_on_c", 3).empty());
    EXPECT_EQ(song.endTick(), 6 * 192 + 1);
}

} // namespace
} // namespace vemmo

namespace vemmo {
namespace {

// The note-ons of the song from `from` (inclusive) to `to`, as "tick-from channel key".
std::multiset<std::string> noteOnsBetween(const Exported& song, int from, int to) {
    std::multiset<std::string> notes;
    for (const Event& event : song.of("Note_on_c")) {
        if (event.tick >= from && event.tick < to && event.values.at(2) > 0) {
            notes.insert(std::to_string(event.tick - from) + " " +
                         std::to_string(event.values.at(0)) + " " +
                         std::to_string(event.values.at(1)));
        }
    }
    return notes;
}

TEST(DemoSongs, TheSongsThatLoopMarkTheirLoopAndNoNoteHangsAtTheEnd) {
    struct Case {
        bool gba;
        int song;
        bool loops;
    };
    const Case cases[] = {{true, 0, true},  {true, 1, true},  {true, 2, true},  {true, 3, true},
                          {true, 4, true},  {true, 5, false}, {false, 0, true}, {false, 1, true},
                          {false, 2, true}, {false, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.gba ? "GBA" : "GBC") << " song " << c.song);
        const Exported song = c.gba ? gbaSong(c.song) : gbcSong(c.song);
        const std::vector<Event> marks = song.of("Marker_t");
        if (!c.loops) {
            EXPECT_TRUE(marks.empty());
        } else {
            ASSERT_EQ(marks.size(), 2u);
            const int start = marks[0].tick;
            const int end = marks[1].tick;
            ASSERT_LT(start, end);
            // What lies between the markers is what the second pass plays again.
            EXPECT_EQ(noteOnsBetween(song, start, end), noteOnsBetween(song, end, 2 * end - start));
        }
        // A note-off of a key that does not sound (the engines send a few) changes nothing.
        std::map<std::pair<int, int>, int> sounding;
        for (const Event& event : song.events) {
            const bool on = event.kind == "Note_on_c" && event.values.at(2) > 0;
            if (on || event.kind == "Note_off_c" || event.kind == "Note_on_c") {
                int& count = sounding[{event.values.at(0), event.values.at(1)}];
                count = on ? count + 1 : std::max(count - 1, 0);
            }
        }
        for (const auto& [note, count] : sounding) {
            EXPECT_EQ(count, 0) << "channel " << note.first << " key " << note.second;
        }
    }
}

} // namespace
} // namespace vemmo

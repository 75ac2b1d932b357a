// Exports of songs that loop: the loop's markers in each style and at each loop limit, no note
// left sounding at the end, the Game Boy Color channels' own loop counting, and the file of one
// track per channel. The files are read back by midicsv, not by the program's own reader.
#include "fixtures/cli_runner.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/gba_session_rig.h"
#include "ui/commands/song_export.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::label;
using testing_support::pointerTo;
using testing_support::TrackBytes;

// One line of midicsv: its track, tick, record type and the fields after them.
struct CsvRecord {
    int track = 0;
    int tick = 0;
    std::string type;
    std::vector<std::string> fields;
};

std::vector<CsvRecord> csvRecords(const std::string& text) {
    std::vector<CsvRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> items;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            cell.erase(0, cell.find_first_not_of(' '));
            items.push_back(cell);
        }
        if (items.size() >= 3) {
            records.push_back({std::stoi(items[0]), std::stoi(items[1]), items[2],
                               std::vector<std::string>(items.begin() + 3, items.end())});
        }
    }
    return records;
}

// "tick text" of every marker.
std::vector<std::string> markers(const std::vector<CsvRecord>& records) {
    std::vector<std::string> found;
    for (const CsvRecord& r : records) {
        if (r.type == "Marker_t") {
            found.push_back(std::to_string(r.tick) + " " + r.fields[0]);
        }
    }
    return found;
}

// "tick channel" of every controller 111.
std::vector<std::string> loopControllers(const std::vector<CsvRecord>& records) {
    std::vector<std::string> found;
    for (const CsvRecord& r : records) {
        if (r.type == "Control_c" && r.fields[1] == "111") {
            found.push_back(std::to_string(r.tick) + " " + r.fields[0] + " " + r.fields[2]);
        }
    }
    return found;
}

// Every note-on has its note-off, and none is left after the last: each (channel, key) ends at
// zero, and no note event comes after the track's end.
void expectNoHangingNote(const std::vector<CsvRecord>& records) {
    std::map<std::pair<std::string, std::string>, int> sounding;
    std::map<int, int> trackEnds;
    for (const CsvRecord& r : records) {
        if (r.type == "End_track") {
            trackEnds[r.track] = r.tick;
        }
    }
    for (const CsvRecord& r : records) {
        const bool on = r.type == "Note_on_c" && r.fields[2] != "0";
        const bool off = r.type == "Note_off_c" || (r.type == "Note_on_c" && r.fields[2] == "0");
        if (on || off) {
            sounding[{r.fields[0], r.fields[1]}] += on ? 1 : -1;
            EXPECT_LE(r.tick, trackEnds[r.track]);
        }
    }
    for (const auto& [note, count] : sounding) {
        EXPECT_EQ(count, 0) << "channel " << note.first << " key " << note.second;
    }
}

struct Exported {
    ExportResult result;
    std::vector<CsvRecord> records;
    std::string csv;
};

Exported exportWith(GbaRig& rig, ExportRequest request) {
    request.outputPath = (rig.folder / "song.mid").string();
    Exported out;
    out.result = exportSongFile(*rig.program, request);
    const auto csv = testing_support::runProgram("midicsv", {request.outputPath}, rig.folder);
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    out.csv = csv.out;
    out.records = csvRecords(csv.out);
    return out;
}

// Track 0 plays an intro from a subroutine (ticks 0-95, its notes held to the next), then its
// loop from tick 96: a call to
// the body (96-143), a wait (144-191) and the jump back in tick 192. Track 1 holds a tied note
// for the whole song, across its end.
testing_support::GbaRomPlan nestedCallSong() {
    const TrackBytes first = {0xB3,
                              pointerTo("intro"),
                              label("loop"),
                              0xB3,
                              pointerTo("body"),
                              0x98,
                              0xB2,
                              pointerTo("loop"),
                              label("intro"),
                              0xE8,
                              60,
                              100,
                              0x98,
                              0xE8,
                              62,
                              100,
                              0x98,
                              0xB4,
                              label("body"),
                              0xE7,
                              64,
                              100,
                              0x98,
                              0xB4};
    const TrackBytes held = {0xCF, 48, 100, label("hold"), 0xB0, 0xB2, pointerTo("hold")};
    return testing_support::oneSong({first, held});
}

struct GbaExportTest : ::testing::Test {
    GbaRig rig;
    ExportRequest request;
    void SetUp() override {
        rig.load(nestedCallSong());
        request.romPath = rig.romPath.string();
        request.songTableOffset = rig.program->request.songTableOffset;
    }
};

TEST_F(GbaExportTest, MarkersFollowTheFirstTrackThroughItsCallsAtEveryLoopLimit) {
    for (const int limit : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "loop limit " << limit);
        request.loopLimit = limit;
        const Exported out = exportWith(rig, request);
        ASSERT_TRUE(out.result.ok) << out.result.message;
        EXPECT_EQ(markers(out.records),
                  (std::vector<std::string>{"96 \"loopStart\"", "192 \"loopEnd\""}))
            << "the first loop only";
        EXPECT_EQ(rig.program->session.tick, 192 + 96 * (limit - 1) + 1);
        expectNoHangingNote(out.records);
    }
}

TEST_F(GbaExportTest, EachMarkerStyleMarksTheSameLoop) {
    struct Case {
        LoopMarkerStyle style;
        std::vector<std::string> markers;
        std::vector<std::string> controllers;
    };
    const Case cases[] = {
        {LoopMarkerStyle::LoopStart, {"96 \"loopStart\"", "192 \"loopEnd\""}, {}},
        {LoopMarkerStyle::Brackets, {"96 \"[\"", "192 \"]\""}, {}},
        // Tracks 0 and 1 play on channels 0 and 1.
        {LoopMarkerStyle::Controller111, {}, {"96 0 0", "96 1 0"}},
        {LoopMarkerStyle::None, {}, {}},
    };
    request.loopLimit = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(c.style));
        request.loopMarkers = c.style;
        const Exported out = exportWith(rig, request);
        ASSERT_TRUE(out.result.ok) << out.result.message;
        EXPECT_EQ(markers(out.records), c.markers);
        EXPECT_EQ(loopControllers(out.records), c.controllers);
    }
}

TEST_F(GbaExportTest, TheMarkersSitAfterTheNoteOffsOfTheirTick) {
    request.loopLimit = 2;
    const Exported out = exportWith(rig, request);
    // In tick 96 the intro's last note ends, then the loop begins with the body's note.
    std::vector<std::string> at96;
    for (const CsvRecord& r : out.records) {
        if (r.tick == 96 && r.track == 1) {
            at96.push_back(r.type);
        }
    }
    EXPECT_EQ(at96, (std::vector<std::string>{"Note_off_c", "Marker_t", "Note_on_c"}));
}

TEST_F(GbaExportTest, ATieHeldAcrossTheEndLetsGoAtTheLastTick) {
    request.loopLimit = 1;
    const Exported out = exportWith(rig, request);
    const auto last = std::find_if(out.records.rbegin(), out.records.rend(), [](const auto& r) {
        return r.type == "Note_off_c" && r.fields[1] == "48";
    });
    ASSERT_NE(last, out.records.rend());
    EXPECT_EQ(last->tick, 193) << "the export's last tick";
    EXPECT_EQ(last->fields[0], "1");
    expectNoHangingNote(out.records);
}

TEST_F(GbaExportTest, FormatOneHoldsTheSameEventsByChannelAndTick) {
    request.loopLimit = 2;
    request.loopMarkers = LoopMarkerStyle::Controller111;
    const Exported one = exportWith(rig, request);
    request.fileFormat = 1;
    const Exported split = exportWith(rig, request);
    ASSERT_TRUE(split.result.ok) << split.result.message;

    // Everything but the tracks' frames, in order of tick and then as written.
    auto events = [](const std::vector<CsvRecord>& records) {
        std::vector<std::string> list;
        for (const CsvRecord& r : records) {
            if (r.type == "Header" || r.type == "Start_track" || r.type == "End_track" ||
                r.type == "End_of_file" || (r.type == "Title_t" && r.track > 1)) {
                continue;
            }
            std::string text = std::to_string(r.tick) + " " + r.type;
            for (const std::string& field : r.fields) {
                text += " " + field;
            }
            list.push_back(text);
        }
        std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        });
        return list;
    };
    auto byChannel = [&](std::vector<std::string> list) {
        std::stable_sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(byChannel(events(split.records)), byChannel(events(one.records)));

    // The first track holds the name and the tempo-free song's markers; then one per channel,
    // named after its track.
    std::vector<std::string> titles;
    std::vector<int> ends;
    for (const CsvRecord& r : split.records) {
        if (r.type == "Header") {
            EXPECT_EQ(r.fields[0], "1") << "format";
            EXPECT_EQ(r.fields[1], "3") << "tracks";
        }
        if (r.type == "Title_t") {
            titles.push_back(std::to_string(r.track) + " " + r.fields[0]);
        }
        if (r.type == "End_track") {
            ends.push_back(r.tick);
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"2 \"Track 1\"", "3 \"Track 2\""}));
    EXPECT_EQ(ends, (std::vector<int>{289, 289, 289}));
}

TEST_F(GbaExportTest, ASongWithoutALoopGetsNoMarker) {
    rig.load(testing_support::oneSong({{0xE7, 60, 100, 0x98, 0xB1}}));
    request.loopLimit = 1;
    const Exported out = exportWith(rig, request);
    ASSERT_TRUE(out.result.ok);
    EXPECT_TRUE(markers(out.records).empty()) << out.csv;
    expectNoHangingNote(out.records);
}

// The Game Boy Color songs: channels and blocks at the builder's default addresses.
struct GbExportTest : ::testing::Test {
    GbaRig rig;
    ExportRequest request;
    Exported exportSong(const testing_support::GbSongPlan& song, int limit) {
        testing_support::GbRomPlan plan;
        plan.songs = {song};
        request.romPath = testing_support::writeGbRom(plan, rig.folder / "song.gbc").string();
        request.songTableOffset = 0x100;
        request.engine = "pkmngbc";
        request.loopLimit = limit;
        return exportWith(rig, request);
    }
};

// Speed 1, a full steady envelope, octave 3.
const testing_support::GbBytes speedOne = {0xD8, 0x01, 0xF0, 0xD4};

testing_support::GbBytes join(testing_support::GbBytes a, const testing_support::GbBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(GbExportTest, AFirstJumpForwardIsNoLoopAndTheSongEndsWhenEveryChannelHasLooped) {
    testing_support::GbSongPlan song;
    // Channel 0 jumps forward into code at 0x4800 (notes in ticks 0 and 4) that loops back to
    // itself in tick 8. Channel 1 loops every 16 ticks from 0x4204.
    song.channels = {{join(speedOne, {0xFC, 0x00, 0x48})},
                     {join(speedOne, {0x1F, 0xFC, 0x04, 0x42})}};
    song.blocks = {{0x4800, {0x13, 0x33, 0xFC, 0x00, 0x48}}};
    const Exported out = exportSong(song, 1);
    ASSERT_TRUE(out.result.ok) << out.result.message;
    EXPECT_EQ(markers(out.records), (std::vector<std::string>{"0 \"loopStart\"", "8 \"loopEnd\""}));
    EXPECT_EQ(rig.program->session.tick, 17) << "channel 1 loops in tick 16";
    int noteOns = 0;
    for (const CsvRecord& r : out.records) {
        noteOns += r.type == "Note_on_c" && r.fields[0] == "0" && r.tick < 8 ? 1 : 0;
    }
    EXPECT_EQ(noteOns, 2) << "the first pass of channel 0";
    expectNoHangingNote(out.records);
}

TEST_F(GbExportTest, AChannelThatEndsLeavesTheLoopCountToTheOthers) {
    testing_support::GbSongPlan song;
    // Channel 0 plays an intro of 4 ticks and returns outside any call; channel 1 loops from
    // tick 2 (after its first note) every 8 ticks, three times.
    song.channels = {{join(speedOne, {0x13, 0xFF})},
                     {join(speedOne, {0x11, 0x37, 0xFC, 0x05, 0x42})}};
    const Exported out = exportSong(song, 3);
    ASSERT_TRUE(out.result.ok) << out.result.message;
    EXPECT_EQ(rig.program->session.tick, 2 + 3 * 8 + 1);
    EXPECT_TRUE(markers(out.records).empty()) << "channel 0 never loops";
    expectNoHangingNote(out.records);
}

} // namespace
} // namespace vemmo

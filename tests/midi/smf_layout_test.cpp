// Reading back and laying out an exported file: what the writer wrote survives byte for byte,
// the tempo map gives the seconds of a tick, and a file that is no export is refused by name.
#include "fixtures/temp_paths.h"
#include "midi/smf_layout.h"
#include "midi/smf_writer.h"
#include "util/text_file.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

class SmfLayoutTest : public ::testing::Test {
protected:
    std::filesystem::path dir = testing_support::testTempDir();
    std::string path = (dir / "song.mid").string();

    std::string bytes() {
        std::string error;
        return readWholeFile(path, error).value_or("");
    }
    // Tempo value 60 (120 beats a minute), then 100 from tick 96; a note, a program change and
    // a long delta.
    void writeSong() {
        SmfWriter writer;
        ASSERT_TRUE(writer.beginFile(path, 0, 48, 1));
        writer.beginTrack("name");
        writer.writeTempo(60);
        writer.writeEvent2(0xC1, 5);
        writer.writeEvent(0x91, 60, 100);
        writer.eventTick = 96;
        writer.writeTempo(100);
        writer.writeEvent(0x81, 60, 0);
        writer.eventTick = 20000;
        writer.endTrack();
        ASSERT_TRUE(writer.closeFile());
    }
};

TEST_F(SmfLayoutTest, WhatTheWriterWroteReadsBackAndWritesOutTheSame) {
    writeSong();
    std::string error;
    const auto file = parseSmf(bytes(), error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->tracks.size(), 1u);
    EXPECT_EQ(file->tracks[0].events.size(), 6u);
    EXPECT_EQ(file->tracks[0].endTick, 20000);
    EXPECT_EQ(serializeSmf(*file), bytes());
}

TEST_F(SmfLayoutTest, SecondsFollowTheTempoEvents) {
    writeSong();
    std::string error;
    const auto file = parseSmf(bytes(), error);
    ASSERT_TRUE(file) << error;
    EXPECT_DOUBLE_EQ(smfSecondsAt(*file, 96), 1.0);
    // 200 beats a minute from tick 96 on: a quarter note is 0.3 s.
    EXPECT_DOUBLE_EQ(smfSecondsAt(*file, 96 + 48), 1.3);
}

TEST_F(SmfLayoutTest, AFileThatIsNoExportIsRefusedByNameAndKept) {
    std::string error;
    ASSERT_TRUE(writeWholeFile(path, "MThd but not really", error));
    SmfLayout layout;
    layout.format = 1;
    const auto problem = layOutSmfFile(path, layout);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(path), std::string::npos) << *problem;
    EXPECT_EQ(bytes(), "MThd but not really");
}

// The loop of a one-track file is marked straight from its bytes; what comes out must be what
// the list of events gives, for every style and wherever the loop lies.
TEST_F(SmfLayoutTest, MarkingTheLoopInTheFileGivesWhatTheEventListGives) {
    // A name, a tempo, notes whose offs share ticks with the loop's ends (one as a note-on of
    // velocity 0), a sysex, two channels, a long delta; then the same under running status and
    // with a delta longer than it needs to be, which the bytes are not copied for.
    auto fileOf = [](const std::string& noteOff, const std::string& lastDelta) {
        const std::string track = std::string("\x00\xFF\x03\x04name"
                                              "\x00\xFF\x51\x03\x07\xA1\x20"
                                              "\x00\x90\x3C\x64"
                                              "\x00\xC1\x05"
                                              "\x18\x80\x3C\x00"
                                              "\x00\x91\x40\x50"
                                              "\x18\x91\x40\x00",
                                              34) +
                                  noteOff + std::string("\x00\xF0\x02\x7E\xF7", 5) + lastDelta +
                                  std::string("\xB0\x07\x64\x00\xFF\x2F\x00", 7);
        return std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x30", 14) + "MTrk" +
               std::string("\x00\x00\x00", 3) + static_cast<char>(track.size()) + track;
    };
    const std::string originals[] = {
        fileOf(std::string("\x00\x91\x43\x00", 4), std::string("\x81\x00", 2)),
        fileOf(std::string("\x00\x43\x00", 3), std::string("\x81\x00", 2)),
        fileOf(std::string("\x00\x91\x43\x00", 4), std::string("\x80\x81\x00", 3))};
    const std::string& original = originals[0];
    const SmfLoop loops[] = {{0, 24},    {24, 48}, {48, 176}, {0, 500},
                             {300, 400}, {24, 24}, {48, 24}};
    for (const std::string& before : originals) {
        for (const LoopMarkerStyle style : {LoopMarkerStyle::LoopStart, LoopMarkerStyle::Brackets,
                                            LoopMarkerStyle::Controller111}) {
            for (const SmfLoop& loop : loops) {
                SCOPED_TRACE("file " + std::to_string(&before - originals) + ", style " +
                             std::to_string(static_cast<int>(style)) + ", loop " +
                             std::to_string(loop.startTick) + "-" + std::to_string(loop.endTick));
                std::string error;
                auto file = parseSmf(before, error);
                ASSERT_TRUE(file) << error;
                markLoop(file->tracks[0], loop, style);
                ASSERT_TRUE(writeWholeFile(path, before, error));
                SmfLayout layout;
                layout.loop = loop;
                layout.markers = style;
                EXPECT_EQ(layOutSmfFile(path, layout), std::nullopt);
                EXPECT_EQ(bytes(), serializeSmf(*file));
                EXPECT_NE(bytes(), before);
            }
        }
    }
    // Cut short inside the track: refused by name, and kept.
    const std::string cut = original.substr(0, original.size() - 5);
    std::string error;
    ASSERT_TRUE(writeWholeFile(path, cut, error));
    SmfLayout layout;
    layout.loop = SmfLoop{0, 24};
    const auto problem = layOutSmfFile(path, layout);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(path), std::string::npos) << *problem;
    EXPECT_EQ(bytes(), cut);
}

// A file the writer still holds is marked from the places it noted while writing; the bytes must
// be those of the event list wherever the loop lies: on a tick that starts with note-offs (one a
// note-on of velocity 0), between ticks with events, at tick 0, on the last event's tick, at the
// end of track and past it, ending before it starts. A file whose ticks went back has no places
// noted and goes through the event list.
TEST_F(SmfLayoutTest, AHeldFileIsMarkedAsTheEventListMarksIt) {
    auto writeHeld = [&](SmfWriter& writer, bool tickGoesBack) {
        ASSERT_TRUE(writer.beginFile(path, 0, 48, 1));
        writer.beginTrack("name");
        writer.writeTempo(60);
        writer.writeEvent(0x90, 60, 100);
        writer.writeEvent2(0xC3, 5);
        writer.eventTick = 24;
        writer.writeEvent(0x80, 60, 0);
        writer.writeEvent(0x93, 64, 80);
        writer.eventTick = 48;
        writer.writeEvent(0x93, 64, 0);
        writer.writeEvent(0xB3, 7, 100);
        writer.eventTick = tickGoesBack ? 40 : 300;
        writer.writeEvent(0x90, 67, 90);
        writer.eventTick = 500;
        writer.writeEvent(0x80, 67, 0);
        writer.eventTick = 700;
        writer.endTrack();
    };
    const SmfLoop loops[] = {{0, 24},    {24, 48},  {30, 40},   {48, 300}, {0, 500},  {500, 500},
                             {300, 700}, {48, 900}, {800, 900}, {48, 24},  {500, 24}, {0, 0}};
    for (const bool tickGoesBack : {false, true}) {
        for (const LoopMarkerStyle style : {LoopMarkerStyle::LoopStart, LoopMarkerStyle::Brackets,
                                            LoopMarkerStyle::Controller111}) {
            for (const SmfLoop& loop : loops) {
                SCOPED_TRACE(std::string(tickGoesBack ? "ticks go back" : "ticks go on") +
                             ", style " + std::to_string(static_cast<int>(style)) + ", loop " +
                             std::to_string(loop.startTick) + "-" + std::to_string(loop.endTick));
                SmfWriter writer;
                writeHeld(writer, tickGoesBack);
                const auto held = writer.heldFile();
                ASSERT_TRUE(held);
                EXPECT_EQ(held->tickStarts == nullptr, tickGoesBack);
                // Channels 0 and 3.
                EXPECT_EQ(held->channels, 0x0009);
                std::string error;
                auto file = parseSmf(held->bytes, error);
                ASSERT_TRUE(file) << error;
                markLoop(file->tracks[0], loop, style);
                SmfLayout layout;
                layout.loop = loop;
                layout.markers = style;
                std::string out = "what the last file left";
                EXPECT_EQ(layOutHeldSmfFile(*held, path, layout, out), std::nullopt);
                EXPECT_EQ(out, serializeSmf(*file));
                ASSERT_TRUE(writer.closeFileWith(out));
                EXPECT_EQ(bytes(), out);
            }
        }
    }
}

TEST_F(SmfLayoutTest, MarkerStylesHaveTheirCommandLineNames) {
    EXPECT_EQ(loopMarkerStyleNamed("loopstart"), LoopMarkerStyle::LoopStart);
    EXPECT_EQ(loopMarkerStyleNamed("brackets"), LoopMarkerStyle::Brackets);
    EXPECT_EQ(loopMarkerStyleNamed("cc111"), LoopMarkerStyle::Controller111);
    EXPECT_EQ(loopMarkerStyleNamed("none"), LoopMarkerStyle::None);
    EXPECT_FALSE(loopMarkerStyleNamed("loopStart"));
}

} // namespace
} // namespace vemmo

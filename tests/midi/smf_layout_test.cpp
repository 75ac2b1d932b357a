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

TEST_F(SmfLayoutTest, MarkerStylesHaveTheirCommandLineNames) {
    EXPECT_EQ(loopMarkerStyleNamed("loopstart"), LoopMarkerStyle::LoopStart);
    EXPECT_EQ(loopMarkerStyleNamed("brackets"), LoopMarkerStyle::Brackets);
    EXPECT_EQ(loopMarkerStyleNamed("cc111"), LoopMarkerStyle::Controller111);
    EXPECT_EQ(loopMarkerStyleNamed("none"), LoopMarkerStyle::None);
    EXPECT_FALSE(loopMarkerStyleNamed("loopStart"));
}

} // namespace
} // namespace vemmo

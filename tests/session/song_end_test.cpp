/*
 * Plays short GBA songs to their end and checks what the session leaves behind: controls, device,
 * sent messages, export file and the choice of the next song. Each test has its own rig and sets
 * up window and request before calling runWindowGbaSession. An advance shows as a changed tstart
 * with Timer1 on, and the reason the session ended decides whether it happens.
 */
#include "fixtures/gba_session_rig.h"
#include "session/session_loop.h"
#include "session/song_end.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::GbaRomPlan;
using testing_support::MidiBytes;
using testing_support::MidiList;
using testing_support::oneSong;
using testing_support::runWindowGbaSession;

TEST(SessionEnd, CleanUpStopsSilencesAndRestoresTheControls) {
    GbaRig rig;
    rig.load(oneSong({{0xD0, 0x3C, 0x81, 0xB1}}));
    WindowState& window = rig.program->window;
    window.enabled = {true, true, false, false, true, true, true, false};
    runWindowGbaSession(*rig.program);
    EXPECT_FALSE(rig.program->session.playing);
    EXPECT_FALSE(rig.program->rom.isOpen);
    EXPECT_EQ(rig.program->display.song.title, "Stopped");
    EXPECT_TRUE(window.enabled.tLoops);
    EXPECT_TRUE(window.enabled.command10);
    EXPECT_TRUE(window.enabled.command5Load);
    EXPECT_FALSE(window.enabled.command3Stop);
    EXPECT_FALSE(window.enabled.mStop);
    const MidiList sent = rig.takeMessages();
    ASSERT_GE(sent.size(), 49u);
    // Counted from the end, so what the song itself sent does not matter: the MIDI stop, then 48
    // messages from the first channel to the sixteenth, enough for three a channel.
    EXPECT_EQ(sent[sent.size() - 49], (MidiBytes{0xFC, 0, 0}));
    EXPECT_EQ(sent[sent.size() - 48], (MidiBytes{0xB0, 120, 0}));
    EXPECT_EQ(sent.back(), (MidiBytes{0xBF, 123, 0}));
    EXPECT_FALSE(rig.device->isOpen);
}

TEST(SessionEnd, AManualStopEndsWithoutAdvanceAndIsCleared) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}}));
    // The stop is already asked for when the session starts. With auto1 on, tstart could move on
    // to &H1, so its unchanged value shows that the stop held the advance back.
    rig.program->session.manualStop = true;
    rig.program->window.tstart = "&H0";
    rig.program->window.auto1 = true;
    rig.program->window.auto2 = false;
    runWindowGbaSession(*rig.program);
    EXPECT_FALSE(rig.program->session.manualStop);
    EXPECT_FALSE(rig.program->window.Timer1);
    EXPECT_EQ(rig.program->window.tstart, "&H0");
    EXPECT_TRUE(rig.host.messages.empty());
}

TEST(SessionEnd, ASongThatCannotBePlayedAdvancesWithoutAnyTick) {
    GbaRig rig;
    GbaRomPlan plan = oneSong({{0xB1}});
    // Four zero bytes as entry pointer make the song unplayable while the ROM stays readable. The
    // plan must be changed before load takes it.
    plan.songs[0].entryPointerBytes = std::vector<std::uint8_t>{0, 0, 0, 0};
    rig.load(plan);
    rig.program->window.auto1 = true;
    rig.program->window.auto2 = false;
    runWindowGbaSession(*rig.program);
    EXPECT_EQ(rig.program->session.tick, 0);
    EXPECT_EQ(rig.program->window.tstart, "&H1");
    EXPECT_TRUE(rig.program->window.Timer1);
}

TEST(SessionEnd, AnUnreadableRomDoesNotAdvance) {
    GbaRig rig;
    // No file of this name is put in the folder. Unlike an unplayable song, a missing ROM would
    // fail for the next number too, so tstart stays at &H4, yet the title shows that the clean-up
    // ran.
    rig.program->request.romPath = (rig.folder / "gone.gba").string();
    rig.program->window.auto1 = true;
    rig.program->window.auto2 = false;
    rig.program->window.tstart = "&H4";
    rig.program->request.songNumber = 4;
    const auto problem = runWindowGbaSession(*rig.program);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("gone.gba"), std::string::npos);
    EXPECT_EQ(rig.program->window.tstart, "&H4");
    EXPECT_FALSE(rig.program->window.Timer1);
    EXPECT_EQ(rig.program->display.song.title, "Stopped");
}

TEST(SessionEnd, WithoutAutoNextNothingFollows) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}}));
    rig.program->window.cAuto = false;
    rig.program->window.listSongs.entries = {"0000 a", "0001 b"};
    // Another entry follows the selected one, so the index does not stay at 0 merely because the
    // list has ended.
    rig.program->window.listSongs.index = 0;
    runWindowGbaSession(*rig.program);
    EXPECT_EQ(rig.program->window.listSongs.index, 0);
    EXPECT_FALSE(rig.program->window.Timer1);
}

TEST(SessionEnd, AClosedWindowEndsTheProgramAfterTheCleanUp) {
    GbaRig rig;
    rig.load(oneSong({{0x81, 0x81, 0xB1}}));
    rig.host.onYield = [&] {
        rig.program->session.stopRequested = true;
        rig.program->session.manualStop = true;
        // The flags are raised together inside a yield, while the song is still running.
        rig.program->session.quitRequested = true;
    };
    runWindowGbaSession(*rig.program);
    EXPECT_EQ(rig.host.quitCount, 1);
    EXPECT_EQ(rig.program->display.song.title, "Stopped");
}

TEST(ExportEnd, AFinishedExportIsReportedAndLeavesExportMode) {
    GbaRig rig;
    rig.load(oneSong({{0xB1}}));
    const std::string path = (rig.folder / "out.mid").string();
    // The session expects a writer with its file and track already open, and closes it at the end.
    ASSERT_TRUE(rig.program->smfWriter.beginFile(path, 0, 48, 1));
    rig.program->smfWriter.beginTrack("");
    rig.program->request.mode = SessionMode::Export;
    rig.program->window.auto1 = true;
    rig.program->window.auto2 = false;
    rig.program->window.tstart = "&H0";
    EXPECT_EQ(runWindowGbaSession(*rig.program), std::nullopt);
    EXPECT_FALSE(rig.program->midiOut.exporting);
    EXPECT_FALSE(rig.program->smfWriter.isOpen());
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "MIDI File Successfully Written");
    EXPECT_EQ(rig.host.messages[0].title, "Vemmo");
    EXPECT_EQ(rig.host.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(rig.program->window.tstart, "&H0") << "an export never advances";
    // 14 bytes of file header and 8 of track header, then 4 for the end-of-track event with its
    // delta time; the empty track name adds nothing.
    EXPECT_EQ(std::filesystem::file_size(path), 22u + 4u);
}

TEST(ExportEnd, AnExportWithAnUnreadableRomRemovesItsFile) {
    GbaRig rig;
    rig.program->request.romPath = (rig.folder / "gone.gba").string();
    const std::string path = (rig.folder / "out.mid").string();
    ASSERT_TRUE(rig.program->smfWriter.beginFile(path, 0, 48, 1));
    rig.program->smfWriter.beginTrack("Name");
    rig.program->request.mode = SessionMode::Export;
    // The problem is both returned and shown in one message, and the file begun above must not
    // stay behind half written.
    EXPECT_TRUE(runWindowGbaSession(*rig.program).has_value());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(rig.program->midiOut.exporting);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_NE(rig.host.messages[0].text, "MIDI File Successfully Written");
}

} // namespace
} // namespace vemmo

// A song played for the cartridge's own SoundFont: bank and voice on the track's channel, keys and
// velocities as the track plays them, whatever kind the voice is.
#include "fixtures/gba_session_rig.h"
#include "gba/voice_mapping.h"
#include "util/text_file.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::MidiList;
using testing_support::oneSong;

struct GameCase {
    const char* name;
    // Type byte of voice 5 in the song's voice table.
    std::uint8_t type;
};

class GameInstrumentVoices : public ::testing::TestWithParam<GameCase> {};

TEST_P(GameInstrumentVoices, StayOnTheTracksChannelWithTheirOwnKeys) {
    // Track 9 lives in slot 10: channel 10 (index 9) never carries a track.
    std::vector<testing_support::TrackBytes> tracks(10, {0xB1});
    tracks[9] = {0xBE, 0x50, 0xBD, 0x05, 0xBC, 0x02, 0xD4, 0x24, 0x64, 0x81, 0xB1};
    GbaRig rig;
    rig.load(oneSong(tracks, {{5, GetParam().type}}));
    rig.program->request.instruments = Instruments::Game;
    rig.program->request.instrumentBank = 3;
    // A map would send drums elsewhere and shift keys; the game's instruments read none.
    const std::filesystem::path map = rig.folder / "game.map";
    std::string error;
    ASSERT_TRUE(writeWholeFile(map.string(),
                               "inst\r\n5\r\n20\r\n12\r\n4\r\n0\r\n0\r\n0\r\nENDFILE\r\n", error));
    rig.program->request.instrumentMapPath = map.string();
    ASSERT_EQ(rig.setUp(), SongStart::Playable);

    EXPECT_EQ(
        rig.step(10),
        (MidiList{{0xBA, 7, 80}, {0xBA, 0, 3}, {0xBA, 32, 0}, {0xCA, 5, 0}, {0x9A, 0x26, 100}}));
    EXPECT_EQ(rig.program->instrumentMap.voiceTable[5].keyOffset, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GameInstrumentVoices,
                         ::testing::Values(GameCase{"Sampled", 0x00}, GameCase{"DrumKit", 0x80},
                                           GameCase{"KeySplit", 0x40}, GameCase{"Noise", 0x04},
                                           GameCase{"Square", 0x01}, GameCase{"Wave", 0x03}),
                         [](const ::testing::TestParamInfo<GameCase>& info) {
                             return info.param.name;
                         });

TEST(GameInstruments, AVoiceAboveTheTableSelectsItsLowBitsAndTheBankIsAMidiValue) {
    GbaRig rig;
    rig.program->request.instruments = Instruments::Game;
    rig.program->request.instrumentBank = 300;
    rig.track(0).voice = 130;
    rig.program->midiOut.open(-1);
    changeVoice(*rig.program, 0);
    EXPECT_EQ(rig.takeMessages(), (MidiList{{0xB0, 0, 127}, {0xB0, 32, 0}, {0xC0, 2, 0}}));
    EXPECT_EQ(rig.row(0).text(TrackCell::Voic), "130");
}

TEST(GameInstruments, TheGeneralMidiPathIsUnchanged) {
    // The same track for General MIDI: the square wave's own program, its velocity scaled by the
    // volume (set while voice 0, a sampled voice, played, so not scaled itself).
    GbaRig rig;
    rig.load(oneSong({{0xBE, 0x50, 0xBD, 0x05, 0xD4, 0x24, 0x64, 0x81}}, {{5, 0x01}}));
    ASSERT_EQ(rig.setUp(), SongStart::Playable);
    EXPECT_EQ(rig.step(),
              (MidiList{{0xB0, 7, 80}, {0xB0, 32, 6}, {0xC0, 80, 0}, {0x90, 0x24, 94}}));
}

} // namespace
} // namespace vemmo

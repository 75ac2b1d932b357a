// GB songs played with the console's sound: Play feeds the chip's samples to the audio output in
// step with the ticks, a row's box mutes the hardware channel its track plays on, Stop cuts the
// sound while a song's own end plays out, the built-in synthesizer gets no MIDI (a port does),
// and without an audio output the song falls back to the MIDI path, saying why once.
#include "fixtures/gb_rom_builder.h"
#include "game_fixture.h"
#include "gb/gb_tempo.h"
#include "ui/commands/console_playback.h"
#include "ui/commands/console_sound.h"
#include "ui/commands/sound_choice.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

using testing_support::GameFixture;
using testing_support::GbBytes;
using testing_support::GbSongPlan;

// Note type: one unit a tick, a full steady envelope; C for 16 units and D for 16, then the end.
const GbBytes twoLongNotes = {0xD8, 0x01, 0xF0, 0x1F, 0x3F, 0xFF};
const GbBytes endAtOnce = {0xFF};

struct GbGame : GameFixture {
    // A GB game of one song whose header entries carry these channel ids (a track per entry, the
    // first playing `first`, the others ending at once).
    explicit GbGame(std::vector<std::uint8_t> ids, GbBytes first = twoLongNotes)
        : GameFixture({testing_support::songWith(testing_support::shortTrack())}, {"Song"}) {
        GbSongPlan song;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            song.channels.push_back({i == 0 ? first : endAtOnce, 0, ids[i]});
        }
        testing_support::GbRomPlan plan;
        plan.songs = {song};
        testing_support::writeGbRom(plan, romPath);
        program.catalog.entries[1].engine = std::string(engineByName("gb")->keyword);
        program.window.ttable = "&H" + hexText(plan.songTableOffset);
    }

    // Edges of a tone in the left side: where the output starts a jump. The DACs switching on
    // at the song's start make a few; a square wave makes two each period.
    int edges() const {
        const std::vector<float>& s = audio->samples;
        int count = 0;
        bool inJump = false;
        for (std::size_t i = 2; i < s.size(); i += 2) {
            const bool jump = std::abs(s[i] - s[i - 2]) > 0.02f;
            count += jump && !inJump;
            inJump = jump;
        }
        return count;
    }

    double peak() const {
        double most = 0;
        for (const float s : audio->samples) {
            most = std::max(most, static_cast<double>(std::abs(s)));
        }
        return most;
    }
};

TEST(ConsolePlayback, PlayFeedsTheChipInStepWithTheTicksAndThePortKeepsItsMidi) {
    GbGame game({0});
    ASSERT_EQ(soundInUse(game.program), SoundChoice::Console);
    play(game.program);
    const auto& audio = *game.audio;
    EXPECT_EQ(audio.opened, 1);
    EXPECT_EQ(audio.drained, 1);
    EXPECT_GT(game.peak(), 0.05);
    // One tick a frame at the start tempo: the song's 32 ticks are 32 frames of sound, and the
    // end adds a short fade.
    const double seconds = static_cast<double>(audio.samples.size()) / 2 / audio.sampleRate;
    const double ticks = game.program.session.tick;
    EXPECT_GE(ticks, 32);
    EXPECT_NEAR(seconds, ticks / consoleFrameRate + 0.01, 0.005);
    // The recording device stands for a MIDI port: it still hears the notes.
    EXPECT_EQ(game.noteOns().size(), 2u);
}

TEST(ConsolePlayback, WhatPlaysIsWhatARenderOfTheSongHolds) {
    GbGame game({0, 1});
    // A sound card that takes the first samples at once and then keeps up.
    game.audio->reportedQueue = 0;
    game.audio->onWrite = [&game](std::size_t) { game.audio->reportedQueue = 1 << 20; };
    play(game.program);
    RomImage rom;
    rom.path = game.romPath;
    std::string problem;
    ASSERT_TRUE(openRom(rom, problem)) << problem;
    const auto song = readConsoleSong(rom, {0x100, 0, 1}, problem);
    ASSERT_TRUE(song) << problem;
    const std::vector<float> rendered = renderConsoleSong(*song, game.audio->sampleRate);
    // Past the silence that puts the output ahead of the sound card, sample for sample, up to
    // the end, where the render stops and the live sound fades.
    const auto lead = static_cast<std::size_t>(0.05 * game.audio->sampleRate);
    const std::vector<float>& live = game.audio->samples;
    ASSERT_GT(live.size(), 2 * lead);
    const std::size_t compared = std::min(live.size() - 2 * lead, rendered.size()) - 2000;
    ASSERT_GT(compared, 20000u);
    for (std::size_t i = 0; i < compared; ++i) {
        ASSERT_EQ(live[2 * lead + i], rendered[i]) << i;
    }
}

TEST(ConsolePlayback, ARowsBoxMutesTheHardwareChannelItsTrackPlaysOn) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> ids;
        int disabledRow;
        bool silent;
    };
    const Case cases[] = {
        {"first square, its row off", {0, 1}, 0, true},
        {"first square, another row off", {0, 1}, 1, false},
        // The first entry names the second square: its row mutes that channel, not the first.
        {"second square in the first entry, its row off", {1, 0}, 0, true},
        {"second square in the first entry, the second row off", {1, 0}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GbGame game(c.ids);
        game.program.display.rows[static_cast<std::size_t>(c.disabledRow)].enabled = false;
        play(game.program);
        ASSERT_FALSE(game.audio->samples.empty());
        if (c.silent) {
            EXPECT_LT(game.edges(), 10);
        } else {
            EXPECT_GT(game.edges(), 100);
        }
    }
}

TEST(ConsolePlayback, StopCutsTheSoundWhileTheSongsOwnEndPlaysOut) {
    GbGame game({0});
    game.host.onYield = [&game] {
        if (game.program.session.tick == 8) {
            stop(game.program);
        }
    };
    play(game.program);
    EXPECT_EQ(game.audio->drained, 0);
    EXPECT_EQ(game.audio->closedUndrained, 1);
    const double seconds =
        static_cast<double>(game.audio->samples.size()) / 2 / game.audio->sampleRate;
    EXPECT_LT(seconds, 9 / consoleFrameRate);
}

TEST(ConsolePlayback, TheSpeedKeysPlayTheFramesFasterAtTheSamePitch) {
    GbGame normal({0});
    play(normal.program);
    GbGame doubled({0});
    doubled.host.onYield = [&doubled] {
        doubled.program.session.tempo = static_cast<std::int16_t>(2 * gbSessionTempo(256));
    };
    play(doubled.program);
    ASSERT_EQ(doubled.program.session.tick, normal.program.session.tick);
    const double fade = 0.01 * normal.audio->sampleRate;
    const double normalFrames = static_cast<double>(normal.audio->samples.size()) / 2 - fade;
    const double doubledFrames = static_cast<double>(doubled.audio->samples.size()) / 2 - fade;
    EXPECT_NEAR(doubledFrames / normalFrames, 0.5, 0.01);
    // The first note's pitch, as rising zero crossings over the first 10 ms: the same in both.
    const auto crossings = [](const std::vector<float>& samples, std::size_t frames) {
        int count = 0;
        for (std::size_t i = 1; i < frames; ++i) {
            count += samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0;
        }
        return count;
    };
    const auto window = static_cast<std::size_t>(0.01 * normal.audio->sampleRate);
    EXPECT_NEAR(crossings(doubled.audio->samples, window), crossings(normal.audio->samples, window),
                1);
}

TEST(ConsolePlayback, TheOutputIsKeptAheadOfTheSoundCardWithSilenceWhenItRunsLow) {
    GbGame game({0});
    game.audio->reportedQueue = 0;
    std::vector<std::size_t> writes;
    game.audio->onWrite = [&writes](std::size_t frames) { writes.push_back(frames); };
    play(game.program);
    ASSERT_GE(writes.size(), 2u);
    const auto lead = static_cast<std::size_t>(0.05 * game.audio->sampleRate);
    EXPECT_EQ(writes[0], lead);
    for (std::size_t i = 0; i < lead * 2; ++i) {
        ASSERT_EQ(game.audio->samples[i], 0.0f) << i;
    }
}

// The built-in synthesizer, as far as the console's sound tells it from a port.
class SynthesizerStandIn final : public MidiDevice {
public:
    bool open() override {
        ++opens;
        return true;
    }
    void sendShortMessage(std::uint32_t packed) override { messages.push_back(packed); }
    void close() override {}
    std::string name() const override { return "synthesizer"; }
    bool isBuiltInSynthesizer() const override { return true; }

    int opens = 0;
    std::vector<std::uint32_t> messages;
};

TEST(ConsolePlayback, TheSynthesizerGetsNoMidiUnlessThereIsNoAudioOutput) {
    GbGame game({0});
    auto synth = std::make_unique<SynthesizerStandIn>();
    SynthesizerStandIn* standIn = synth.get();
    game.program.setMidiDevice(std::move(synth));
    play(game.program);
    EXPECT_GT(game.peak(), 0.05);
    EXPECT_EQ(standIn->opens, 0);
    EXPECT_TRUE(standIn->messages.empty());
    EXPECT_EQ(game.program.midiOut.device, standIn);

    // No audio output: the synthesizer plays the song, and why is said once, not at every song.
    game.program.openAudio = [](int, std::string& reason) -> std::unique_ptr<AudioOutput> {
        reason = "There is no sound: no audio output was found.";
        return nullptr;
    };
    play(game.program);
    play(game.program);
    EXPECT_EQ(standIn->opens, 2);
    EXPECT_FALSE(standIn->messages.empty());
    ASSERT_EQ(game.host.messages.size(), 1u);
    EXPECT_EQ(game.host.messages[0].text, "There is no sound: no audio output was found.");
    EXPECT_EQ(game.host.messages[0].icon, MessageIcon::Warning);
}

TEST(ConsolePlayback, GeneralMidiAndGbaSongsLeaveTheAudioOutputAlone) {
    GbGame gb({0});
    chooseSound(gb.program.window, SoundChoice::GeneralMidi);
    play(gb.program);
    EXPECT_EQ(gb.audio->opened, 0);
    EXPECT_EQ(gb.noteOns().size(), 2u);

    GameFixture gba({testing_support::songWith(testing_support::shortTrack())}, {"Song"});
    ASSERT_EQ(soundInUse(gba.program), SoundChoice::GeneralMidi);
    play(gba.program);
    EXPECT_EQ(gba.audio->opened, 0);
    EXPECT_EQ(gba.noteOns(), std::vector<std::string>{"0:60"});
}

} // namespace
} // namespace vemmo

// The GB engine frame by frame, against the cartridge's documented register writes: note starts
// and their pitches, the wave channel's set-up, durations with their carried fractions, vibrato,
// slides with their quirks, drums, the mixing registers and the sound initialisation.
#include "fixtures/gb_rom_builder.h"
#include "gb/gb_frame_player.h"
#include "sound/gb_apu.h"

#include <gtest/gtest.h>
#include <map>

namespace vemmo {
namespace {

using testing_support::GbBytes;
using testing_support::GbChannelPlan;
using testing_support::GbRomPlan;
using testing_support::GbSongPlan;

using Writes = std::vector<GbRegisterWrite>;

struct ChannelBytes {
    std::uint8_t slot; // 0-3: music slots 1-4
    GbBytes bytes;
};

// Plays a one-song image whose header names `channels`, for `frames` frames after the sound
// initialisation. Each frame's writes come without the closing NR50 and NR51 unless `mixing`.
struct Played {
    std::vector<Writes> frames;
    std::vector<std::uint8_t> nr50;
    std::vector<std::uint8_t> nr51;
    std::vector<GbFrameNote> notes;
};

Played play(const std::vector<ChannelBytes>& channels, int frames, bool stereo = false) {
    GbSongPlan song;
    for (const ChannelBytes& c : channels) {
        GbChannelPlan plan;
        plan.bytes = c.bytes;
        plan.id = c.slot;
        song.channels.push_back(plan);
    }
    GbRomPlan plan;
    plan.songs = {song};
    RomImage rom;
    openRomBytes(rom, testing_support::buildGbRom(plan));
    GbFramePlayer player;
    player.stereo = stereo;
    Played run;
    player.onNote = [&run](const GbFrameNote& note) { run.notes.push_back(note); };
    Writes initialisation;
    initialiseGbFramePlayer(player, initialisation);
    EXPECT_TRUE(startGbFrameSong(player, rom, 1, 0x4000));
    for (int f = 0; f < frames; ++f) {
        Writes writes;
        playGbFrame(player, writes);
        EXPECT_GE(writes.size(), 2u);
        EXPECT_EQ(writes[writes.size() - 2].address, NR50);
        EXPECT_EQ(writes.back().address, NR51);
        run.nr50.push_back(writes[writes.size() - 2].value);
        run.nr51.push_back(writes.back().value);
        writes.resize(writes.size() - 2);
        run.frames.push_back(writes);
    }
    return run;
}

// The frames (from 0) in which a write starts a note on `trigger` (NRx4 with bit 7).
std::vector<int> triggerFrames(const Played& run, std::uint8_t trigger) {
    std::vector<int> frames;
    for (std::size_t f = 0; f < run.frames.size(); ++f) {
        for (const GbRegisterWrite& w : run.frames[f]) {
            if (w.address == trigger && (w.value & 0x80) != 0) {
                frames.push_back(static_cast<int>(f));
            }
        }
    }
    return frames;
}

std::vector<int> gaps(const std::vector<int>& frames) {
    std::vector<int> out;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        out.push_back(frames[i] - frames[i - 1]);
    }
    return out;
}

TEST(GbFramePlayer, TheSoundInitialisationSetsEveryChannelToRest) {
    GbFramePlayer player;
    Writes writes;
    initialiseGbFramePlayer(player, writes);
    const Writes expected = {{NR50, 0}, {NR51, 0}, {NR52, 0x80}, {0x10, 0}, {0x11, 0},
                             {0x12, 8}, {0x13, 0}, {0x14, 0x80}, {0x15, 0}, {0x16, 0},
                             {0x17, 8}, {0x18, 0}, {0x19, 0x80}, {0x1A, 0}, {0x1B, 0},
                             {0x1C, 8}, {0x1D, 0}, {0x1E, 0x80}, {0x1F, 0}, {0x20, 0},
                             {0x21, 8}, {0x22, 0}, {0x23, 0x80}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(player.masterVolume, 0x77);
}

TEST(GbFramePlayer, LookupsGiveTheEnginesPeriodValues) {
    struct Case {
        int octaveCode;
        int pitch;
        std::uint8_t transposition;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {7, 1, 0x00, 0x02C},                       // octave 1 C
        {0, 1, 0x00, 0x7F0},                       // octave 8 C
        {4, 1, 0x00, 0x705},                       // octave 4 C: -2004 >> 3 rounds down
        {4, 10, 0x00, 0x76B}, {4, 1, 0x1B, 0x6F6}, // an octave down, 11 semitones up: octave 3 B
        {4, 1, 0x0C, 0x782},                       // octave 5 C
        {1, 8, 0x00, 0x7EB},                       // octave 7 G
        {4, 0, 0x00, 0x000},                       // the table's empty entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbFrameLookup(c.octaveCode, c.pitch, c.transposition), c.expected)
            << c.octaveCode << " " << c.pitch << " " << static_cast<int>(c.transposition);
    }
}

TEST(GbFramePlayer, ANoteStartWritesTheChannelsWholeSetWithTheTrigger) {
    // Duty 2, note type (unit 1, envelope $B7), octave 4, A for one unit.
    const Played pulse = play({{0, {0xDB, 0x02, 0xD8, 0x01, 0xB7, 0xD4, 0xA0, 0xFF}}}, 1);
    EXPECT_EQ(pulse.frames[0], (Writes{{NR11, 0xBF}, {NR12, 0xB7}, {NR13, 0x6B}, {NR14, 0x87}}));
    ASSERT_EQ(pulse.notes.size(), 1u);
    EXPECT_EQ(pulse.notes[0].frequency, 0x76B);

    // The wave channel: envelope $25 is level 2 (50 %) and wave 5; octave 3 E.
    const Played wave = play({{2, {0xD8, 0x01, 0x25, 0xD5, 0x50, 0xFF}}}, 1);
    Writes expected = {{NR31, 0x3F}, {NR30, 0x00}};
    const std::uint8_t ram[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x33, 0x22, 0x11,
                                  0xFF, 0xEE, 0xCC, 0xAA, 0x88, 0xAA, 0xCC, 0xEE};
    for (int i = 0; i < 16; ++i) {
        expected.push_back({static_cast<std::uint8_t>(waveRam + i), ram[i]});
    }
    expected.insert(expected.end(), {{NR32, 0x40}, {NR30, 0x80}, {NR33, 0x72}, {NR34, 0x86}});
    EXPECT_EQ(wave.frames[0], expected);

    // Output levels of other envelope bytes.
    for (const auto& [envelope, level] : {std::pair{0x14, 0x20}, {0x34, 0x60}, {0xA7, 0x40}}) {
        const Played run = play({{2, {0xDC, static_cast<std::uint8_t>(envelope), 0xD5, 0x50}}}, 1);
        bool found = false;
        for (const GbRegisterWrite& w : run.frames[0]) {
            if (w.address == NR32) {
                EXPECT_EQ(w.value, level) << envelope;
                found = true;
            }
        }
        EXPECT_TRUE(found) << envelope;
    }

    // A pitch offset of $1118 on octave 7 G ($7EB): the raw high byte $19 goes into NR14.
    const Played offset = play({{0, {0xE6, 0x11, 0x18, 0xD1, 0x80}}}, 1);
    EXPECT_EQ(offset.frames[0].back(), (GbRegisterWrite{NR14, 0x99}));
}

TEST(GbFramePlayer, DurationsCarryTheirFractionFromNoteToNote) {
    struct Case {
        std::uint16_t tempo;
        std::uint8_t unit;
        std::uint8_t units; // 1-16
        std::vector<int> gaps;
    };
    const Case cases[] = {
        {0x100, 1, 5, {5, 5, 5, 5}},
        {144, 12, 2, {13, 14, 13, 14, 13, 14}},
        {132, 12, 1, {6, 6, 6, 6, 6, 7, 6, 6}},
        {144, 12, 4, {27, 27, 27}},
        // (12 x 16) mod 256 = 192; (352 x 192) mod 65536 = 2048: 8 frames, not 264.
        {352, 12, 16, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        GbBytes bytes = {0xDA,
                         static_cast<std::uint8_t>(c.tempo >> 8),
                         static_cast<std::uint8_t>(c.tempo & 0xFF),
                         0xD8,
                         c.unit,
                         0xF0,
                         0xD4};
        for (std::size_t i = 0; i <= c.gaps.size(); ++i) {
            bytes.push_back(static_cast<std::uint8_t>(0x10 | (c.units - 1)));
        }
        bytes.push_back(0xFF);
        const Played run = play({{1, bytes}}, 200);
        std::vector<int> starts;
        for (const GbFrameNote& note : run.notes) {
            starts.push_back(static_cast<int>(note.frame));
        }
        EXPECT_EQ(gaps(starts), c.gaps) << c.tempo << " " << static_cast<int>(c.unit);
        // The rest that ends the channel retriggers too, but never before the last note's end.
        std::vector<int> seen = gaps(triggerFrames(run, NR24));
        ASSERT_FALSE(seen.empty());
        seen.pop_back();
        EXPECT_EQ(seen, c.gaps) << c.tempo << " " << static_cast<int>(c.unit);
    }
}

TEST(GbFramePlayer, ADutyPatternRotatesFromTheTriggerFrameOn) {
    // Duties a, b, c, d = 0, 1, 2, 3: heard a, b, c, d, a, ... from the note's first frame.
    const Played run = play({{1, {0xDE, 0x1B, 0xD8, 0x04, 0xF0, 0xD4, 0x1F}}}, 6);
    EXPECT_EQ(run.frames[0], (Writes{{NR21, 0x3F}, {NR22, 0xF0}, {NR23, 0x05}, {NR24, 0x87}}));
    const std::uint8_t duties[] = {0x7F, 0xBF, 0xFF, 0x3F, 0x7F};
    for (int f = 1; f < 6; ++f) {
        EXPECT_EQ(run.frames[static_cast<std::size_t>(f)], (Writes{{NR21, duties[f - 1]}})) << f;
    }
}

TEST(GbFramePlayer, ATempoChangeInMidNoteLeavesTheNoteInProgressAsItWas) {
    // Slot 1 sets tempo 128: its notes of 4 units of 4 last 8 frames. Slot 2 sets tempo 256 in
    // frame 1, while slot 1's first note sounds: that note still ends at frame 8, the next one
    // lasts 16 frames. Slot 2's own notes: 1 frame at tempo 128, then 4 at tempo 256.
    const Played run =
        play({{0, {0xDA, 0x00, 0x80, 0xD8, 0x04, 0xF0, 0xD4, 0x13, 0x13, 0x13, 0xFF}},
              {1, {0xD8, 0x01, 0xF0, 0xD4, 0x11, 0xDA, 0x01, 0x00, 0x13, 0x13, 0xFF}}},
             30);
    std::map<int, std::vector<int>> starts;
    for (const GbFrameNote& note : run.notes) {
        starts[note.slot].push_back(static_cast<int>(note.frame));
    }
    EXPECT_EQ(starts[0], (std::vector<int>{0, 8, 24}));
    EXPECT_EQ(starts[1], (std::vector<int>{0, 1, 5}));
}

TEST(GbFramePlayer, VibratoTogglesTheLowByteAfterItsDelayAtItsRate) {
    // Vibrato (delay 8, extent 3, rate 4), then a long A of octave 4 with duty 2.
    const Played run =
        play({{0, {0xE1, 0x08, 0x34, 0xDB, 0x02, 0xD8, 0x04, 0xF0, 0xD4, 0xAF}}}, 40);
    EXPECT_EQ(run.frames[0], (Writes{{NR11, 0xBF}, {NR12, 0xF0}, {NR13, 0x6B}, {NR14, 0x87}}));
    for (int f = 1; f < 40; ++f) {
        const std::size_t i = static_cast<std::size_t>(f);
        if (f >= 12 && (f - 12) % 5 == 0) {
            const std::uint8_t low = ((f - 12) / 5) % 2 == 0 ? 0x6D : 0x6A;
            EXPECT_EQ(run.frames[i], (Writes{{NR11, 0xBF}, {NR13, low}})) << f;
        } else {
            EXPECT_TRUE(run.frames[i].empty()) << f;
        }
    }
    // Extent 15 at rate 0 toggles every frame; the low byte saturates instead of borrowing. The
    // offset $FFFE puts octave 4 C ($705) at $703.
    const Played fast =
        play({{1, {0xE6, 0xFF, 0xFE, 0xE1, 0x00, 0xF0, 0xD8, 0x04, 0xF0, 0xD4, 0x1F}}}, 6);
    for (int f = 1; f < 6; ++f) {
        const std::uint8_t low = f % 2 == 1 ? 0x00 : 0x0B;
        EXPECT_EQ(fast.frames[static_cast<std::size_t>(f)], (Writes{{NR21, 0x3F}, {NR23, low}}))
            << f;
    }
    EXPECT_EQ(fast.frames[0][2], (GbRegisterWrite{NR23, 0x0B}));
}

// Tempo 132, unit 12, envelope $92, duty 2, then the slide and the note.
GbBytes slideSong(GbBytes tail) {
    GbBytes bytes = {0xDA, 0x00, 0x84, 0xD8, 0x0C, 0x92, 0xDB, 0x02};
    for (const std::uint8_t byte : tail) {
        bytes.push_back(byte);
    }
    return bytes;
}

TEST(GbFramePlayer, SlidesStepFromTheTriggerOnAndKeepTheEnginesArithmetic) {
    // Up from octave 3 C to octave 4 A, pitch offset 1, vibrato whose delay outlasts the note.
    const Played up = play(
        {{0, slideSong({0xE6, 0x00, 0x01, 0xE1, 0x06, 0x34, 0xD5, 0xE0, 0x00, 0x4A, 0x10, 0xFF})}},
        6);
    const std::vector<Writes> expected = {
        {{NR11, 0xBF}, {NR12, 0x92}, {NR13, 0x47}, {NR14, 0x86}},
        {{NR13, 0x82}, {NR14, 0x06}, {NR11, 0xBF}},
        {{NR13, 0xBD}, {NR14, 0x06}, {NR11, 0xBF}},
        {{NR13, 0xF8}, {NR14, 0x06}, {NR11, 0xBF}},
        {{NR13, 0x33}, {NR14, 0x07}, {NR11, 0xBF}},
        {},
    };
    EXPECT_EQ(up.frames, expected);

    // From octave 3 G the borrow error makes the distance 698, the step 117: one step and done.
    const Played borrowed = play({{0, slideSong({0xD5, 0xE0, 0x00, 0x4A, 0x80, 0xFF})}}, 6);
    EXPECT_EQ(borrowed.frames[0], (Writes{{NR11, 0xBF}, {NR12, 0x92}, {NR13, 0x26}, {NR14, 0x87}}));
    for (int f = 1; f < 6; ++f) {
        EXPECT_TRUE(borrowed.frames[static_cast<std::size_t>(f)].empty()) << f;
    }

    // Down from octave 4 A to octave 3 C: the fraction's top bits add the extra -1s.
    const Played down = play({{0, slideSong({0xD4, 0xE0, 0x00, 0x51, 0xA0, 0xFF})}}, 6);
    EXPECT_EQ(down.frames[0], (Writes{{NR11, 0xBF}, {NR12, 0x92}, {NR13, 0x30}, {NR14, 0x87}}));
    const std::uint8_t lows[] = {0xF5, 0xBA, 0x7F, 0x44};
    for (int f = 1; f <= 4; ++f) {
        EXPECT_EQ(down.frames[static_cast<std::size_t>(f)],
                  (Writes{{NR13, lows[f - 1]}, {NR14, 0x06}, {NR11, 0xBF}}))
            << f;
    }
    EXPECT_TRUE(down.frames[5].empty());
}

TEST(GbFramePlayer, ASlideToZeroWrapsAndWritesTheRawHighByte) {
    // Octave code 0 B ($7F7) for 13 frames, sliding to the table's entry 0.
    const Played run = play({{0, {0xD8, 0x0D, 0xF0, 0xD0, 0xE0, 0x00, 0x00, 0xC0}}}, 13);
    const std::uint16_t values[] = {0x75A, 0x6BD, 0x620, 0x583, 0x4E5, 0x448, 0x3AA,
                                    0x30C, 0x26F, 0x1D2, 0x135, 0x098, 0xFFFB};
    EXPECT_EQ(run.frames[0][2], (GbRegisterWrite{NR13, 0x5A}));
    EXPECT_EQ(run.frames[0][3], (GbRegisterWrite{NR14, 0x87}));
    for (int f = 1; f < 13; ++f) {
        const std::uint16_t v = values[f];
        EXPECT_EQ(run.frames[static_cast<std::size_t>(f)],
                  (Writes{{NR13, static_cast<std::uint8_t>(v & 0xFF)},
                          {NR14, static_cast<std::uint8_t>(v >> 8)},
                          {NR11, 0x3F}}))
            << f;
    }
}

TEST(GbFramePlayer, DrumsPlayTheirInstrumentsEntriesOnTheNoiseChannel) {
    // Kit 3, drum 4: two entries, two frames apart, then the end mark.
    const Played kit3 = play({{3, {0xD8, 0x08, 0xE3, 0x03, 0x4F}}}, 8);
    EXPECT_EQ(kit3.frames[0], (Writes{{NR41, 0x3F}, {NR42, 0x88}, {NR43, 0x6B}, {NR44, 0x80}}));
    EXPECT_TRUE(kit3.frames[1].empty());
    EXPECT_EQ(kit3.frames[2], (Writes{{NR41, 0x3F}, {NR42, 0x71}, {NR43, 0x00}, {NR44, 0x80}}));
    for (int f = 3; f < 8; ++f) {
        EXPECT_TRUE(kit3.frames[static_cast<std::size_t>(f)].empty()) << f;
    }
    ASSERT_EQ(kit3.notes.size(), 1u);
    EXPECT_EQ(kit3.notes[0].drum, 4);

    // Kit 0, drum 5: six entries, each after its length.
    const Played kit0 = play({{3, {0xD8, 0x08, 0xE3, 0x00, 0x5F}}}, 40);
    std::vector<std::pair<int, std::uint8_t>> seen;
    for (std::size_t f = 0; f < kit0.frames.size(); ++f) {
        for (const GbRegisterWrite& w : kit0.frames[f]) {
            if (w.address == NR43) {
                seen.emplace_back(static_cast<int>(f), w.value);
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::uint8_t>>{
                        {0, 0x37}, {9, 0x36}, {17, 0x35}, {24, 0x34}, {30, 0x33}, {35, 0x32}}));

    // A drum rest writes nothing at all.
    const Played rest = play({{3, {0xD8, 0x08, 0xE3, 0x00, 0x0F}}}, 4);
    for (const Writes& frame : rest.frames) {
        EXPECT_TRUE(frame.empty());
    }
}

TEST(GbFramePlayer, ArgumentCountsFollowTheChannelAndTheNoiseMode) {
    // On the noise channel note_type takes one byte; toggle_noise reads its kit only when it turns
    // noise mode on. Kit 3 drum 3 is N24: NR42 $81, NR43 $31.
    const Played run = play({{3, {0xD8, 0x02, 0xE3, 0x00, 0xE3, 0xE3, 0x03, 0x30}}}, 1);
    EXPECT_EQ(run.frames[0], (Writes{{NR41, 0x3F}, {NR42, 0x81}, {NR43, 0x31}, {NR44, 0x80}}));
}

TEST(GbFramePlayer, CountedLoopsRunTheirBodyCountTimesAndCallsReturnOnce) {
    // A loop of count 3 around one note, then a call to a note, then the end.
    const std::uint16_t start = 0x4100; // the builder's first channel
    const auto at = [start](int offset) {
        const auto a = static_cast<std::uint16_t>(start + offset);
        return std::pair<std::uint8_t, std::uint8_t>{static_cast<std::uint8_t>(a & 0xFF),
                                                     static_cast<std::uint8_t>(a >> 8)};
    };
    const auto [loopLow, loopHigh] = at(4);
    const auto [subLow, subHigh] = at(13);
    const GbBytes bytes = {0xD8, 0x01,   0xF0,    0xD4,     // 0-3
                           0x10,                            // 4: the loop's body
                           0xFD, 0x03,   loopLow, loopHigh, // 5
                           0xFE, subLow, subHigh, 0xFF,     // 9: call, then end
                           0x30, 0xFF};                     // 13: the subroutine
    const Played run = play({{1, bytes}}, 10);
    ASSERT_EQ(run.notes.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.notes[static_cast<std::size_t>(i)].frequency, 0x705) << i;
    }
    EXPECT_EQ(run.notes[3].frequency, 0x720);
    EXPECT_EQ(triggerFrames(run, NR24), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(GbFramePlayer, MixingRegistersAreWrittenEveryFrame) {
    // Four music slots in mono: every side of every channel, until the wave channel ends.
    const GbBytes longNote = {0xD8, 0x04, 0xF0, 0xD4, 0x1F};
    const GbBytes noise = {0xD8, 0x04, 0xE3, 0x00, 0x0F};
    const GbBytes shortWave = {0xD8, 0x01, 0x10, 0xD4, 0x13, 0xFF};
    const Played run = play({{0, longNote}, {1, longNote}, {2, shortWave}, {3, noise}}, 8);
    EXPECT_EQ(run.nr51,
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBB, 0xBB, 0xBB}));
    EXPECT_EQ(run.nr50, std::vector<std::uint8_t>(8, 0x77));

    // Stereo panning to the left: honoured with the stereo option, ignored in mono.
    const GbBytes left = {0xEF, 0xF0, 0xD8, 0x04, 0xF0, 0xD4, 0x1F};
    EXPECT_EQ(play({{1, left}}, 1, true).nr51[0], 0x20);
    EXPECT_EQ(play({{1, left}}, 1, false).nr51[0], 0x22);
    // The volume command sets NR50 from its frame on.
    const Played volume = play({{1, {0xE5, 0x33, 0xD8, 0x04, 0xF0, 0xD4, 0x1F}}}, 3);
    EXPECT_EQ(volume.nr50, (std::vector<std::uint8_t>{0x33, 0x33, 0x33}));
}

TEST(GbFramePlayer, RestsAndTheChannelsEndSilenceItOnce) {
    // A note, a rest of two frames, then the end.
    const Played run = play({{0, {0xD8, 0x01, 0xF0, 0xD4, 0x10, 0x01, 0xFF}}}, 5);
    const Writes rest = {{NR10, 0}, {NR11, 0}, {NR12, 0x08}, {NR13, 0}, {NR14, 0x80}};
    EXPECT_EQ(run.frames[1], rest);
    EXPECT_TRUE(run.frames[2].empty());
    EXPECT_EQ(run.frames[3], rest);
    EXPECT_TRUE(run.frames[4].empty());
    // The ended slot adds its bits in its last frame, then none.
    EXPECT_EQ(run.nr51, (std::vector<std::uint8_t>{0x11, 0x11, 0x11, 0x11, 0x00}));
}

TEST(GbFramePlayer, DrivenIntoTheChipANoteSoundsAtItsPitch) {
    // Octave 4 A on the second pulse channel, held: 879.68 Hz.
    GbSongPlan song;
    GbChannelPlan channel;
    channel.bytes = {0xD8, 0x0C, 0xF0, 0xDB, 0x02, 0xD4, 0xAF, 0xAF, 0xAF, 0xAF, 0xFF};
    channel.id = 1;
    song.channels = {channel};
    GbRomPlan plan;
    plan.songs = {song};
    RomImage rom;
    openRomBytes(rom, testing_support::buildGbRom(plan));
    GbFramePlayer player;
    GbApu apu(48000);
    Writes writes;
    initialiseGbFramePlayer(player, writes);
    startGbFrameSong(player, rom, 1, 0x4000);
    std::vector<float> out;
    for (int frame = 0; frame < 180; ++frame) {
        playGbFrame(player, writes);
        for (const GbRegisterWrite& w : writes) {
            writeGbApu(apu, w.address, w.value);
        }
        writes.clear();
        runGbApu(apu, gbCyclesPerFrame);
        takeGbApuSamples(apu, out);
    }
    int crossings = 0;
    const std::size_t from = 2 * 24000;
    for (std::size_t i = from + 2; i < out.size(); i += 2) {
        crossings += out[i - 2] < 0 && out[i] >= 0 ? 1 : 0;
    }
    const double seconds = static_cast<double>(out.size() - from) / 2 / 48000;
    EXPECT_NEAR(crossings / seconds, 879.68, 2.0);
}

} // namespace
} // namespace vemmo

// The GB engine's two readings of a song agree: the frame player that writes the sound
// registers starts the same notes, at the same moments and pitches, as the MIDI interpreter.
#include "fixtures/large_games.h"
#include "gb/gb_frame_player.h"
#include "gb_engine_fixture.h"

#include <cmath>
#include <fstream>
#include <map>

namespace vemmo {
namespace {

struct Start {
    double frame = 0; // when, in the console's frames
    int key = 0;      // the file's key, or the engine's pitch class (0-11); -1 for a drum
    int sounding = 0; // the key the chip sounds (the engine's reading only)
};

// The key a period value sounds at on its channel (the wave channel an octave lower).
int keyOf(std::uint16_t frequency, int slot) {
    const double hertz = (slot == 2 ? 65536.0 : 131072.0) / (2048 - (frequency & 0x7FF));
    return static_cast<int>(std::lround(69 + 12 * std::log2(hertz / 440)));
}

class GbReadingsTest : public testing_support::GbEngineTest {
protected:
    // The MIDI interpreter's note starts by channel, over `ticks` ticks (or to the song's end),
    // timed by the tempo value in force at each tick: a tick lasts tempoValue / 256 frames.
    std::map<int, std::vector<Start>> midiStarts(int ticks) {
        std::map<int, std::vector<Start>> starts;
        std::int64_t elapsed = 0; // in 1/256 frames
        for (int i = 0; i < ticks && !program.session.stopRequested; ++i) {
            const double frame = static_cast<double>(elapsed) / 256;
            for (const std::string& text : runTicks(1)) {
                const int status = std::stoi(text.substr(0, 2), nullptr, 16);
                if ((status & 0xF0) != 0x90 || text.size() < 8 ||
                    std::stoi(text.substr(6, 2), nullptr, 16) == 0) {
                    continue;
                }
                const int channel = status & 0x0F;
                const int key = std::stoi(text.substr(3, 2), nullptr, 16);
                starts[channel].push_back({frame, channel == 9 ? -1 : key});
            }
            elapsed += gb().song.tempoValue;
        }
        return starts;
    }

    // Plays `song` of the table at `songTable` in both readings and compares their note starts.
    void compareReadings(const std::string& rom, std::int32_t songTable, int song) {
        program.rom.path = rom;
        program.request.romPath = rom;
        program.request.songTableOffset = songTable;
        program.request.songNumber = song;
        program.session.stopRequested = false;
        ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable) << song;
        const std::map<int, std::vector<Start>> midi = midiStarts(3000);

        RomImage image;
        image.path = rom;
        std::string error;
        ASSERT_TRUE(openRom(image, error)) << error;
        const std::int32_t entry = songTable + 3 * song;
        const std::int32_t bank = readByte(image, entry);
        const std::int32_t header =
            bank * 0x4000 + (readByte(image, entry + 1) | readByte(image, entry + 2) << 8) - 0x4000;
        GbFramePlayer player;
        std::map<int, std::vector<Start>> frames;
        player.onNote = [&frames](const GbFrameNote& note) {
            frames[note.slot].push_back({static_cast<double>(note.frame),
                                         note.drum != 0 ? -1 : (note.pitchIndex - 1) % 12,
                                         note.drum != 0 ? -1 : keyOf(note.frequency, note.slot)});
        };
        GbFrameWrites writes;
        initialiseGbFramePlayer(player, writes);
        ASSERT_TRUE(startGbFrameSong(player, image, bank, header));
        double lastMidi = 0;
        for (const auto& [channel, starts] : midi) {
            lastMidi = std::max(lastMidi, starts.back().frame);
        }
        while (player.frame <= static_cast<std::uint64_t>(lastMidi) + 1 &&
               gbFrameMusicPlaying(player)) {
            writes.clear();
            playGbFrame(player, writes);
        }
        // The file numbers a song's channels by their header entries; the engine by the slot
        // each entry names (a song of channels 2-4 has no slot 0).
        std::map<int, int> slotOfChannel;
        const int entries = (readByte(image, header) >> 6) + 1;
        for (int e = 0; e < entries; ++e) {
            slotOfChannel[e] = readByte(image, header + 3 * e) & 7;
        }
        slotOfChannel[9] = 3;
        for (const auto& [channel, starts] : midi) {
            const int slot = slotOfChannel.at(channel);
            const std::vector<Start>& seen = frames[slot];
            ASSERT_GE(seen.size(), starts.size()) << "song " << song << " slot " << slot;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                // The engine's durations are whole frames with the fraction carried: never more
                // than a frame from the exact time (tempo commands drop the fraction).
                EXPECT_NEAR(seen[i].frame, starts[i].frame, 1.0)
                    << "song " << song << " slot " << slot << " note " << i;
                // The noise channel's notes are drums in the file whether or not the song turned
                // the engine's noise mode on (without it the cartridge plays them as tones of the
                // noise generator): their times must agree, their sounds are the file's.
                if (slot == 3) {
                    continue;
                }
                ASSERT_GE(seen[i].key, 0) << "song " << song << " slot " << slot << " note " << i;
                // The same note; the file places it whole octaves from where the chip sounds it
                // (its octave numbering, and keys past 127 an octave down).
                EXPECT_EQ(starts[i].key % 12, seen[i].key)
                    << "song " << song << " slot " << slot << " note " << i << ": key "
                    << starts[i].key << ", the chip's " << seen[i].sounding;
            }
        }
    }
};

TEST_F(GbReadingsTest, TheDemoSongsStartEveryNoteAtTheSameFrameAndPitchInBothReadings) {
    for (int song = 0; song < 5; ++song) {
        compareReadings(std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gbc", 0x1000, song);
    }
}

TEST_F(GbReadingsTest, EverySongOfTheLargeGameStartsTheSameNotesInBothReadings) {
    const auto game = testing_support::buildLargeGbGame();
    const std::filesystem::path path = folder / "large.gbc";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(game.bytes.data()),
               static_cast<std::streamsize>(game.bytes.size()));
    for (int song = 1; song < testing_support::largeGbSongCount; ++song) {
        compareReadings(path.string(), testing_support::largeGbSongTableOffset, song);
    }
}

TEST_F(GbReadingsTest, TempoChangesNoteWrapsAndFlowCommandsAgreeInBothReadings) {
    using testing_support::GbBlockPlan;
    using testing_support::GbSongPlan;
    testing_support::GbRomPlan plan;
    // Song 0: the first channel changes the tempo twice while the others are in the middle of
    // their notes, which keep the frames they started with.
    GbSongPlan tempo;
    tempo.channels = {{{0xDA, 0x01, 0x00, 0xD8, 0x0C, 0xB0, 0xD4, 0x13, 0x13, 0x13, 0xDA, 0x00,
                        0x80, 0x13, 0x13, 0x13, 0x13, 0xDA, 0x00, 0xC0, 0x33, 0x33, 0x33, 0xFF}},
                      {{0xD8, 0x0C, 0xB0, 0xD5, 0x1F, 0x5B, 0x37, 0x1F, 0x1F, 0xFF}},
                      {{0xD8, 0x08, 0x10, 0xD5, 0x1A, 0x3A, 0x5A, 0x1A, 0x3A, 0x5A, 0x1A, 0xFF}},
                      {{0xE3, 0x00, 0xD8, 0x0C, 0x15, 0x25, 0x15, 0x25, 0x15, 0x25, 0xFF}}};
    // Song 1: notes of 192 units at T 352 and of 256 units wrap round to a few frames.
    GbSongPlan wraps;
    wraps.channels = {{{0xDA, 0x01, 0x60, 0xD8, 0x0C, 0xB0, 0xD4, 0x1F, 0x33, 0xD8, 0x10, 0xB0,
                        0x1F, 0x13, 0x53, 0xFF}}};
    // Song 2: an endless loop command ends the counted loop around it; a conditional jump taken
    // and one not; the effects' noise toggle off and on again on the noise channel.
    GbSongPlan flow;
    flow.channels = {
        {{0xD8, 0x0C, 0xB0, 0xD4, 0x13, 0xFD, 0x02, 0x0A, 0x41, 0xFF, 0x33, 0xFD, 0x00, 0x04,
          0x41, 0x53, 0xFA, 0x02, 0xFB, 0x01, 0x40, 0x41, 0xFB, 0x02, 0x30, 0x41, 0x73, 0xFF}},
        {{0xFF}},
        {{0xFF}},
        {{0xE3, 0x03, 0xD8, 0x0C, 0x13, 0xF0, 0x23, 0xF0, 0x05, 0x33, 0xFF}}};
    flow.blocks = {GbBlockPlan{0x4130, {0x93, 0xFF}}, GbBlockPlan{0x4140, {0xB3, 0xFF}}};
    flow.headerAddress = 0x4000;
    wraps.bank = 2;
    tempo.bank = 3;
    plan.songs = {tempo, wraps, flow};
    plan.songs[2].bank = 4;
    useRom(plan);
    for (int song = 0; song < 3; ++song) {
        compareReadings(program.rom.path, plan.songTableOffset, song);
    }
}

} // namespace
} // namespace vemmo

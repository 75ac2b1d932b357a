// The two readings of a GBA song, the MIDI interpreter's and the console sound's, start the same
// notes at the same ticks on the same tracks: the demo cartridge's songs and the large game's.
#include "fixtures/engine_sessions.h"
#include "fixtures/fake_host.h"
#include "fixtures/large_games.h"
#include "fixtures/temp_paths.h"
#include "gba/gba_sound_player.h"
#include "make_demo/cartridge.h"
#include "midi/midi_device.h"
#include "ui/model/program.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace vemmo {
namespace {

using namespace testing_support;

// Note starts by track: (tick, key) in the order they came.
using NoteStarts = std::map<int, std::vector<std::pair<int, int>>>;

// Records each note-on with the session's tick when it is sent.
class NoteTickDevice final : public MidiDevice {
public:
    explicit NoteTickDevice(const Program& program) : program(program) {}
    bool open() override { return true; }
    void sendShortMessage(std::uint32_t packed) override {
        if ((packed & 0xF0) != 0x90 || (packed >> 16 & 0x7F) == 0) {
            return;
        }
        const int slot = static_cast<int>(packed & 0x0F);
        const int track = slot <= 8 ? slot : slot - 1;
        notes[track].emplace_back(program.session.tick, static_cast<int>(packed >> 8 & 0x7F));
    }
    void close() override {}
    std::string name() const override { return "note ticks"; }

    const Program& program;
    NoteStarts notes;
};

// The MIDI reading, played with the game's instruments (no instrument map, each track on its own
// channel with its own keys) to the end of the first loop.
NoteStarts midiNoteStarts(const std::vector<std::uint8_t>& bytes, std::int32_t songTable, int song,
                          const std::filesystem::path& folder, int& lastTick) {
    const std::filesystem::path romPath = folder / "game.gba";
    std::ofstream(romPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    FakeHost host;
    auto program = std::make_unique<Program>();
    auto device = std::make_unique<NoteTickDevice>(*program);
    NoteTickDevice* recorder = device.get();
    program->setMidiDevice(std::move(device));
    program->host = &host;
    program->programFolder = folder.string() + "/";
    program->rom.path = romPath.string();
    program->request.romPath = romPath.string();
    program->request.songTableOffset = songTable;
    program->request.songNumber = song;
    program->request.loopLimit = 1;
    program->request.instruments = Instruments::Game;
    program->request.statusFolder = program->programFolder;
    runGbaSession(*program);
    lastTick = program->session.tick;
    return recorder->notes;
}

// The console sound's reading to the same end, its ticks in the MIDI reading's units (two to
// the engine's tick), with the key shift applied as the MIDI reading applies it to the key.
NoteStarts soundNoteStarts(const std::vector<std::uint8_t>& bytes, std::int32_t songTable,
                           int song) {
    RomImage rom;
    openRomBytes(rom, bytes);
    auto player = std::make_unique<GbaSoundPlayer>();
    std::vector<GbaSoundNoteStart> starts;
    player->noteStarts = &starts;
    std::string error;
    NoteStarts notes;
    if (!startGbaSoundSong(*player, rom, songTable, song, {}, 1, error)) {
        return notes;
    }
    for (int tick = 0; tick < 200000 && !player->paused; ++tick) {
        runGbaSoundTick(*player);
        player->mixer.channels = {}; // the sequencer alone: no channel ever stays busy
    }
    for (const GbaSoundNoteStart& start : starts) {
        notes[start.track].emplace_back(2 * static_cast<int>(start.tick), start.key);
    }
    return notes;
}

void expectSameNoteStarts(const std::vector<std::uint8_t>& bytes, std::int32_t songTable, int song,
                          const std::filesystem::path& folder) {
    int lastTick = 0;
    const NoteStarts midi = midiNoteStarts(bytes, songTable, song, folder, lastTick);
    NoteStarts sound = soundNoteStarts(bytes, songTable, song);
    // The MIDI reading ends the whole song after the tick of the first track's end (or of the
    // first track's loop); the console's engine plays the other tracks on.
    for (auto& [track, notes] : sound) {
        std::erase_if(notes,
                      [&](const std::pair<int, int>& note) { return note.first >= lastTick; });
    }
    std::erase_if(sound, [](const auto& track) { return track.second.empty(); });
    ASSERT_EQ(midi.size(), sound.size()) << "song " << song;
    for (const auto& [track, notes] : midi) {
        ASSERT_TRUE(sound.count(track)) << "song " << song << " track " << track;
        EXPECT_EQ(notes, sound.at(track)) << "song " << song << " track " << track;
    }
}

TEST(GbaSoundReading, DemoSongsStartTheSameNotesAsTheMidiReading) {
    const demo::BuiltImage image =
        demo::buildCartridge(std::string(VEMMO_SOURCE_DIR) + "/tools/demo/gba/cartridge.txt");
    ASSERT_FALSE(image.songs.empty());
    const std::filesystem::path folder = testTempDir();
    int withNotes = 0;
    for (std::size_t song = 0; song < image.songs.size(); ++song) {
        // The music box's wait mode (0xCD 13) is a command of the MIDI reading alone: the
        // console's engine reads 0xCD 0x0D as its sample start offset, four bytes long, and the
        // two readings part there.
        if (image.songs[song].title == "Music Box Lullaby") {
            continue;
        }
        expectSameNoteStarts(image.bytes, static_cast<std::int32_t>(image.songTable),
                             static_cast<int>(song), folder);
        withNotes += soundNoteStarts(image.bytes, static_cast<std::int32_t>(image.songTable),
                                     static_cast<int>(song))
                             .empty()
                         ? 0
                         : 1;
    }
    EXPECT_EQ(withNotes, static_cast<int>(image.songs.size()) - 1);
}

TEST(GbaSoundReading, LargeGameSongsStartTheSameNotesAsTheMidiReading) {
    const LargeGbaGame game = buildLargeGbaGame();
    const std::filesystem::path folder = testTempDir();
    // Sound effects, the first and last music songs and a spread between them.
    for (int song : {1, 2, 150, 298, largeGbaMusicFirst, largeGbaMusicFirst + 1, 400, 433,
                     largeGbaMusicLast}) {
        expectSameNoteStarts(game.rom.bytes, largeGbaSongTableOffset, song, folder);
    }
}

// Every music song of the large game renders to its loop's end and its tails: it ends by itself,
// sounds, stays finite and within the console's range, and its legacy voices write the chip.
TEST(GbaSoundReading, LargeGameMusicRendersWhole) {
    const LargeGbaGame game = buildLargeGbaGame();
    RomImage rom;
    openRomBytes(rom, game.rom.bytes);
    int withLegacyWrites = 0;
    for (int song = largeGbaMusicFirst; song <= largeGbaMusicLast; song += 9) {
        const GbaSoundRender render = renderGbaSong(rom, largeGbaSongTableOffset, song, 1, {}, 120);
        ASSERT_TRUE(render.error.empty()) << render.error;
        EXPECT_TRUE(render.ended) << song;
        // One pass of 768 engine ticks at the song's tempo, then the tails.
        EXPECT_GT(render.frames, 300) << song;
        double energy = 0;
        float peak = 0;
        for (float value : render.samples) {
            ASSERT_TRUE(std::isfinite(value)) << song;
            energy += static_cast<double>(value) * value;
            peak = std::max(peak, std::abs(value));
        }
        EXPECT_GT(energy / static_cast<double>(render.samples.size()), 1e-4) << song;
        EXPECT_LT(peak, 4.0f) << song;
        auto player = std::make_unique<GbaSoundPlayer>();
        std::vector<std::pair<int, std::uint8_t>> writes;
        player->registerWrites = &writes;
        std::string error;
        ASSERT_TRUE(startGbaSoundSong(*player, rom, largeGbaSongTableOffset, song, {}, 1, error));
        std::vector<float> out;
        const std::size_t initial = writes.size();
        for (int frame = 0; frame < 600 && playGbaSoundFrame(*player, out); ++frame) {
        }
        withLegacyWrites += writes.size() > initial ? 1 : 0;
    }
    EXPECT_GT(withLegacyWrites, 0);
}

// The truncated copy: songs whose data runs past the end render what is there, or say why not.
TEST(GbaSoundReading, TruncatedLargeGameRendersOrNamesTheSong) {
    const LargeGbaGame game = buildLargeGbaGame();
    RomImage rom;
    openRomBytes(rom, game.truncatedBytes());
    rom.path = "truncated.gba";
    for (int song : {game.truncatedVoiceTableSong, game.truncatedTrackSong,
                     game.truncatedFirstHeaderPastEnd, largeGbaEntryCount - 1}) {
        const GbaSoundRender render = renderGbaSong(rom, largeGbaSongTableOffset, song, 1, {}, 60);
        if (!render.error.empty()) {
            EXPECT_NE(render.error.find("truncated.gba"), std::string::npos);
            continue;
        }
        for (float value : render.samples) {
            ASSERT_TRUE(std::isfinite(value)) << song;
        }
    }
    const GbaSoundRender past =
        renderGbaSong(rom, largeGbaSongTableOffset, game.truncatedFirstHeaderPastEnd, 1, {}, 60);
    EXPECT_FALSE(past.error.empty());
}

} // namespace
} // namespace vemmo

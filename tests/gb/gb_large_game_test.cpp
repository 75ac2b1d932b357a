// The GB engine on the large generated game: the songs that lose notes on real games (notes
// before any octave command, drums on a three-channel song's third entry, a drum speed that
// changes) play every note at its tick, and the track display names the keys the file gets.
#include "fixtures/large_games.h"
#include "gb/gb_drum_kits.h"
#include "gb_engine_fixture.h"
#include "session/display_texts.h"

#include <fstream>
#include <map>

namespace vemmo {
namespace {

using testing_support::LargeGbDrumHit;
using testing_support::LargeGbGame;

// One note-on as sent, with the MIDI channel counted from 0. The defaulted comparison covers all
// three fields, so comparing two lists checks timing, channel, key and order at once.
struct NoteOn {
    int tick = 0;
    int channel = 0;
    int key = 0;
    bool operator==(const NoteOn&) const = default;
};

// GoogleTest prints the notes of a failed comparison through this operator, which it finds because
// it stands in the same namespace as NoteOn.
std::ostream& operator<<(std::ostream& out, const NoteOn& note) {
    return out << note.tick << ": channel " << note.channel << " key " << note.key;
}

// Built at the first call and then shared by the tests of the process, so it is handed out as
// const.
const LargeGbGame& largeGame() {
    static const LargeGbGame game = testing_support::buildLargeGbGame();
    return game;
}

class GbLargeGameTest : public testing_support::GbEngineTest {
protected:
    // Writes the whole image and points both the ROM path and the request at it, replacing the
    // song table offset that SetUp chose. It may be called again within one test to switch songs.
    // It returns void because ASSERT_EQ needs that.
    void startLargeSong(int song) {
        const std::filesystem::path path = folder / "large.gbc";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(largeGame().bytes.data()),
                  static_cast<std::streamsize>(largeGame().bytes.size()));
        // Closing flushes the stream; the set-up below opens the file by its path and must find
        // all the bytes.
        out.close();
        program.rom.path = path.string();
        program.request.romPath = program.rom.path;
        program.request.songTableOffset = testing_support::largeGbSongTableOffset;
        program.request.songNumber = song;
        ASSERT_EQ(setUpGbSong(program, gb()), SongStart::Playable);
        device->messages.clear();
    }

    // The note-ons of `ticks` ticks (fewer when the song ends). After every tick, `check` sees
    // the tick's note-ons by MIDI channel.
    template <typename Check> std::vector<NoteOn> playNoteOns(int ticks, Check check) {
        std::vector<NoteOn> notes;
        for (int i = 0; i < ticks && !program.session.stopRequested; ++i) {
            // Taken before runTicks, which advances the session's tick.
            const int tick = program.session.tick;
            std::map<int, std::vector<int>> keysByChannel;
            for (const std::string& text : runTicks(1)) {
                const int status = std::stoi(text.substr(0, 2), nullptr, 16);
                // A three-byte message such as "90 48 44" has 8 characters with the velocity at
                // index 6. Shorter texts have no such field, and reading it would throw, so they
                // count as 0.
                const int velocity =
                    text.size() >= 8 ? std::stoi(text.substr(6, 2), nullptr, 16) : 0;
                // In MIDI a note-on with velocity 0 is a note-off, so it is left out.
                if ((status & 0xF0) == 0x90 && velocity > 0) {
                    const int key = std::stoi(text.substr(3, 2), nullptr, 16);
                    notes.push_back({tick, status & 0x0F, key});
                    keysByChannel[status & 0x0F].push_back(key);
                }
            }
            // Called for silent ticks too, with an empty map, and before the next tick can change
            // the display.
            check(keysByChannel);
        }
        return notes;
    }
    std::vector<NoteOn> playNoteOns(int ticks) {
        return playNoteOns(ticks, [](const std::map<int, std::vector<int>>&) {});
    }

    static std::vector<NoteOn> onChannel(const std::vector<NoteOn>& notes, int channel) {
        std::vector<NoteOn> kept;
        for (const NoteOn& note : notes) {
            if (note.channel == channel) {
                kept.push_back(note);
            }
        }
        return kept;
    }

    // The drum channel's note-ons `hits` give, pass after pass.
    static std::vector<NoteOn> expectedDrums(const std::vector<LargeGbDrumHit>& hits, int kit,
                                             int passes) {
        int passTicks = 0;
        for (const LargeGbDrumHit& hit : hits) {
            // The last hit decides the length of a pass, so the hits must be in tick order, with
            // the last one lasting four units of its speed: tick 1488 at speed 12 gives 1536.
            passTicks = hit.tick + 4 * hit.speed;
        }
        std::vector<NoteOn> notes;
        for (int pass = 0; pass < passes; ++pass) {
            for (const LargeGbDrumHit& hit : hits) {
                const int key = gbDefaultDrumKey(kit, hit.drum);
                // Keys from 128 up are outside MIDI's range and give no note, but such a hit still
                // counts towards the length of the pass.
                if (key < 128) {
                    notes.push_back({pass * passTicks + hit.tick, drumChannel, key});
                }
            }
        }
        return notes;
    }
};

TEST_F(GbLargeGameTest, NotesBeforeTheFirstOctaveCommandAllSound) {
    const LargeGbGame& game = largeGame();
    startLargeSong(testing_support::largeGbNoOctaveSong);
    std::vector<NoteOn> expected;
    for (const testing_support::LargeGbToneNote& note : game.noOctaveNotes) {
        // Before any octave command the channel is in the engine's highest octave, C at 120.
        const int octave = note.octaveCommand < 0 ? 7 : 7 - (note.octaveCommand - 0xD0);
        // Command 0xD4 gives octave 3, so pitch 1 becomes 36 + 36 + 0 = 72.
        int key = 36 + 12 * octave + note.pitch - 1;
        // Keys above 127 drop by whole octaves: with no octave command, pitch 8 stays at 127 while
        // pitch 9 goes from 128 to 116.
        while (key > 127) {
            key -= 12;
        }
        expected.push_back({note.tick, 0, key});
    }
    // Without notes ahead of the first octave command the comparison would not exercise the case
    // this test is for.
    ASSERT_GE(game.noOctaveLeadNotes, 5);
    // 4000 is only an upper limit; playing stops when the session asks for it, which the next
    // check relies on.
    EXPECT_EQ(onChannel(playNoteOns(4000), 0), expected);
    EXPECT_TRUE(program.session.stopRequested) << "every channel of the song ends";
}

TEST_F(GbLargeGameTest, ThreeChannelSongOnHardwareTwoToFourPlaysItsThirdEntrysDrums) {
    const LargeGbGame& game = largeGame();
    startLargeSong(testing_support::largeGbHardware234Song);
    EXPECT_EQ(gb().channels[2].kind, GbChannelKind::Noise);
    // 3072 ticks, which have to hold exactly the two passes of drums expected below.
    const std::vector<NoteOn> notes = playNoteOns(2 * 32 * 48);
    EXPECT_EQ(onChannel(notes, drumChannel), expectedDrums(game.hardware234Drums, 3, 2));
    EXPECT_FALSE(onChannel(notes, 0).empty()) << "the second square channel, in slot 0";
    EXPECT_FALSE(onChannel(notes, 1).empty()) << "the wave channel, in slot 1";
    EXPECT_TRUE(onChannel(notes, 2).empty()) << "the drums go to the drum channel";
}

TEST_F(GbLargeGameTest, DrumsFollowEachChangeOfTheDrumSpeed) {
    const LargeGbGame& game = largeGame();
    startLargeSong(testing_support::largeGbDrumSpeedSong);
    std::vector<int> speeds;
    for (const LargeGbDrumHit& hit : game.drumSpeedHits) {
        // Runs of equal speeds collapse to one entry, so 12, 12, 8, 12 becomes 12, 8, 12.
        if (speeds.empty() || speeds.back() != hit.speed) {
            speeds.push_back(hit.speed);
        }
    }
    ASSERT_EQ(speeds, (std::vector<int>{12, 8, 12}));
    const std::vector<NoteOn> expected = expectedDrums(game.drumSpeedHits, 0, 2);
    // The first note of the second pass gives the pass length. This relies on the first hit being
    // at tick 0 and on no hit having been dropped for its key, which would shift the index.
    const int passTicks = expected[game.drumSpeedHits.size()].tick;
    EXPECT_EQ(onChannel(playNoteOns(2 * passTicks), drumChannel), expected);
}

TEST_F(GbLargeGameTest, TrackDisplayNamesTheKeysTheNotesSend) {
    for (const int song :
         {testing_support::largeGbNoOctaveSong, testing_support::largeGbHardware234Song, 5}) {
        startLargeSong(song);
        int checked = 0;
        playNoteOns(1500, [&](const std::map<int, std::vector<int>>& keysByChannel) {
            for (const auto& [channel, keys] : keysByChannel) {
                // Tone channels use their slot number as MIDI channel; drums share one channel, so
                // their slot has to be searched for.
                int slot = channel;
                if (channel == drumChannel) {
                    // Counting down without a break leaves the lowest noise slot as the result.
                    for (int s = gb().song.channelCount - 1; s >= 0; --s) {
                        if (gb().channels[static_cast<std::size_t>(s)].kind ==
                            GbChannelKind::Noise) {
                            slot = s;
                        }
                    }
                }
                std::string names;
                for (const int key : keys) {
                    // Several keys of one tick build up a single text, and the last argument turns
                    // true from the second key on.
                    appendNoteName(names, key, false, !names.empty());
                }
                EXPECT_EQ(row(slot).text(TrackCell::Note), names)
                    << "song " << song << " tick " << program.session.tick - 1;
                EXPECT_FALSE(row(slot).text(TrackCell::Vol).empty()) << "song " << song;
                ++checked;
            }
        });
        // The comparisons run only for channels with note-ons, so a silent song would otherwise
        // pass unchecked.
        EXPECT_GT(checked, 20) << "song " << song;
    }
}

} // namespace
} // namespace vemmo

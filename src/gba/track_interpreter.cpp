// The command loop of a GBA track. Every byte is read from the ROM at the track's position;
// there is no cache, and a read outside the file yields 0.
#include "gba/track_interpreter.h"

#include "gba/song_setup.h"
#include "gba/track_controls.h"
#include "gba/track_controls_inline.h"
#include "gba/voice_mapping.h"
#include "session/chord.h"
#include "session/display_cells.h"
#include "session/idle_ticks.h"
#include "session/played_tracks.h"
#include "session/player.h"
#include "util/number_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vemmo {

namespace {

// Copies a text entry of a table, "/" first, in at the end of text `which` of the chord list
// being read; the entry is copied whole, its length counted.
template <std::size_t Size, std::size_t EntrySize>
void putChordPiece(std::array<char, Size>& text, std::uint16_t& end,
                   const std::array<char, EntrySize>& entry, std::size_t length) {
    std::memcpy(text.data() + end, entry.data(), EntrySize);
    end = static_cast<std::uint16_t>(end + length);
}

void putChordNumber(std::array<char, 1 + 128 * 4 + 8>& text, std::uint16_t& end, int value) {
    const auto i = static_cast<std::size_t>(value);
    putChordPiece(text, end, smallNumberTexts.texts[i], smallNumberTexts.lengths[i]);
}

void showChordText(TrackDisplayRow& row, TrackCell cell, const char* text, std::uint16_t end) {
    // The text starts after the first note's "/".
    row.setTextSource(cell, text + 1, end > 0 ? end - 1u : 0u);
}

void closeChordTexts(TrackState& track, const ChordTexts& texts, TrackDisplayRow& row) {
    showChordText(row, TrackCell::Note, texts.note.data(), track.chordTextEnds[0]);
    showChordText(row, TrackCell::Velocity, texts.velocity.data(), track.chordTextEnds[1]);
    showChordText(row, TrackCell::Extra, texts.extra.data(), track.chordTextEnds[2]);
    track.chordTextsOpen = false;
}

} // namespace

// The commands below are written once and made twice, with the display shown and without
// (`Shown`): the stepping loop picks one per tick, and the headless one, which an export runs,
// has no display code in it and every command inlined into its loop.
namespace {

// mappedKey of `rawKey` as the chord list holds it, `held` being the raw key held: a key map's
// keys are bytes, which need no limiting.
[[gnu::always_inline]] inline std::int16_t heldMappedKey(int program, int rawKey, std::int16_t held,
                                                         const InstrumentMap& map) {
    if (program < drumKitProgram || rawKey < 0 || rawKey > 127) {
        return held;
    }
    return heldKey(mappedKey(program, rawKey, map));
}

template <bool Shown, typename Read>
[[gnu::always_inline]] inline void readKeyByte(Player& player, TrackState& track, int slot, int key,
                                               Read read) {

    if (track.newTick) {
        // Without a display the chord cells stay empty: there is nothing to clear.
        beginChordListKeepingTexts(player.midiOut, track);
        if constexpr (Shown) {
            // The cells show the other set until this list is closed.
            if (!track.chordTextsOpen) {
                track.chordTextSet ^= 1;
                track.chordTextsOpen = true;
            }
            track.chordTextEnds = {};
        }
    }
    // Notes beyond the chord's capacity are read past but not kept.
    const bool kept = track.chordSize < chordCapacity;
    const auto i = static_cast<std::size_t>(track.chordSize);
    if (kept) {
        const VoiceEntry& voice = voiceEntryOf(player.instrumentMap, track.voice);
        const int rawKey = track.keyShift + key + voice.keyOffset;
        const std::int16_t held = heldKey(rawKey);
        track.chordRawKeys[i] = held;
        // The game's drum kits and key splits choose their sounds by key in the SoundFont.
        track.chordKeys[i] = playsGameInstruments(player)
                                 ? held
                                 : heldMappedKey(voice.program, rawKey, held, player.instrumentMap);
        track.chordVelocities[i] = track.lastVelocity;
        track.chordExtras[i] = track.lastExtra;
    }
    track.notesPending = true;
    ++track.position;

    // Past the end of the file both arguments read as 0, which a key takes.
    const std::uint8_t velocity = read.byteTaken(track.position);
    if (velocity < 0x80) {
        track.lastVelocity = velocity;
        ++track.position;
        const std::uint8_t extra = read.byteTaken(track.position);
        if (kept) {
            track.chordVelocities[i] = velocity;
        }
        if (extra < 0x80) {
            track.lastExtra = extra;
            ++track.position;
            if (kept) {
                track.chordExtras[i] = extra;
            }
        }
    }
    if (!kept) {
        return;
    }
    ++track.chordSize;
    // Only a shown display opens the chord's texts.
    if (Shown && track.chordTextsOpen) {
        ChordTexts& texts = player.chordTexts[static_cast<std::size_t>(slot)][track.chordTextSet];
        std::array<std::uint16_t, 3>& ends = track.chordTextEnds;
        // A key byte is below 0x80, so it is in both tables.
        const auto k = static_cast<std::size_t>(key);
        if (player.display.cM) {
            putChordPiece(texts.note, ends[0], smallNumberTexts.texts[k],
                          smallNumberTexts.lengths[k]);
        } else {
            putChordPiece(texts.note, ends[0], noteNameTexts.texts[k], noteNameTexts.lengths[k]);
        }
        putChordNumber(texts.velocity, ends[1], track.chordVelocities[i]);
        putChordNumber(texts.extra, ends[2], track.chordExtras[i]);
    }
}

// The ticks of each wait command, at the full length and at three quarters of it: rounded once,
// not at every wait.
struct WaitTicks {
    std::array<std::array<std::int32_t, gbaLengths.size()>, 2> ticks{};
};

constexpr WaitTicks makeWaitTicks() {
    // Exact halves round to even, as roundHalfEven rounds them; every length is a whole number.
    WaitTicks made;
    for (std::size_t i = 0; i < gbaLengths.size(); ++i) {
        const auto length = static_cast<std::int32_t>(gbaLengths[i]);
        made.ticks[0][i] = 2 * length;
        const std::int32_t quarters = 3 * length; // 0.75 x 2 x length = quarters / 2
        made.ticks[1][i] = quarters / 2 + ((quarters % 2 != 0 && (quarters / 2) % 2 != 0) ? 1 : 0);
    }
    return made;
}
constexpr WaitTicks waitTicksTable = makeWaitTicks();

// The gate ticks of each note command 0xD0-0xFF: twice its length and one.
constexpr std::array<std::int32_t, 0x30> makeNoteTicks() {
    std::array<std::int32_t, 0x30> made{};
    for (std::size_t i = 0; i < made.size(); ++i) {
        made[i] = 2 * static_cast<std::int32_t>(gbaLengths[i]) + 1;
    }
    return made;
}
constexpr std::array<std::int32_t, 0x30> noteTicksTable = makeNoteTicks();

// By wait mode: 1 where the waits last three quarters of their length (a mode of 1 modulo 12).
constexpr std::array<std::uint8_t, 256> makeThreeQuarterModes() {
    std::array<std::uint8_t, 256> made{};
    for (std::size_t mode = 0; mode < made.size(); ++mode) {
        made[mode] = mode % 12 == 1 ? 1 : 0;
    }
    return made;
}
constexpr std::array<std::uint8_t, 256> threeQuarterModes = makeThreeQuarterModes();

[[gnu::always_inline]] inline void startTrackChord(Player& player, TrackState& track, int slot) {
    const InstrumentMap& map = player.instrumentMap;
    const VoiceEntry& voice = voiceEntryOf(map, track.voice);
    const int kind = voice.program;

    ChordVoicing voicing;
    if (playsGameInstruments(player)) {
        // Every voice kind stays on the track's channel at the velocity the track gives it.
        voicing.channel = slot;
        startChord(player.midiOut, track, player.drumChannelProgram, voicing, [&](int i) {
            return std::min<int>(track.chordVelocities[static_cast<std::size_t>(i)], 127);
        });
        return;
    }
    voicing.channel = noteChannelOf(kind, slot);
    voicing.kitPrograms = kitProgramsOf(kind, map);
    voicing.interval1 = voice.interval1;
    voicing.interval2 = voice.interval2;
    startChord(player.midiOut, track, player.drumChannelProgram, voicing, [&](int i) {
        return noteVelocity(track.chordVelocities[static_cast<std::size_t>(i)], track.volume, kind);
    });
}

template <bool Shown>
[[gnu::always_inline]] inline void readWait(Player& player, TrackState& track, int slot,
                                            int command) {
    TrackDisplayRow& row = player.display.rows[static_cast<std::size_t>(slot)];
    const auto index = static_cast<std::size_t>(command - 0x80);
    if constexpr (Shown) {
        showDecimalCell(player, slot, TrackCell::Len, static_cast<int>(gbaLengths[index]));
    }
    track.waitTicks = waitTicksTable.ticks[threeQuarterModes[track.waitMode]][index];
    ++track.position;
    // A silenced row keeps its chord pending for the next wait on an enabled row.
    if (row.enabled && track.notesPending) {
        startTrackChord(player, track, slot);
    }
}

template <bool Shown>
[[gnu::always_inline]] inline void readNoteCommand(Player& player, TrackState& track, int slot,
                                                   int command) {
    const auto index = static_cast<std::size_t>(command - 0xD0);
    track.noteTicks = noteTicksTable[index];
    if constexpr (Shown) {
        showDecimalCell(player, slot, TrackCell::Rel, static_cast<int>(gbaLengths[index]) + 1);
    }
    ++track.position;
    track.notesPending = true;
    track.runningStatus = 0;
}

// One command at the track's position, `byte`; true when the tick's commands end with it. A wait
// of more than one tick ends them; no other command changes the wait.
template <bool Shown, typename Read>
[[gnu::always_inline]] inline bool readCommand(Player& player, TrackState& track, int slot,
                                               int byte, Read read) {
    if (byte < 0x80) {
        if (track.runningStatus == 0) {
            readKeyByte<Shown>(player, track, slot, byte, read);
        } else {
            runRepeatedControl<Shown>(player, track, slot, byte);
        }
        return false;
    }
    if (byte <= 0xB0) {
        readWait<Shown>(player, track, slot, byte);
        return track.waitTicks > 1;
    }
    if (byte < 0xD0) {
        return runControlCommand<Shown>(player, track, slot, byte, read) == CommandFlow::EndTick;
    }
    readNoteCommand<Shown>(player, track, slot, byte);
    return false;
}

template <bool Shown>
[[gnu::always_inline]] inline void readTrackCommands(Player& player, TrackState& track, int slot) {
    const RomImage& rom = player.rom;
    PlaybackSession& session = player.session;
    const std::int32_t limit = player.commandsPerTickLimit;
    for (std::int32_t executed = 0;; ++executed) {
        if (executed == limit) {
            session.stopRequested = true;
            return;
        }
        if (slot == 0 && !session.loopMark.found) {
            session.loopMark.notePlayed(track.position, session.tick);
        }
        const CommandRead read{rom};
        const bool ended =
            readCommand<Shown>(player, track, slot, read.byteTaken(track.position), read);
        if (ended) {
            return;
        }
    }
}

// Out of line: the step loop calls it for the tracks whose wait has run out.
template <bool Shown>
[[gnu::noinline]] void runCommandsOf(Player& player, TrackState& track, int slot) {
    track.newTick = true;
    readTrackCommands<Shown>(player, track, slot);
    if (Shown && track.chordTextsOpen) {
        const auto s = static_cast<std::size_t>(slot);
        closeChordTexts(track, player.chordTexts[s][track.chordTextSet], player.display.rows[s]);
    }
}

// One tick of a track, inlined into the tick loop: most ticks of most tracks only count their
// gate and their wait down.
template <bool Shown>
[[gnu::always_inline]] inline void stepOneTrack(Player& player, TrackState& track, int slot) {
    runChordGateOf(
        player.midiOut, track,
        [&]() -> TrackDisplayRow& { return player.display.rows[static_cast<std::size_t>(slot)]; },
        Shown, [&] { return voiceEntryOf(player.instrumentMap, track.voice).hold; });
    if (track.waitTicks > 1) {
        --track.waitTicks;
        return;
    }
    runCommandsOf<Shown>(player, track, slot);
}

} // namespace

void stepTrack(Player& player, int slot) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    if (player.displayShown) {
        stepOneTrack<true>(player, track, slot);
    } else {
        stepOneTrack<false>(player, track, slot);
    }
}

void stepGbaTracks(Player& player) {
    stepPlayedTracks(player, [](Player& p, int slot, bool shown) {
        TrackState& track = p.tracks[static_cast<std::size_t>(slot)];
        if (shown) {
            stepOneTrack<true>(p, track, slot);
        } else {
            stepOneTrack<false>(p, track, slot);
        }
    });
}

std::int32_t stepGbaTracksHeadless(Player& player) {
    const int tracks = playedTrackCount(player.songHeader);
    std::int32_t idle = idleForever;
    // The slots in order, slot 9 (trackSlot) passed over; the track is reached by its own
    // pointer, not worked out again from the slot at each use.
    const int endSlot = tracks > 0 ? trackSlot(tracks - 1) + 1 : 0;
    TrackState* track = player.tracks.data();
    for (int slot = 0; slot < endSlot; ++slot, ++track) {
        if (slot == 9) {
            continue;
        }
        stepOneTrack<false>(player, *track, slot);
        // After a step the wait is at least 1 unless the song stopped, and a gate that still
        // sounds untied at least 1 unless its voice holds it: the idle ticks are one less. A
        // count below 0 from any other state tells the engine to count the ticks itself.
        idle = std::min(idle, track->waitTicks - 1);
        if (track->sounding && !track->tied) {
            const std::int32_t gate = track->gateTicks - 1;
            // The voice cannot change before the commands run again.
            if (gate < idle && !voiceEntryOf(player.instrumentMap, track->voice).hold) {
                idle = gate;
            }
        }
    }
    return idle;
}

void runTrackCommands(Player& player, int slot) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    if (player.displayShown) {
        runCommandsOf<true>(player, track, slot);
    } else {
        runCommandsOf<false>(player, track, slot);
    }
}

void executeKeyByte(Player& player, int slot, int key) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    const CommandRead read{player.rom};
    if (player.displayShown) {
        readKeyByte<true>(player, track, slot, key, read);
    } else {
        readKeyByte<false>(player, track, slot, key, read);
    }
}

void executeWait(Player& player, int slot, int command) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    if (player.displayShown) {
        readWait<true>(player, track, slot, command);
    } else {
        readWait<false>(player, track, slot, command);
    }
}

void executeNoteCommand(Player& player, int slot, int command) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    if (player.displayShown) {
        readNoteCommand<true>(player, track, slot, command);
    } else {
        readNoteCommand<false>(player, track, slot, command);
    }
}

void startGbaChord(Player& player, int slot) {
    startTrackChord(player, player.tracks[static_cast<std::size_t>(slot)], slot);
}

} // namespace vemmo

// The command loop of a GBA track. Every byte is read from the ROM at the track's position;
// there is no cache, and a read outside the file yields 0.
#include "gba/track_interpreter.h"

#include "gba/song_setup.h"
#include "gba/track_controls.h"
#include "gba/voice_mapping.h"
#include "session/chord.h"
#include "session/display_cells.h"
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

namespace {

// One tick of a track, inlined into the tick loop: most ticks of most tracks only count their
// gate and their wait down.
inline void stepOneTrack(Player& player, int slot, bool displayShown) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    runChordGate(player.midiOut, track, player.display.rows[static_cast<std::size_t>(slot)],
                 displayShown,
                 [&] { return voiceEntryOf(player.instrumentMap, track.voice).hold; });
    if (track.waitTicks > 1) {
        --track.waitTicks;
        return;
    }
    runTrackCommands(player, slot);
}

} // namespace

void stepTrack(Player& player, int slot) {
    stepOneTrack(player, slot, player.displayShown);
}

void stepGbaTracks(Player& player) {
    stepPlayedTracks(player, stepOneTrack);
}

namespace {

void readTrackCommands(Player& player, TrackState& track, int slot) {
    const RomImage& rom = player.rom;
    for (int executed = 0;; ++executed) {
        if (executed == commandsPerTickLimit) {
            player.session.stopRequested = true;
            return;
        }
        if (slot == 0 && !player.session.loopMark.found) {
            player.session.loopMark.notePlayed(track.position, player.session.tick);
        }
        const int byte = readByte(rom, track.position);
        if (byte < 0x80) {
            if (track.runningStatus == 0) {
                executeKeyByte(player, slot, byte);
            } else {
                repeatControl(player, slot, byte);
            }
        } else if (byte <= 0xB0) {
            executeWait(player, slot, byte);
        } else if (byte < 0xD0) {
            if (executeControlCommand(player, slot, byte) == CommandFlow::EndTick) {
                return;
            }
        } else {
            executeNoteCommand(player, slot, byte);
        }
        if (track.waitTicks > 1) {
            return;
        }
    }
}

} // namespace

void runTrackCommands(Player& player, int slot) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    track.newTick = true;
    readTrackCommands(player, track, slot);
    if (track.chordTextsOpen) {
        const auto s = static_cast<std::size_t>(slot);
        closeChordTexts(track, player.chordTexts[s][track.chordTextSet], player.display.rows[s]);
    }
}

void executeKeyByte(Player& player, int slot, int key) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    const RomImage& rom = player.rom;

    if (track.newTick) {
        // Without a display the chord cells stay empty: there is nothing to clear.
        beginChordListKeepingTexts(player.midiOut, track);
        if (player.displayShown) {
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
        track.chordRawKeys[i] = heldKey(rawKey);
        // The game's drum kits and key splits choose their sounds by key in the SoundFont.
        track.chordKeys[i] = heldKey(playsGameInstruments(player)
                                         ? rawKey
                                         : mappedKey(voice.program, rawKey, player.instrumentMap));
        track.chordVelocities[i] = track.lastVelocity;
        track.chordExtras[i] = track.lastExtra;
    }
    track.notesPending = true;
    ++track.position;

    const std::uint8_t velocity = readByte(rom, track.position);
    if (velocity < 0x80) {
        track.lastVelocity = velocity;
        ++track.position;
        const std::uint8_t extra = readByte(rom, track.position);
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
    if (track.chordTextsOpen) {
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

namespace {

// The ticks of each wait command, at the full length and at three quarters of it: rounded once,
// not at every wait.
struct WaitTicks {
    std::array<std::array<std::int32_t, gbaLengths.size()>, 2> ticks{};
};

const WaitTicks& waitTicksTable() {
    static const WaitTicks table = [] {
        WaitTicks made;
        for (std::size_t i = 0; i < gbaLengths.size(); ++i) {
            made.ticks[0][i] = roundHalfEven(1.0 * 2.0 * gbaLengths[i]);
            made.ticks[1][i] = roundHalfEven(0.75 * 2.0 * gbaLengths[i]);
        }
        return made;
    }();
    return table;
}

} // namespace

void executeWait(Player& player, int slot, int command) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    TrackDisplayRow& row = player.display.rows[static_cast<std::size_t>(slot)];
    const auto index = static_cast<std::size_t>(command - 0x80);
    const float length = gbaLengths[index];

    showDecimalCell(player, slot, TrackCell::Len, static_cast<int>(length));
    const bool threeQuarters = track.waitMode % 12 == 1;
    track.waitTicks = waitTicksTable().ticks[threeQuarters ? 1 : 0][index];
    ++track.position;
    // A silenced row keeps its chord pending for the next wait on an enabled row.
    if (row.enabled && track.notesPending) {
        startGbaChord(player, slot);
    }
}

void executeNoteCommand(Player& player, int slot, int command) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    const auto length = static_cast<int>(gbaLengths[static_cast<std::size_t>(command - 0xD0)]);

    track.noteTicks = 2 * length + 1;
    showDecimalCell(player, slot, TrackCell::Rel, length + 1);
    ++track.position;
    track.notesPending = true;
    track.runningStatus = 0;
}

void startGbaChord(Player& player, int slot) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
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

} // namespace vemmo

// Notes, envelopes and chord starts of the Game Boy Color engine.
#include "gb/gb_chord.h"

#include "gb/gb_channel_state.h"
#include "gb/gb_drum_kits.h"
#include "gb/gb_tempo.h"
#include "session/chord.h"
#include "session/display_cells.h"
#include "session/display_texts.h"
#include "session/player.h"
#include "util/number_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vemmo {

namespace {

// The first note of a tick: releases a chord that still sounds and empties the chord list and
// its cells (their lit state stays).
void beginChordList(MidiOut& midi, TrackState& track, TrackDisplayRow& row) {
    beginChordListKeepingTexts(midi, track);
    // Cleared in place, so the next chord's texts fit without allocating.
    for (TrackCell cell : {TrackCell::Note, TrackCell::Velocity, TrackCell::Extra}) {
        row.textToWrite(cell).clear();
    }
}

} // namespace

const char* gbChannelText(GbChannelKind kind) {
    switch (kind) {
    case GbChannelKind::Square1:
        return "SQ1";
    case GbChannelKind::Square2:
        return "SQ2";
    case GbChannelKind::Wave:
        return "TRI";
    case GbChannelKind::Noise:
        return "NOI";
    }
    return "???";
}

namespace {

GbChannelKind kindOf(const GbEngineState& gb, int slot) {
    return gb.channels[static_cast<std::size_t>(slot)].kind;
}

const VoiceEntry& currentVoice(const Player& player, int slot) {
    return voiceEntryOf(player.instrumentMap, player.tracks[slot].voice);
}

bool playsDrums(const Player& player, const GbEngineState& gb, int slot) {
    return kindOf(gb, slot) == GbChannelKind::Noise || currentVoice(player, slot).program >= 128;
}

// The drum map's key for a raw key, or no key when the raw key lies outside the map.
std::int16_t drumKey(const Player& player, int raw) {
    return isMidiKey(raw) ? player.instrumentMap.drumKeyMap[raw] : gbSilentKey;
}

// The raw key and the key to send of a tone channel's key `key` under the current voice.
std::pair<std::int16_t, std::int16_t> toneKeys(const Player& player, int slot, int key) {
    const VoiceEntry& voice = currentVoice(player, slot);
    const int raw = key + voice.keyOffset;
    if (voice.program >= 128) {
        return {heldKey(gbMidiKey(raw)), drumKey(player, gbMidiKey(raw))};
    }
    return {heldKey(raw), heldKey(gbMidiKey(raw))};
}

// The raw key of pitch index `pitch` (0-11) and the key to send. The noise channel's notes
// are drums: the pitch picks one of the twelve drums of the channel's kit.
std::pair<std::int16_t, std::int16_t> noteKeys(const Player& player, const GbEngineState& gb,
                                               int slot, int pitch) {
    const GbChannelState& channel = gb.channels[static_cast<std::size_t>(slot)];
    if (channel.kind == GbChannelKind::Noise) {
        const int raw = gbDrumsPerKit * channel.drumKit + pitch + 1;
        return {heldKey(raw), drumKey(player, raw)};
    }
    return toneKeys(player, slot,
                    gbToneKey(channel.kind, channel.octave, pitch, channel.transposition));
}

// The drum a sound-effect note of the noise channel sounds as, from its noise generator's
// setting: a low clock shift (the high nibble) is a bright hiss, a high one a dull thud.
std::int16_t noiseKey(std::uint8_t setting) {
    const int shift = setting >> 4;
    return shift <= 2 ? 42 : (shift <= 5 ? 38 : 36);
}

// The "Vol" cell keeps the channel kind beside the envelope byte, so that its text is made only
// when the cell is read.
std::int32_t envelopeCellValue(GbChannelKind kind, std::uint8_t envelope) {
    return static_cast<std::int32_t>(kind) << 8 | envelope;
}

void formatEnvelope(std::string& text, std::int32_t value) {
    const auto kind = static_cast<GbChannelKind>(value >> 8);
    const int envelope = value & 0xFF;
    text.clear();
    if (kind == GbChannelKind::Wave) {
        // The wave channel has an output level, not an envelope: a share of the full volume,
        // short enough for the window's narrow column.
        static constexpr const char* levels[4] = {"0", "1", "1/2", "1/4"};
        text += levels[(envelope >> 4) & 3];
        return;
    }
    appendDecimal(text, envelope >> 4);
    const int step = envelope & 0x07;
    if (step != 0) {
        text += (envelope & 0x08) != 0 ? '+' : '-';
        appendDecimal(text, step);
    }
}

// With its noise flag on, a drum sets the noise channel's envelope itself: the "Vol" cell shows
// how loud it starts. Without it the channel's own envelope sounds.
void showDrumEnvelope(Player& player, const GbEngineState& gb, int slot, int drum) {
    const GbChannelState& channel = gb.channels[static_cast<std::size_t>(slot)];
    if (!player.displayShown || channel.kind != GbChannelKind::Noise) {
        return;
    }
    const int envelope = channel.noiseOn ? gbDrumEnvelope(channel.drumKit, drum) : channel.envelope;
    if (envelope >= 0) {
        showCellOf(player, slot, TrackCell::Vol,
                   envelopeCellValue(channel.kind, static_cast<std::uint8_t>(envelope)),
                   formatEnvelope);
    }
}

// The "Note" cell names the key the note sends; a rest, or a drum without a key, shows "---".
void appendGbNoteName(std::string& text, int key, bool showNoteNumbers, bool joined) {
    if (isMidiKey(key)) {
        appendNoteName(text, key, showNoteNumbers, joined);
        return;
    }
    if (joined) {
        text += '/';
    }
    text += "---";
}

} // namespace

std::uint8_t gbEnvelopeVelocity(GbChannelKind kind, std::uint8_t envelope) {
    const int high = envelope >> 4;
    if (kind == GbChannelKind::Wave) {
        // The wave channel's output level has two bits.
        static constexpr std::uint8_t levels[4] = {0, 127, 64, 32};
        return levels[high & 3];
    }
    // A fade-in from silence is heard from its first step up; only an envelope that stays at 0
    // is silent.
    const bool fadesIn = (envelope & 0x08) != 0 && (envelope & 0x07) != 0;
    const int volume = high == 0 && fadesIn ? 1 : high;
    return static_cast<std::uint8_t>(roundHalfEven(volume * 127.0 / 15.0));
}

int gbVoiceOffset(GbChannelKind kind) {
    switch (kind) {
    case GbChannelKind::Wave:
        return 32;
    case GbChannelKind::Noise:
        return 64;
    default:
        return 0;
    }
}

int gbMidiKey(int key) {
    while (key > 127) {
        key -= 12;
    }
    while (key < 0) {
        key += 12;
    }
    return key;
}

int gbToneKey(GbChannelKind kind, int octave, int pitch, std::uint8_t transposition) {
    const int shiftedOctave = std::max(0, octave - (transposition >> 4));
    const int lowest = kind == GbChannelKind::Wave ? 24 : 36;
    return lowest + 12 * shiftedOctave + pitch + (transposition & 0x0F);
}

std::string gbEnvelopeText(GbChannelKind kind, std::uint8_t envelope) {
    std::string text;
    formatEnvelope(text, envelopeCellValue(kind, envelope));
    return text;
}

void applyGbEnvelope(Player& player, GbEngineState& gb, int slot, std::uint8_t envelope) {
    const GbChannelKind kind = kindOf(gb, slot);
    gb.channels[slot].envelope = envelope;
    showCellOf(player, slot, TrackCell::Vol, envelopeCellValue(kind, envelope), formatEnvelope);
    player.tracks[slot].lastVelocity = gbEnvelopeVelocity(kind, envelope);
    if (kind == GbChannelKind::Wave) {
        const int waveVoice = gbVoiceOffset(kind) + (envelope & 0x0F);
        if (waveVoice != player.tracks[slot].voice) {
            selectGbVoice(player, gb, slot, waveVoice);
        }
    }
}

GbGate gbChordGate(const GbEngineState& gb, int slot) {
    const std::uint8_t envelope = gb.channels[slot].envelope;
    const int fade = envelope & 0x07;
    const bool rising = (envelope & 0x08) != 0;
    if (kindOf(gb, slot) == GbChannelKind::Wave || fade == 0 || rising) {
        return {true, 0};
    }
    return {false, gbFadeTicks(envelope >> 4, fade, gb.song.tempoValue)};
}

void selectGbVoice(Player& player, const GbEngineState& gb, int slot, int voiceNumber) {
    showDecimalCell(player, slot, TrackCell::Voic, voiceNumber);
    showTextCell(player, slot, TrackCell::Chan, gbChannelText(kindOf(gb, slot)));
    if (voiceNumber > 127) {
        return;
    }
    player.tracks[slot].voice = static_cast<std::uint8_t>(voiceNumber);
    const std::uint8_t midiProgram = player.instrumentMap.voiceTable[voiceNumber].program;
    if (midiProgram < 128) {
        player.midiOut.programChange(slot, midiProgram);
    } else {
        player.midiOut.programChange(drumChannel, 0);
    }
}

namespace {

// The keys of a note, or none for a rest.
struct GbNoteKeys {
    bool rest = true;
    std::int16_t raw = gbSilentKey;
    std::int16_t sent = gbSilentKey;
};

// Adds a note or a rest of `units` length units, `length` bytes long, to the tick's chord list.
void collectNote(Player& player, GbEngineState& gb, int slot, std::int32_t units, int length,
                 const GbNoteKeys& keys) {
    TrackState& track = player.tracks[slot];
    TrackDisplayRow& row = player.display.rows[slot];

    track.waitTicks = gbNoteTicks(units, gb.song.tempoValue);
    const GbGate gate = gbChordGate(gb, slot);
    track.gateTicks = gate.held ? 0 : gate.ticks;

    if (track.newTick) {
        // Without a display the chord cells stay empty: there is nothing to clear.
        if (player.displayShown) {
            beginChordList(player.midiOut, track, row);
        } else {
            beginChordListKeepingTexts(player.midiOut, track);
        }
    }
    track.position += length;
    // The lists hold 128 notes; a tick with more keeps, and shows, the first 128.
    const int i = track.chordSize;
    if (i >= chordCapacity) {
        return;
    }
    if (keys.rest) {
        track.chordRawKeys[i] = gbSilentKey;
        track.chordKeys[i] = gbSilentKey;
    } else {
        // How long the note sounds: its fade, or, held, until the channel's next note.
        showDecimalCell(player, slot, TrackCell::Rel, gate.held ? track.waitTicks : gate.ticks);
        // A note of velocity 0 sends nothing, not even its kit program.
        const bool audible = track.lastVelocity > 0;
        track.chordRawKeys[i] = audible ? keys.raw : gbSilentKey;
        track.chordKeys[i] = audible ? keys.sent : gbSilentKey;
        track.notesPending = true;
    }
    if (player.displayShown) {
        appendGbNoteName(row.textToWrite(TrackCell::Note), keys.sent, player.display.cM,
                         track.chordSize > 0);
    }
    track.chordVelocities[i] = track.lastVelocity;
    track.chordSize += 1;

    if (player.displayShown) {
        appendDecimal(row.textToWrite(TrackCell::Velocity), track.chordVelocities[i],
                      track.chordSize > 1);
        showTextCell(player, slot, TrackCell::Extra, "---");
    }
}

// A note in the sound effects' form (after 0xDF): its length byte, an envelope byte and the
// period value, low byte first; the noise channel has one byte, its noise generator's setting.
void runSfxNote(Player& player, GbEngineState& gb, int slot, std::uint8_t byte) {
    const GbChannelState& channel = gb.channels[static_cast<std::size_t>(slot)];
    const RomImage& rom = player.rom;
    const std::int64_t at = player.tracks[slot].position;
    const bool noise = channel.kind == GbChannelKind::Noise;
    applyGbEnvelope(player, gb, slot, readByte(rom, at + 1));
    const std::uint8_t low = readByte(rom, at + 2);
    GbNoteKeys keys;
    keys.rest = false;
    if (noise) {
        keys.raw = keys.sent = noiseKey(low);
    } else {
        const int period = (readByte(rom, at + 3) & 0x07) << 8 | low;
        const auto [raw, sent] = toneKeys(player, slot, gbPeriodKey(channel.kind, period));
        keys.raw = raw;
        keys.sent = sent;
    }
    collectNote(player, gb, slot, (byte + 1) * channel.speed, noise ? 3 : 4, keys);
}

} // namespace

int gbPeriodKey(GbChannelKind kind, int period) {
    // The square channels sound 131072 / (2048 - x) Hz, the wave channel an octave lower.
    const double hertz =
        (kind == GbChannelKind::Wave ? 65536.0 : 131072.0) / (2048 - (period & 0x7FF));
    return roundHalfEven(69 + 12 * std::log2(hertz / 440.0));
}

void runGbNote(Player& player, GbEngineState& gb, int slot, std::uint8_t byte) {
    const GbChannelState& channel = gb.channels[static_cast<std::size_t>(slot)];
    if (channel.sfxNotes) {
        runSfxNote(player, gb, slot, byte);
        return;
    }
    const int pitchNibble = byte >> 4;
    GbNoteKeys keys;
    if (pitchNibble != 0) {
        const auto [raw, sent] = noteKeys(player, gb, slot, pitchNibble - 1);
        keys = {false, raw, sent};
        showDrumEnvelope(player, gb, slot, pitchNibble);
    }
    collectNote(player, gb, slot, ((byte & 0x0F) + 1) * channel.speed, 1, keys);
}

void startGbChord(Player& player, GbEngineState& gb, int slot) {
    TrackState& track = player.tracks[slot];
    const bool drums = playsDrums(player, gb, slot);
    const VoiceEntry& voice = currentVoice(player, slot);
    ChordVoicing voicing;
    voicing.channel = drums ? drumChannel : slot;
    voicing.kitPrograms = drums ? &player.instrumentMap.drumProgramMap : nullptr;
    voicing.interval1 = voice.interval1;
    voicing.interval2 = voice.interval2;
    const GbGate gate = gbChordGate(gb, slot);
    track.noteTicks = gate.held ? 0 : gate.ticks;
    startChord(player.midiOut, track, player.drumChannelProgram, voicing,
               [&track](int i) { return track.chordVelocities[static_cast<std::size_t>(i)]; });
    track.tied = gate.held;
}

} // namespace vemmo

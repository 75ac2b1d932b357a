// Notes of a Game Boy Color channel: the note command that collects a tick's notes into a chord,
// the envelope that gives them their velocity and their end, and the chord start.
#pragma once

#include "gb/gb_channel_state.h"

#include <cstdint>
#include <string>

namespace vemmo {

struct Player;

// What a chord list holds for a rest or a silent note: a key that is never sent, nor is any
// harmony note above it.
inline constexpr std::int16_t gbSilentKey = -32768;

// The key of a period value x (0-2047) the way the channel sounds it, before the voice's key
// offset: 131072 / (2048 - x) Hz on the square channels, an octave lower on the wave channel.
int gbPeriodKey(GbChannelKind kind, int period);

// The note command `byte` (0x00-0xCF) of the channel in `slot`; after 0xDF, a note in the sound
// effects' form with its envelope and period bytes.
void runGbNote(Player& player, GbEngineState& gb, int slot, std::uint8_t byte);

// An envelope byte (0xD8's second byte, 0xDC's argument) for the channel in `slot`: its velocity
// for the following notes and, on the wave channel, its waveform voice.
void applyGbEnvelope(Player& player, GbEngineState& gb, int slot, std::uint8_t envelope);

// Velocity of the notes under an envelope byte: round(V x 127 / 15) for the volume V in the
// high nibble, where a fade-in from 0 (V = 0, rising, fade 1-7) starts at V = 1; on the wave
// channel the volume code of its high nibble (0 silent, 1 full, 2 half, 3 quarter).
std::uint8_t gbEnvelopeVelocity(GbChannelKind kind, std::uint8_t envelope);

// The "Vol" cell's text for an envelope byte: the start volume 0-15, then "-" and the step
// length of a falling envelope or "+" and that of a rising one ("11-3", "0+5", "8" for a steady
// one); on the wave channel its output level ("1", "1/2", "1/4", "0").
std::string gbEnvelopeText(GbChannelKind kind, std::uint8_t envelope);

// The channel's name in the track display's "Chan" cell: "SQ1", "SQ2", "TRI", "NOI".
const char* gbChannelText(GbChannelKind kind);

// What the voice command adds to its argument: 0 on the square channels, 32 on the wave
// channel, 64 on the noise channel.
int gbVoiceOffset(GbChannelKind kind);

// The key a tone note sends for its key `key`: the engine's highest octave (a channel plays it
// before its first octave command) reaches keys above 127, which sound an octave or more lower,
// in the highest octave MIDI has; keys below 0 sound in its lowest.
int gbMidiKey(int key);

// The key of pitch index `pitch` (0-11) at octave `octave` (0-7) under a transposition byte, for
// a tone channel: the pitch moves up by the low nibble, the octave down by the high nibble, but
// no lower than octave 0, the bottom of the engine's note table. The wave channel sounds an
// octave below the square channels. Before the voice's key offset.
int gbToneKey(GbChannelKind kind, int octave, int pitch, std::uint8_t transposition);

struct GbGate {
    // True when the chord sounds until the channel's next chord.
    bool held = true;
    // Ticks until the chord ends, when not held.
    std::int32_t ticks = 0;
};

// How long the chord started now will sound: a falling envelope ends it after its fade time at
// the song's tempo; a steady or rising one, and every chord of the wave channel, hold it.
GbGate gbChordGate(const GbEngineState& gb, int slot);

// Starts the collected chord when the channel begins to wait (its row enabled, notes pending).
void startGbChord(Player& player, GbEngineState& gb, int slot);

// Selects `voiceNumber` for the channel: display cells, then the voice's program change. A
// number above 127 has no voice: it is shown, and nothing is sent.
void selectGbVoice(Player& player, const GbEngineState& gb, int slot, int voiceNumber);

} // namespace vemmo

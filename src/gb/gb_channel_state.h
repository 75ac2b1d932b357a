// The Game Boy Color engine's own per-slot values; everything else of a channel lives in its
// TrackState.
#pragma once

#include "gb/gb_channel_flow.h"

#include <array>
#include <cstdint>

namespace vemmo {

// The sound channel a header entry names, whatever slot the entry sits in: it decides the
// keys, velocities, voices and command lengths of the channel.
enum class GbChannelKind : std::uint8_t { Square1, Square2, Wave, Noise };

// The sound channels' names, by GbChannelKind: the MIDI tracks of a file of format 1 and the
// song's layout carry them.
inline constexpr std::array<const char*, 4> gbChannelKindNames = {"Square 1", "Square 2", "Wave",
                                                                  "Noise"};

// Every field starts afresh with each song, as the cartridge's engine clears its channels when
// a song starts.
struct GbChannelState {
    GbChannelKind kind = GbChannelKind::Square1;
    // The note length unit in ticks: one until the song's first speed command.
    std::int32_t speed = 1;
    // 0-7, 7 being what the octave command 0xD0 and the cleared register select.
    std::int32_t octave = 7;
    // The transposition byte: octaves down in the high nibble, semitones up in the low one.
    std::uint8_t transposition = 0;
    // Counts down the passes of a counted loop; 0 when no counted loop runs.
    std::int32_t loopCounter = 0;
    // What the conditional jump 0xFB compares its byte with; set by 0xFA.
    std::uint8_t condition = 0;
    // Notes in the sound effects' form, with their own envelope and period bytes (0xDF).
    bool sfxNotes = false;
    // The noise flag and the drum kit its switching on selected.
    bool noiseOn = false;
    std::int32_t drumKit = 0;
    // The last envelope byte: volume in the high nibble, fade in the low three bits, bit 3 set
    // for a rising envelope. A full, steady envelope until a song sets its own.
    std::uint8_t envelope = 0xF0;
};

using GbChannelStates = std::array<GbChannelState, 17>;

// Song-wide values of the Game Boy Color engine.
struct GbSongState {
    // The song's tempo value: one tick lasts tempoValue / 256 frames of the console's screen.
    std::int32_t tempoValue = 256;
    // Number of channels the song's header announces (1-4); the others stay silent.
    std::int32_t channelCount = 4;
};

// What the engine keeps beside the players' track states: its channels and the song's values.
struct GbEngineState {
    GbChannelStates channels{};
    GbSongState song;
    // Reset at every song start.
    GbChannelFlows flows{};
};

} // namespace vemmo

// What each byte of a Game Boy Color channel stream is, and how long it is. Every byte value
// belongs to a command of the cartridges' engine; those this player does not render are
// stepped over with their length.
#pragma once

#include <cstdint>

namespace vemmo {

enum class GbCommand {
    Note,          // 0x00-0xCF: pitch in the high nibble (0 a rest), length - 1 in the low one
    Octave,        // 0xD0-0xD7
    SpeedEnvelope, // 0xD8: speed, then (not on the noise channel) the envelope byte
    Transpose,     // 0xD9
    Tempo,         // 0xDA
    Voice,         // 0xDB
    Envelope,      // 0xDC
    NoiseToggle,   // 0xE3: switching on reads the drum kit
    SfxNotes,      // 0xDF: notes in the sound effects' form, or back
    TempoRelative, // 0xE9: the tempo value plus a signed byte
    EffectsNoise,  // 0xF0: the noise flag, switching on reads the sound effects' drum kit
    Condition,     // 0xFA: the channel's condition byte
    JumpIf,        // 0xFB: a jump when its byte equals the condition
    Jump,          // 0xFC
    Loop,          // 0xFD: count, then the target
    Call,          // 0xFE
    Return,        // 0xFF: return, or the end of the song
    Skipped,       // commands without a MIDI rendering
    Unknown,       // the dispatch's default; every byte has a command, so none reaches it
};

struct GbCommandInfo {
    GbCommand command = GbCommand::Unknown;
    // Bytes the command occupies in its usual form. Flow commands set the position themselves;
    // 0xD8 on the noise channel and 0xE3 switching noise on differ (see gbCommandLength).
    int length = 0;
};

GbCommandInfo gbCommandInfo(std::uint8_t byte);

// The length of the command at hand: 0xD8 is 2 bytes on the noise channel, 0xE3 and 0xF0 are
// 2 bytes when they switch the noise flag on.
int gbCommandLength(std::uint8_t byte, bool noiseChannel, bool noiseOn);

} // namespace vemmo

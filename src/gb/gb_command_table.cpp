// The command set of the Game Boy Color engine, byte by byte.
#include "gb/gb_command_table.h"

namespace vemmo {

// Sorts a byte by range first, then by single value. The length includes the command byte itself,
// so a skipped command of length 3 steps over two argument bytes.
GbCommandInfo gbCommandInfo(std::uint8_t byte) {
    if (byte <= 0xCF) {
        return {GbCommand::Note, 1};
    }
    if (byte <= 0xD7) {
        return {GbCommand::Octave, 1};
    }
    if (byte >= 0xF1 && byte <= 0xF9) {
        return {GbCommand::Skipped, 1};
    }
    switch (byte) {
    case 0xD8:
        return {GbCommand::SpeedEnvelope, 3};
    case 0xD9:
        return {GbCommand::Transpose, 2};
    case 0xDA:
        return {GbCommand::Tempo, 3};
    case 0xDB:
        return {GbCommand::Voice, 2};
    case 0xDC:
        return {GbCommand::Envelope, 2};
    case 0xE3:
        return {GbCommand::NoiseToggle, 1};
    case 0xE9:
        return {GbCommand::TempoRelative, 2};
    case 0xF0:
        return {GbCommand::EffectsNoise, 1};
    case 0xFA:
        return {GbCommand::Condition, 2};
    case 0xFB:
        return {GbCommand::JumpIf, 4};
    case 0xFC:
        return {GbCommand::Jump, 3};
    case 0xFD:
        return {GbCommand::Loop, 4};
    case 0xFE:
        return {GbCommand::Call, 3};
    case 0xFF:
        return {GbCommand::Return, 1};
    case 0xDF:
        return {GbCommand::SfxNotes, 1};
    case 0xEC:
    case 0xED:
        return {GbCommand::Skipped, 1};
    case 0xDD:
    case 0xDE:
    case 0xE2:
    case 0xE4:
    case 0xE5:
    case 0xE7:
    case 0xE8:
    case 0xEF:
        return {GbCommand::Skipped, 2};
    case 0xE0: // pitch slide
    case 0xE1:
    case 0xE6:
    case 0xEA:
    case 0xEB:
    case 0xEE:
        return {GbCommand::Skipped, 3};
    default:
        // A length of 0 would leave a reader that advances by it on the same byte.
        return {GbCommand::Unknown, 0};
    }
}

// noiseOn must be the flag as it stands before the command runs: with it off, 0xE3 switches noise
// on and takes a drum kit byte (2 bytes); with it on, 1 byte.
int gbCommandLength(std::uint8_t byte, bool noiseChannel, bool noiseOn) {
    // The noise channel's 0xD8 has no envelope byte; stepping the usual 3 would swallow the first
    // byte of the next command.
    if (byte == 0xD8 && noiseChannel) {
        return 2;
    }
    if ((byte == 0xE3 || byte == 0xF0) && !noiseOn) {
        return 2;
    }
    return gbCommandInfo(byte).length;
}

} // namespace vemmo

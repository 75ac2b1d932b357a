// The cartridge's own instruments as a GBA voice table holds them: sampled voices, the console's
// square, programmable-wave and noise voices, key splits and drum kits, read from the ROM.
#pragma once

#include "rom/rom_image.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

inline constexpr int gameVoiceCount = 128;
inline constexpr int gameVoiceRecordSize = 12;
// A sample's header: u16 0, u16 flags, u32 pitch value, u32 loop start, u32 length.
inline constexpr int gameSampleHeaderSize = 16;
inline constexpr int gameWaveSize = 16;

enum class GameVoiceKind { Sampled, Square1, Square2, ProgrammableWave, Noise, KeySplit, DrumKit };

// Sampled voices: attack, decay, sustain, release 0-255 applied once a frame; the console's own
// voices: the sound hardware's units (attack, decay, release 0-7, sustain 0-15).
struct GameEnvelope {
    std::uint8_t attack = 0;
    std::uint8_t decay = 0;
    std::uint8_t sustain = 0;
    std::uint8_t release = 0;
};

// A sample as its header describes it; the 8-bit data stays in the ROM, at `dataOffset`.
struct GameSample {
    std::int32_t offset = 0;
    bool looped = false;
    // The rate at which key 60 sounds, with 10 fractional bits.
    std::uint32_t pitchValue = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t length = 0;
    std::int32_t dataOffset = 0;
};

// One voice that sounds by itself (no key split or drum kit).
struct GameVoice {
    GameVoiceKind kind = GameVoiceKind::Sampled;
    // The kind byte as stored.
    std::uint8_t type = 0;
    std::uint8_t baseKey = 60;
    // Pan 0-127 (64 the middle) when the voice sets one.
    bool panned = false;
    std::uint8_t pan = 64;
    bool fixedPitch = false;
    GameSample sample;
    // Square wave 1 only: the sweep byte (kept, not rendered).
    std::uint8_t sweep = 0;
    // Square waves: duty 0-3 (12.5 %, 25 %, 50 %, 75 %).
    std::uint8_t duty = 0;
    // Noise: period kind 0 (the long sequence) or 1 (the short, tonal one).
    std::uint8_t noisePeriod = 0;
    // Programmable wave: 32 samples of 4 bits, the high nibble of each byte first.
    std::array<std::uint8_t, gameWaveSize> wave{};
    std::int32_t waveOffset = 0;
    GameEnvelope envelope;
};

// The keys `lowKey`-`highKey` play `voice`; a drum kit's key plays it at the voice's own base key.
struct GameZone {
    int lowKey = 0;
    int highKey = 127;
    bool atBaseKey = false;
    GameVoice voice;
};

// One entry of a voice table that can sound: a plain voice is one zone over every key.
struct GameInstrument {
    int voiceNumber = 0;
    std::uint8_t type = 0;
    GameVoiceKind kind = GameVoiceKind::Sampled;
    std::vector<GameZone> zones;
};

struct GameVoiceTable {
    std::int32_t offset = 0;
    // The voices that can sound, by voice number; empty entries and skipped voices are left out.
    std::vector<GameInstrument> instruments;
};

// Reads the 128 voices of the table at `offset`. A voice that cannot be read whole (pointers
// outside the file, a sample longer than the file, a loop past its end, an unknown kind) is
// skipped with a warning that starts with `context` (which song's table it is) and names the
// voice. Entries of twelve zero bytes are empty slots and skipped without a word.
GameVoiceTable readGameVoiceTable(const RomImage& rom, std::int32_t offset,
                                  const std::string& context, std::vector<std::string>& warnings);

// "sampled", "fixed-pitch sample", "square 1", ... for names and messages.
std::string gameVoiceKindName(const GameVoice& voice);

} // namespace vemmo

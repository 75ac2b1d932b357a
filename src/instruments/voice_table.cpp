// Reading GBA voice tables. Every pointer and length is checked against the file before anything
// is read or kept, so a damaged table costs its voices, never a crash or a huge allocation.
#include "instruments/voice_table.h"

#include "util/number_text.h"

#include <algorithm>
#include <optional>

namespace vemmo {

namespace {

// kindOf compares this and the drum kit type with the whole byte, so 0x48, a split with the
// fixed-pitch bit, is an unknown kind.
constexpr std::uint8_t keySplitType = 0x40;
constexpr std::uint8_t drumKitType = 0x80;
// kindOf ignores this bit for tones and noise as well, but readPlainVoice records a fixed pitch
// for sampled voices alone.
constexpr std::uint8_t fixedPitchFlag = 0x08;
constexpr std::uint16_t loopedFlag = 0x4000;

// Lowest byte first, as the GBA stores it. Each byte is widened before its shift, since a high
// byte moved up 24 places would not fit a signed int. Callers check the range first.
std::uint32_t readWord(const RomImage& rom, std::int64_t offset) {
    return static_cast<std::uint32_t>(readByte(rom, offset)) |
           static_cast<std::uint32_t>(readByte(rom, offset + 1)) << 8 |
           static_cast<std::uint32_t>(readByte(rom, offset + 2)) << 16 |
           static_cast<std::uint32_t>(readByte(rom, offset + 3)) << 24;
}

std::uint16_t readHalf(const RomImage& rom, std::int64_t offset) {
    return static_cast<std::uint16_t>(readByte(rom, offset) | readByte(rom, offset + 1) << 8);
}

// The `count` bytes at `offset` lie wholly inside the file.
bool inFile(const RomImage& rom, std::int64_t offset, std::int64_t count) {
    // The sum is made in 64 bits: a 32-bit length taken from the ROM cannot wrap round and pass as
    // small.
    return offset >= 0 && count >= 0 &&
           offset + count <= static_cast<std::int64_t>(rom.view.size());
}

std::string hex(std::int64_t value) {
    return "0x" + hexText(static_cast<std::int32_t>(value));
}

// Twelve zero bytes would otherwise read as a sampled voice with a null pointer and cause a
// warning, so the readers pass such slots over in silence. The entry must lie inside the file;
// callers check that before.
bool isEmptyEntry(const RomImage& rom, std::int32_t entry) {
    for (int i = 0; i < gameVoiceRecordSize; ++i) {
        if (readByte(rom, std::int64_t{entry} + i) != 0) {
            return false;
        }
    }
    return true;
}

// The kind a type byte stands for; none for a type this reader does not know.
std::optional<GameVoiceKind> kindOf(std::uint8_t type) {
    // Whole-byte matches come first; what is left is judged with its flag bits masked off.
    if (type == keySplitType) {
        return GameVoiceKind::KeySplit;
    }
    if (type == drumKitType) {
        return GameVoiceKind::DrumKit;
    }
    // 0x10 is another form of the sampled voice, 0x08 its fixed pitch.
    if ((type & ~0x18) == 0) {
        // Types 0x00, 0x08, 0x10 and 0x18 end here.
        return GameVoiceKind::Sampled;
    }
    // 0x09 is square 1 just as 0x01 is. 0x11 keeps its 0x10 bit, matches no case and is unknown.
    switch (type & ~fixedPitchFlag) {
    case 1:
        return GameVoiceKind::Square1;
    case 2:
        return GameVoiceKind::Square2;
    case 3:
        return GameVoiceKind::ProgrammableWave;
    case 4:
        return GameVoiceKind::Noise;
    default:
        return std::nullopt;
    }
}

// Reads the sample a sampled voice points at, or says why it cannot be used.
std::optional<GameSample> readSample(const RomImage& rom, std::int32_t pointerAt,
                                     std::string& why) {
    // `pointerAt` lies in a voice record whose range readPlainVoice has already checked.
    const std::int32_t offset = readGbaPointer(rom, pointerAt);
    if (offset == noPointer) {
        why = "its sample pointer " + hex(readWord(rom, pointerAt)) + " points nowhere in the ROM";
        return std::nullopt;
    }
    // The header must fit before its fields are read; the data after it gets its own check once
    // the length is known.
    if (!inFile(rom, offset, gameSampleHeaderSize)) {
        why = "its sample at " + hex(offset) + " lies outside the file";
        return std::nullopt;
    }
    GameSample sample;
    sample.offset = offset;
    const std::uint16_t format = readHalf(rom, offset);
    // Other forms lay their data out differently, and reading them as 8-bit samples would give
    // noise.
    if (format != 0) {
        why = "its sample at " + hex(offset) + " is stored in an unknown form (" + hex(format) +
              " where 0 stands for 8-bit samples)";
        return std::nullopt;
    }
    // The header holds the form at 0, flags at 2, the pitch at 4, the loop start at 8 and the
    // length at 12; the samples follow it directly.
    sample.looped = (readHalf(rom, std::int64_t{offset} + 2) & loopedFlag) != 0;
    sample.pitchValue = readWord(rom, std::int64_t{offset} + 4);
    sample.loopStart = readWord(rom, std::int64_t{offset} + 8);
    sample.length = readWord(rom, std::int64_t{offset} + 12);
    sample.dataOffset = offset + gameSampleHeaderSize;
    if (sample.length == 0) {
        why = "its sample at " + hex(offset) + " holds no data";
        return std::nullopt;
    }
    // One sample is one byte, so the length is also the byte count. The SoundFont builder
    // allocates by this length, and the check bounds it by the file's size.
    if (!inFile(rom, sample.dataOffset, sample.length)) {
        why = "its sample at " + hex(offset) + " is " + std::to_string(sample.length) +
              " samples long, longer than the rest of the file";
        return std::nullopt;
    }
    // The loop runs to the end of the sample, so a start equal to the length would leave it empty.
    // Without the loop flag the start is not used and may hold anything.
    if (sample.looped && sample.loopStart >= sample.length) {
        why = "the loop of its sample at " + hex(offset) + " starts at " +
              std::to_string(sample.loopStart) + ", past the sample's end (" +
              std::to_string(sample.length) + " samples)";
        return std::nullopt;
    }
    // The pitch value counts 1/1024 Hz. The builder shifts it right by 10 for its rate and divides
    // by the result, which must not be 0.
    if (sample.pitchValue < 1024) {
        why = "its sample at " + hex(offset) + " has a rate below 1 Hz";
        return std::nullopt;
    }
    return sample;
}

// One voice that sounds by itself, from the 12 bytes at `entry`.
std::optional<GameVoice> readPlainVoice(const RomImage& rom, std::int32_t entry, std::string& why) {
    // Needed even after the table was checked: a key map can name voice 255, and a drum kit can
    // run on past the end of the file.
    if (!inFile(rom, entry, gameVoiceRecordSize)) {
        why = "its record at " + hex(entry) + " lies outside the file";
        return std::nullopt;
    }
    GameVoice voice;
    voice.type = readByte(rom, entry);
    const std::optional<GameVoiceKind> kind = kindOf(voice.type);
    if (!kind) {
        why = "its kind " + hex(voice.type) + " is not known";
        return std::nullopt;
    }
    // Refusing these keeps nesting to one level, so a table that points at itself cannot send the
    // reader round in circles.
    if (*kind == GameVoiceKind::KeySplit || *kind == GameVoiceKind::DrumKit) {
        why = "a key split or drum kit cannot stand inside another one";
        return std::nullopt;
    }
    voice.kind = *kind;
    // MIDI keys end at 127; a larger byte is taken as 127 so the drum tuning stays in range.
    voice.baseKey = std::min<std::uint8_t>(readByte(rom, std::int64_t{entry} + 1), 127);
    const std::uint8_t third = readByte(rom, std::int64_t{entry} + 3);
    // Kept as raw bytes. Their meaning depends on the kind: per-frame factors for sampled voices,
    // hardware steps for the others.
    voice.envelope = {
        readByte(rom, std::int64_t{entry} + 8), readByte(rom, std::int64_t{entry} + 9),
        readByte(rom, std::int64_t{entry} + 10), readByte(rom, std::int64_t{entry} + 11)};
    // Byte 3 is the sweep for square 1. For the other kinds it is a pan position when its top bit
    // is set: 0xC0 gives 64, the centre, while 0x40 gives no pan.
    if (voice.kind == GameVoiceKind::Square1) {
        voice.sweep = third;
    } else if ((third & 0x80) != 0) {
        voice.panned = true;
        voice.pan = third & 0x7F;
    }
    switch (voice.kind) {
    case GameVoiceKind::Sampled: {
        voice.fixedPitch = (voice.type & fixedPitchFlag) != 0;
        // The pointer sits at byte 4. A sample that cannot be used costs the whole voice, and
        // `why` already holds the reason.
        std::optional<GameSample> sample = readSample(rom, entry + 4, why);
        if (!sample) {
            return std::nullopt;
        }
        voice.sample = *sample;
        break;
    }
    case GameVoiceKind::Square1:
    case GameVoiceKind::Square2:
        // The mask keeps the duty within 0 to 3, which squareWave needs as a table index.
        voice.duty = readByte(rom, std::int64_t{entry} + 4) & 3;
        break;
    case GameVoiceKind::ProgrammableWave: {
        const std::int32_t wave = readGbaPointer(rom, entry + 4);
        // The whole wave must fit, not just its first byte, since it is copied in full below.
        if (wave == noPointer || !inFile(rom, wave, gameWaveSize)) {
            why = "its wave pointer " + hex(readWord(rom, std::int64_t{entry} + 4)) +
                  " points outside the file";
            return std::nullopt;
        }
        voice.waveOffset = wave;
        for (int i = 0; i < gameWaveSize; ++i) {
            voice.wave[static_cast<std::size_t>(i)] = readByte(rom, std::int64_t{wave} + i);
        }
        break;
    }
    case GameVoiceKind::Noise:
        // One bit chooses the period: 1 for the short one, 0 for the long one.
        voice.noisePeriod = readByte(rom, std::int64_t{entry} + 4) & 1;
        break;
    default:
        break;
    }
    return voice;
}

std::string keyRangeText(int low, int high) {
    return low == high ? "key " + std::to_string(low)
                       : "keys " + std::to_string(low) + "-" + std::to_string(high);
}

// The key map has a byte per key naming a voice in the split's own table. Neighbouring keys with
// the same byte become one zone: a map with 0 for keys 0-59 and 1 for 60-127 gives two. A voice
// that returns higher up gets another zone. Failures add warnings, and an instrument left without
// zones is dropped by the caller.
void readKeySplit(const RomImage& rom, std::int32_t entry, const std::string& where,
                  GameInstrument& instrument, std::vector<std::string>& warnings) {
    const std::int32_t voices = readGbaPointer(rom, entry + 4);
    const std::int32_t keyMap = readGbaPointer(rom, entry + 8);
    // Just the first voice is checked here, as the table's length is not stored; readPlainVoice
    // checks each one the map names.
    if (voices == noPointer || !inFile(rom, voices, gameVoiceRecordSize)) {
        warnings.push_back(where + " skipped: its key split's voices " +
                           hex(readWord(rom, std::int64_t{entry} + 4)) + " lie outside the file");
        return;
    }
    if (keyMap == noPointer || !inFile(rom, keyMap, gameVoiceCount)) {
        warnings.push_back(where + " skipped: its key split's key map " +
                           hex(readWord(rom, std::int64_t{entry} + 8)) + " lies outside the file");
        return;
    }
    int low = 0;
    while (low < gameVoiceCount) {
        const std::uint8_t index = readByte(rom, std::int64_t{keyMap} + low);
        int high = low;
        // The bound is tested before the byte is read, so the run stops at key 127 and never reads
        // past the map.
        while (high + 1 < gameVoiceCount &&
               readByte(rom, std::int64_t{keyMap} + high + 1) == index) {
            ++high;
        }
        std::string why;
        if (std::optional<GameVoice> voice =
                readPlainVoice(rom, voices + gameVoiceRecordSize * index, why)) {
            // `false` lets the played key set the pitch, unlike a drum.
            instrument.zones.push_back({low, high, false, *voice});
        } else {
            warnings.push_back(where + ", " + keyRangeText(low, high) + " (split voice " +
                               std::to_string(index) + ") skipped: " + why);
        }
        // Moves past the run whether its voice was kept or skipped, so zones never overlap and the
        // loop ends.
        low = high + 1;
    }
}

// A drum kit has no key map: key k plays record k of the table it points at, each as a zone of a
// single key.
void readDrumKit(const RomImage& rom, std::int32_t entry, const std::string& where,
                 GameInstrument& instrument, std::vector<std::string>& warnings) {
    const std::int32_t voices = readGbaPointer(rom, entry + 4);
    if (voices == noPointer || !inFile(rom, voices, gameVoiceRecordSize)) {
        warnings.push_back(where + " skipped: its drum kit " +
                           hex(readWord(rom, std::int64_t{entry} + 4)) + " lies outside the file");
        return;
    }
    for (int key = 0; key < gameVoiceCount; ++key) {
        const std::int32_t keyEntry = voices + gameVoiceRecordSize * key;
        // The range test guards the read. A record outside the file is not passed over here but
        // goes on to readPlainVoice, which refuses it and gives the warning.
        if (inFile(rom, keyEntry, gameVoiceRecordSize) && isEmptyEntry(rom, keyEntry)) {
            continue;
        }
        std::string why;
        if (std::optional<GameVoice> voice = readPlainVoice(rom, keyEntry, why)) {
            // `true` makes the builder tune the drum to its own base key instead of the key
            // played.
            instrument.zones.push_back({key, key, true, *voice});
        } else {
            warnings.push_back(where + ", drum key " + std::to_string(key) + " skipped: " + why);
        }
    }
}

} // namespace

// Goes through the voices in order and gives an instrument for each that yields at least one zone.
// Problems become warnings opened by `context`; the table returned may be empty, but the call does
// not fail as a whole.
GameVoiceTable readGameVoiceTable(const RomImage& rom, std::int32_t offset,
                                  const std::string& context, std::vector<std::string>& warnings) {
    GameVoiceTable table;
    table.offset = offset;
    if (!inFile(rom, offset, gameVoiceRecordSize)) {
        warnings.push_back(context + ": the voice table at " + hex(offset) +
                           " lies outside the file");
        return table;
    }
    for (int number = 0; number < gameVoiceCount; ++number) {
        const std::int32_t entry = offset + gameVoiceRecordSize * number;
        const std::string where = context + ": voice " + std::to_string(number);
        // Later entries lie further out still, so one warning covers the rest and the loop stops.
        // Voices read before it are kept.
        if (!inFile(rom, entry, gameVoiceRecordSize)) {
            warnings.push_back(context + ": voices " + std::to_string(number) +
                               "-127 skipped: the voice table runs past the end of the file");
            break;
        }
        if (isEmptyEntry(rom, entry)) {
            continue;
        }
        GameInstrument instrument;
        instrument.voiceNumber = number;
        instrument.type = readByte(rom, entry);
        const std::optional<GameVoiceKind> kind = kindOf(instrument.type);
        if (!kind) {
            warnings.push_back(where + " skipped: its kind " + hex(instrument.type) +
                               " is not known");
            continue;
        }
        instrument.kind = *kind;
        if (*kind == GameVoiceKind::KeySplit) {
            readKeySplit(rom, entry, where, instrument, warnings);
        } else if (*kind == GameVoiceKind::DrumKit) {
            readDrumKit(rom, entry, where, instrument, warnings);
        } else {
            std::string why;
            if (std::optional<GameVoice> voice = readPlainVoice(rom, entry, why)) {
                // A plain voice answers to the whole keyboard.
                instrument.zones.push_back({0, 127, false, *voice});
            } else {
                // The voice could not be read, so a bare one with kind and fixed pitch is made to
                // look up the name for the warning.
                GameVoice named;
                named.kind = *kind;
                named.fixedPitch = (instrument.type & fixedPitchFlag) != 0;
                warnings.push_back(where + " (" + gameVoiceKindName(named) + ") skipped: " + why);
            }
        }
        // A split or kit whose voices were refused has no zones. Leaving it out gives the builder
        // its rule that each instrument has a first zone.
        if (!instrument.zones.empty()) {
            table.instruments.push_back(std::move(instrument));
        }
    }
    return table;
}

// Used in warnings and in the SoundFont's instrument names. It looks at nothing but the kind and,
// for samples, the fixed pitch, so a voice filled in that far is enough.
std::string gameVoiceKindName(const GameVoice& voice) {
    switch (voice.kind) {
    case GameVoiceKind::Sampled:
        return voice.fixedPitch ? "fixed-pitch sample" : "sample";
    case GameVoiceKind::Square1:
        return "square 1";
    case GameVoiceKind::Square2:
        return "square 2";
    case GameVoiceKind::ProgrammableWave:
        return "wave";
    case GameVoiceKind::Noise:
        return "noise";
    case GameVoiceKind::KeySplit:
        return "key split";
    case GameVoiceKind::DrumKit:
        return "drum kit";
    }
    // Reached just by a value outside the enum; the cases above cover its named kinds.
    return "voice";
}

} // namespace vemmo

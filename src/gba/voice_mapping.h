// How the kind of a voice (sampled instrument, drum kit, noise, square and wave generators)
// becomes MIDI: the channel of its notes, its keys, its drum-kit programs, its velocities and
// volumes; and the note-name and pan texts of the track display.
#pragma once

#include "catalog/instrument_map.h"
#include "util/number_text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemmo {

struct Program;

// Values of `program` that mark the kinds of the console's own sound generators.
inline constexpr int drumKitProgram = 128;
inline constexpr int noiseProgram = 129;
inline constexpr int squareWave1Program = 252;
inline constexpr int squareWave2Program = 253;
inline constexpr int waveProgram = 254;
inline constexpr int drumChannel = 9;
// What `drumChannelProgram` holds when no program has been selected there in this song.
inline constexpr int noDrumChannelProgram = 255;

// The voice table has 128 entries; a voice number above them uses the entry of its low 7 bits.
inline const VoiceEntry& voiceEntryOf(const InstrumentMap& map, int voice) {
    return map.voiceTable[static_cast<std::size_t>(voice) & 0x7F];
}

// Drum kits are 128 and 130-251; 129 is the noise generator.
constexpr bool isDrumKit(int program) {
    return program == drumKitProgram || (program >= 130 && program <= 251);
}

// The "Chan" text of a voice kind: DIR, NOI, SQ1, SQ2 or TRI.
const char* voiceKindText(int program);

// MIDI channel of the notes of a voice played by the track in `slot`.
constexpr int noteChannelOf(int program, int slot) {
    return (program >= drumKitProgram && program <= 251) ? drumChannel : slot;
}

// The MIDI key of a raw key (key shift and key offset applied). Drum and noise keys go through
// their key maps, which hold only raw keys 0-127; any other raw key stays outside the MIDI range
// and is never sent.
inline int mappedKey(int program, int rawKey, const InstrumentMap& map) {
    if (program < drumKitProgram || rawKey < 0 || rawKey > 127) {
        return rawKey;
    }
    if (program == noiseProgram) {
        return map.noiseKeyMap[static_cast<std::size_t>(rawKey)];
    }
    if (isDrumKit(program)) {
        return map.drumKeyMap[static_cast<std::size_t>(rawKey)];
    }
    return rawKey;
}

// The table of drum-kit programs selected on the drum channel before a note, by raw key; none for
// voices that do not sound on the drum channel.
inline const std::array<std::uint8_t, 128>* kitProgramsOf(int program, const InstrumentMap& map) {
    if (program == noiseProgram) {
        return &map.noiseProgramMap;
    }
    if (isDrumKit(program)) {
        return &map.drumProgramMap;
    }
    return nullptr;
}

// Velocity 0-127 of a chord note with velocity value `velocity` (0-255) on a track of volume
// `volume`: a sampled voice's as it is; generators' times 1.5; drums', noise's and generators'
// scaled by the volume.
inline int noteVelocity(int velocity, int volume, int program) {
    constexpr int midiDataLimit = 127;
    if (program < drumKitProgram) {
        return velocity < midiDataLimit ? velocity : midiDataLimit;
    }
    double value = program >= squareWave1Program ? velocity * 1.5 : velocity;
    value = value * volume / 127.0;
    const int rounded = roundHalfEven(value);
    return rounded < midiDataLimit ? rounded : midiDataLimit;
}

// Value 0-127 of controller 7 for the track's volume `volume`.
int volumeValue(int volume, int program);

// The voice change of the track in `slot` to its current `voice`: "Voic" and "Chan" cells and the
// program messages of the voice's kind.
void changeVoice(Program& program, int slot);

inline constexpr std::string_view noteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                   "F#", "G",  "G#", "A",  "A#", "B"};

// "/C5", "/C#10": the name of every key 0-127 after a "/", made once at compile time, so that a
// chord's "Note" text takes one fixed-size copy a note.
struct NoteNameTexts {
    std::array<std::array<char, 5>, 128> texts{};
    std::array<std::uint8_t, 128> lengths{};

    constexpr NoteNameTexts() {
        for (int key = 0; key < 128; ++key) {
            auto& text = texts[static_cast<std::size_t>(key)];
            std::size_t length = 0;
            text[length++] = '/';
            for (const char c : noteNames[key % 12]) {
                text[length++] = c;
            }
            const int octave = key / 12;
            if (octave >= 10) {
                text[length++] = '1';
            }
            text[length++] = static_cast<char>('0' + octave % 10);
            lengths[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(length);
        }
    }
};
inline constexpr NoteNameTexts noteNameTexts{};

// A key as the display shows it: "C5", "C#5", or its number when note numbers are shown.
std::string noteNameText(int key, bool showNoteNumbers);
// The same, appended to `text`, after a "/" when `joined`.
void appendNoteName(std::string& text, int key, bool showNoteNumbers, bool joined = false);

// "C" at the centre 64, "L<n>" left of it, "R<n>" right of it.
std::string panText(int pan);
// The same, without a string, for the cell written at every pan change.
NumberDigits panDigits(int pan);

} // namespace vemmo

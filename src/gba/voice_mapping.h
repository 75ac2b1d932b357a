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
int noteChannelOf(int program, int slot);

// The MIDI key of a raw key (key shift and key offset applied). Drum and noise keys go through
// their key maps, which hold only raw keys 0-127; any other raw key stays outside the MIDI range
// and is never sent.
int mappedKey(int program, int rawKey, const InstrumentMap& map);

// The table of drum-kit programs selected on the drum channel before a note, by raw key; none for
// voices that do not sound on the drum channel.
const std::array<std::uint8_t, 128>* kitProgramsOf(int program, const InstrumentMap& map);

// Velocity 0-127 of a chord note with velocity value `velocity` on a track of volume `volume`.
int noteVelocity(int velocity, int volume, int program);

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

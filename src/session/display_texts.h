// The note-name and pan texts of the track display, and the MIDI channel numbers both engines
// use.
#pragma once

#include "util/number_text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemmo {

// The General MIDI drum channel; no track ever plays on it, drums and noise do.
inline constexpr int drumChannel = 9;

// What `drumChannelProgram` holds when no program has been selected there in this song.
inline constexpr int noDrumChannelProgram = 255;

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

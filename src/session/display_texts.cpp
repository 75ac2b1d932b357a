// The note-name and pan texts of the track display.
#include "session/display_texts.h"

#include "session/display_cells.h"

namespace vemmo {

// Note names and pan texts are each made in one place, appendNoteName and panDigits; the
// string-returning forms only wrap these, so both forms give the same text.
std::string noteNameText(int key, bool showNoteNumbers) {
    std::string text;
    appendNoteName(text, key, showNoteNumbers);
    return text;
}

void appendNoteName(std::string& text, int key, bool showNoteNumbers, bool joined) {
    if (showNoteNumbers) {
        appendDecimal(text, key, joined);
        return;
    }
    if (key >= 0 && key < 128) {
        const auto i = static_cast<std::size_t>(key);
        // Table entries start with "/", so an unjoined name begins one character in and is one
        // shorter: key 61 is stored as "/C#5" and gives "C#5".
        const std::size_t skip = joined ? 0 : 1;
        text.append(noteNameTexts.texts[i].data() + skip, noteNameTexts.lengths[i] - skip);
        return;
    }
    if (joined) {
        text += '/';
    }
    // Keys past the table follow its pattern: 130 gives "A#" (remainder 10) and octave 10.
    text.append(noteNames[key % 12]);
    text.append(decimalDigits(key / 12).view());
}

std::string panText(int pan) {
    return std::string(panDigits(pan).view());
}

NumberDigits panDigits(int pan) {
    NumberDigits text;
    if (pan == 64) {
        text.buffer[0] = 'C';
        text.length = 1;
        return text;
    }
    text.buffer[0] = pan < 64 ? 'L' : 'R';
    // The distance from 64 is taken as a positive number, since the letter tells the side: 52
    // gives "L12", 100 gives "R36".
    const NumberDigits offset = decimalDigits(pan < 64 ? 64 - pan : pan - 64);
    std::copy(offset.buffer.begin(),
              offset.buffer.begin() + static_cast<std::ptrdiff_t>(offset.length),
              text.buffer.begin() + 1);
    text.length = offset.length + 1;
    return text;
}

} // namespace vemmo

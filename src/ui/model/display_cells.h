// The writers of the display cells that the engines update at every tick and event. Each does
// nothing when no display is shown, and formats without allocating; a cell that already shows
// the number is not written again.
#pragma once

#include "program.h"
#include "util/number_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vemmo {

// The texts of the small numbers the cells show most (velocities, volumes, keys), each after a
// "/", made once at compile time: a chord's cells are appended to at every note, and one append
// of "/12" costs half of two.
struct SmallNumberTexts {
    std::array<std::array<char, 4>, 256> texts{};
    std::array<std::uint8_t, 256> lengths{};

    constexpr SmallNumberTexts() {
        for (int value = 0; value < 256; ++value) {
            const int digits = value >= 100 ? 3 : (value >= 10 ? 2 : 1);
            auto& text = texts[static_cast<std::size_t>(value)];
            text[0] = '/';
            for (int rest = value, at = digits; at >= 1; --at, rest /= 10) {
                text[static_cast<std::size_t>(at)] = static_cast<char>('0' + rest % 10);
            }
            lengths[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(digits + 1);
        }
    }
    // The text of `value` (0-255), after a "/" when `joined`.
    constexpr std::string_view text(int value, bool joined) const {
        const auto i = static_cast<std::size_t>(value);
        const std::size_t skip = joined ? 0 : 1;
        return {texts[i].data() + skip, lengths[i] - skip};
    }
};
inline constexpr SmallNumberTexts smallNumberTexts{};

// Appends the decimal text of `value` to `text`, after a "/" when `joined`.
inline void appendDecimal(std::string& text, std::int32_t value, bool joined = false) {
    if (value >= 0 && value < 256) {
        text.append(smallNumberTexts.text(value, joined));
        return;
    }
    if (joined) {
        text += '/';
    }
    text.append(decimalDigits(value).view());
}

inline TrackDisplayRow& displayRow(Program& program, int slot) {
    return program.window.rows[static_cast<std::size_t>(slot)];
}

inline void showDecimalCell(Program& program, int slot, TrackCell cell, std::int32_t value) {
    TrackDisplayRow& row = displayRow(program, slot);
    if (program.displayShown && !row.showsNumber(cell, value)) {
        if (value >= 0 && value < 256) {
            const std::string_view text = smallNumberTexts.text(value, false);
            std::string& shown = row.texts[static_cast<std::size_t>(cell)];
            if (shown.size() != text.size()) {
                row.setNumberText(cell, value, text);
                return;
            }
            // As many digits as shown: written over them in place, as in showHexCell.
            for (std::size_t i = 0; i < text.size(); ++i) {
                shown[i] = text[i];
            }
            row.numbers[static_cast<std::size_t>(cell)] = value;
        } else {
            row.setNumberText(cell, value, decimalDigits(value).view());
        }
    }
}

inline void showHexCell(Program& program, int slot, TrackCell cell, std::int32_t value) {
    TrackDisplayRow& row = displayRow(program, slot);
    if (!program.displayShown || row.showsNumber(cell, value)) {
        return;
    }
    // The "Loc" of a moving track changes at nearly every step but keeps its number of digits:
    // the digits (as hexDigits makes them) are written over the old ones in place.
    std::string& shown = row.texts[static_cast<std::size_t>(cell)];
    auto bits = static_cast<std::uint32_t>(value);
    const auto count = static_cast<std::size_t>(bits == 0 ? 1 : (std::bit_width(bits) + 3) / 4);
    if (shown.size() != count) {
        row.setNumberText(cell, value, hexDigits(value).view());
        return;
    }
    char* digits = shown.data();
    for (std::size_t i = count; i > 0; --i, bits >>= 4) {
        digits[i - 1] = "0123456789ABCDEF"[bits & 0xF];
    }
    row.numbers[static_cast<std::size_t>(cell)] = value;
}

// A cell whose text is made from `value` by `textOf` (such as the pan's "L12"), which returns a
// string or NumberDigits.
template <typename TextOf>
void showCellOf(Program& program, int slot, TrackCell cell, std::int32_t value, TextOf textOf) {
    TrackDisplayRow& row = displayRow(program, slot);
    if (program.displayShown && !row.showsNumber(cell, value)) {
        const auto text = textOf(value);
        if constexpr (std::is_same_v<std::decay_t<decltype(text)>, NumberDigits>) {
            row.setNumberText(cell, value, text.view());
        } else {
            row.setNumberText(cell, value, text);
        }
    }
}

inline void showTextCell(Program& program, int slot, TrackCell cell, std::string_view text) {
    TrackDisplayRow& row = displayRow(program, slot);
    if (program.displayShown && row.text(cell) != text) {
        row.setText(cell, std::string(text));
    }
}

// A field of the song display that shows a decimal number.
inline void showSongNumber(const Program& program, std::string& field, std::int32_t value) {
    if (!program.displayShown) {
        return;
    }
    const NumberDigits digits = decimalDigits(value);
    if (field != digits.view()) {
        field.assign(digits.view());
    }
}

} // namespace vemmo

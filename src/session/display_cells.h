// The writers of the display cells that the engines update at every tick and event. Each does
// nothing when no display is shown; a number cell keeps the number and makes its text when the
// text is read (TrackDisplayRow::text).
#pragma once

#include "session/player.h"
#include "util/number_text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

inline TrackDisplayRow& displayRow(Player& player, int slot) {
    return player.display.rows[static_cast<std::size_t>(slot)];
}

// The formats of number cells.
inline void formatDecimal(std::string& text, std::int32_t value) {
    text.clear();
    appendDecimal(text, value);
}
inline void formatHex(std::string& text, std::int32_t value) {
    text.clear();
    text.append(hexDigits(value).view());
}

inline void showDecimalCell(Player& player, int slot, TrackCell cell, std::int32_t value) {
    if (player.displayShown) {
        displayRow(player, slot).setNumber(cell, value, formatDecimal);
    }
}

inline void showHexCell(Player& player, int slot, TrackCell cell, std::int32_t value) {
    if (player.displayShown) {
        displayRow(player, slot).setNumber(cell, value, formatHex);
    }
}

// A cell whose text `format` makes from `value` (such as the pan's "L12").
inline void showCellOf(Player& player, int slot, TrackCell cell, std::int32_t value,
                       CellFormat format) {
    if (player.displayShown) {
        displayRow(player, slot).setNumber(cell, value, format);
    }
}

inline void showTextCell(Player& player, int slot, TrackCell cell, std::string_view text) {
    TrackDisplayRow& row = displayRow(player, slot);
    if (player.displayShown && row.text(cell) != text) {
        row.setText(cell, std::string(text));
    }
}

// A field of the song display that shows a decimal number. The loop count and the tempo are
// shown at every tick and rarely change: a small number is compared with the field as it stands,
// digit by digit.
inline void showSongNumber(const Player& player, std::string& field, std::int32_t value) {
    if (!player.displayShown) {
        return;
    }
    if (value >= 0 && value < 256) {
        const std::string_view text = smallNumberTexts.text(value, false);
        bool same = field.size() == text.size();
        for (std::size_t i = 0; same && i < text.size(); ++i) {
            same = field[i] == text[i];
        }
        if (!same) {
            field.assign(text);
        }
        return;
    }
    const NumberDigits digits = decimalDigits(value);
    if (field != digits.view()) {
        field.assign(digits.view());
    }
}

} // namespace vemmo

// The number rules every text field and data file of Vemmo shares: the leading-number reader,
// round half to even, and upper-case hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemmo {

// Reads the number at the start of a text the way the window's fields are read: blanks are
// ignored wherever they stand; "&H" (either case) introduces hexadecimal digits, whose value is
// taken as a 32-bit two's-complement pattern ("&HFFFFFFFF" is -1); otherwise a decimal number
// with sign, decimal point and exponent. Reading stops at the first character that does not fit;
// a text without a number gives 0.
double readLeadingNumber(std::string_view text);

// Nearest integer, halves to the even neighbour; values beyond the 32-bit range are limited to it
// and NaN gives 0. Whatever the floating-point rounding mode. Inline: the engines round at
// every wait and note.
inline std::int32_t roundHalfEven(double value) {
    if (!(value > -2147483648.0 && value < 2147483647.0)) {
        if (value != value) {
            return 0;
        }
        return value > 0 ? std::int32_t{2147483647} : std::int32_t{-2147483647 - 1};
    }
    // Within this range the truncation is exact, and so is the fraction above the floor.
    auto below = static_cast<std::int64_t>(value);
    if (static_cast<double>(below) > value) {
        --below;
    }
    const double fraction = value - static_cast<double>(below);
    if (fraction > 0.5 || (fraction == 0.5 && below % 2 != 0)) {
        return static_cast<std::int32_t>(below + 1);
    }
    return static_cast<std::int32_t>(below);
}

// readLeadingNumber followed by roundHalfEven.
std::int32_t readLeadingInteger(std::string_view text);

// Upper-case hexadecimal without prefix or leading zeros; a negative value gives its 8-digit
// two's-complement form (-1 gives "FFFFFFFF").
std::string hexText(std::int32_t value);

// How the window's fields keep song numbers and offsets: "&H" and hexText ("&H15E").
std::string hexFieldText(std::int32_t value);

// The digits of a number written into a small buffer, for the display cells that are written at
// every tick: formatting there must not allocate.
struct NumberDigits {
    std::array<char, 12> buffer{};
    std::size_t length = 0;
    std::string_view view() const { return {buffer.data(), length}; }
};

// The text of hexText, and the decimal text of std::to_string, without a string.
NumberDigits hexDigits(std::int32_t value);
NumberDigits decimalDigits(std::int32_t value);

// The shortest decimal text of a number as the window shows it: 3, 0, 2.5, -1.25.
std::string shortDecimalText(double value);

} // namespace vemmo

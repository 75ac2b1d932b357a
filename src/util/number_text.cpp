// Leading-number reader, rounding and hexadecimal text.
#include "util/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vemmo {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hexadecimal digit, which the callers take as the end of
// the number.
int hexDigitValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Most numbers are a sign and a few digits: up to 15 digits their value is exact in a double, the
// same strtod would give (with -0 for "-0"), and needs no copy of the text.
bool readPlainDigits(std::string_view text, double& value) {
    // Sixteen characters hold a sign and 15 digits. Sixteen digits without a sign pass too and
    // stay far inside the 64-bit range, so the sum below cannot overflow.
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) {
        return false;
    }
    std::int64_t whole = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
        whole = whole * 10 + (text[i] - '0');
    }
    // The sign is applied after the conversion because an integer has no negative zero.
    value = text[0] == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
    return true;
}

// "&H" and hexadecimal digits without a blank: the value the general reader gives, without its
// copy of the text.
bool readPlainHex(std::string_view text, double& value) {
    if (text.size() < 2 || text[0] != '&' || (text[1] != 'H' && text[1] != 'h')) {
        return false;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            // More digits may follow the blank: "&H1 F" is 31 to the general reader, and stopping
            // here would give 1.
            if (isBlank(text[i])) {
                return false;
            }
            break;
        }
        // Unsigned arithmetic wraps, so the last eight digits count: "&H123456789" leaves
        // 0x23456789.
        bits = bits * 16u + static_cast<std::uint32_t>(digit);
    }
    // The 32 bits are read as a signed number: "&HFFFFFFFF" is -1, while "&HFFFF" is 65535.
    value = static_cast<double>(static_cast<std::int32_t>(bits));
    return true;
}

} // namespace

// Tries the two readers that need no copy, then removes all blanks and parses what is left, so "1
// 2" reads as 12. Text after the number is ignored, and text that starts with no number gives 0.
double readLeadingNumber(std::string_view text) {
    if (double plain = 0; readPlainDigits(text, plain)) {
        return plain;
    }
    if (double hex = 0; readPlainHex(text, hex)) {
        return hex;
    }
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isBlank(c)) {
            compact.push_back(c);
        }
    }
    // Reached when blanks stopped the quick reader, as in "& H1F", which gives 31. Both readers
    // must agree on wrapping and sign.
    if (compact.size() >= 2 && compact[0] == '&' && (compact[1] == 'H' || compact[1] == 'h')) {
        std::uint32_t value = 0;
        for (std::size_t i = 2; i < compact.size(); ++i) {
            int digit = hexDigitValue(compact[i]);
            if (digit < 0) {
                break;
            }
            value = value * 16u + static_cast<std::uint32_t>(digit);
        }
        return static_cast<double>(static_cast<std::int32_t>(value));
    }
    // Decimal: [sign] digits [. digits] [E|D [sign] digits]; the longest prefix of that shape.
    std::string number;
    std::size_t i = 0;
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) {
        number.push_back(compact[i++]);
    }
    bool anyDigit = false;
    while (i < compact.size() && isDigit(compact[i])) {
        number.push_back(compact[i++]);
        anyDigit = true;
    }
    if (i < compact.size() && compact[i] == '.') {
        number.push_back(compact[i++]);
        while (i < compact.size() && isDigit(compact[i])) {
            number.push_back(compact[i++]);
            anyDigit = true;
        }
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers, but "." or "-"
    // alone is 0.
    if (!anyDigit) {
        return 0.0;
    }
    // strtod does not know D as an exponent letter, so either letter is rewritten as "e": "1D3"
    // becomes "1e3", which is 1000.
    if (i < compact.size() &&
        (compact[i] == 'E' || compact[i] == 'e' || compact[i] == 'D' || compact[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) {
            exponent.push_back(compact[j++]);
        }
        bool exponentDigit = false;
        while (j < compact.size() && isDigit(compact[j])) {
            exponent.push_back(compact[j++]);
            exponentDigit = true;
        }
        // The exponent is collected apart and joined once it has a digit, so "12E+" stays 12.
        if (exponentDigit) {
            number += exponent;
        }
    }
    double value = std::strtod(number.c_str(), nullptr);
    // Overflow gives infinity, which is replaced by the largest finite value of the same sign, as
    // for "1E999".
    if (!std::isfinite(value)) {
        return value > 0 ? std::numeric_limits<double>::max()
                         : std::numeric_limits<double>::lowest();
    }
    return value;
}

// The whole number is read before rounding, so "1E2" gives 100, not 1.
std::int32_t readLeadingInteger(std::string_view text) {
    return roundHalfEven(readLeadingNumber(text));
}

std::string hexText(std::int32_t value) {
    return std::string(hexDigits(value).view());
}

// readLeadingNumber turns this text back into the same value: -1 becomes "&HFFFFFFFF" and reads as
// -1.
std::string hexFieldText(std::int32_t value) {
    return "&H" + hexText(value);
}

NumberDigits hexDigits(std::int32_t value) {
    NumberDigits digits;
    const auto bits = static_cast<std::uint32_t>(value);
    // One digit for every started group of four bits; 0 has one digit too.
    const int count = bits == 0 ? 1 : (std::bit_width(bits) + 3) / 4;
    // Writes the highest digit first: 0x1F has five significant bits, hence two digits, taken with
    // shifts of 4 and 0. Negative values have eight digits.
    for (int i = 0; i < count; ++i) {
        digits.buffer[static_cast<std::size_t>(i)] =
            "0123456789ABCDEF"[(bits >> (4 * (count - 1 - i))) & 0xF];
    }
    digits.length = static_cast<std::size_t>(count);
    return digits;
}

NumberDigits decimalDigits(std::int32_t value) {
    NumberDigits digits;
    const auto end =
        std::to_chars(digits.buffer.data(), digits.buffer.data() + digits.buffer.size(), value).ptr;
    // to_chars writes no terminating null, so the length comes from its end pointer.
    digits.length = static_cast<std::size_t>(end - digits.buffer.data());
    return digits;
}

std::string shortDecimalText(double value) {
    // 15 significant digits is what a double holds exactly; %g drops trailing zeros.
    char buffer[40];
    // Rounding to 15 digits hides binary residue: 0.1 + 0.2 prints as "0.3".
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    // Negative zero, which readLeadingNumber returns for "-0", is shown without its sign.
    if (text == "-0") {
        text = "0";
    }
    return text;
}

} // namespace vemmo

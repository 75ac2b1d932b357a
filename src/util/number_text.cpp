// Leading-number reader, rounding and hexadecimal text.
#include "util/number_text.h"

#include <cfenv>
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

} // namespace

double readLeadingNumber(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isBlank(c)) {
            compact.push_back(c);
        }
    }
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
    if (!anyDigit) {
        return 0.0;
    }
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
        if (exponentDigit) {
            number += exponent;
        }
    }
    double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) {
        return value > 0 ? std::numeric_limits<double>::max()
                         : std::numeric_limits<double>::lowest();
    }
    return value;
}

std::int32_t roundHalfEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
    const int savedMode = std::fegetround();
    if (savedMode != FE_TONEAREST) {
        std::fesetround(FE_TONEAREST);
    }
    double rounded = std::nearbyint(value);
    if (savedMode != FE_TONEAREST) {
        std::fesetround(savedMode);
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t readLeadingInteger(std::string_view text) {
    return roundHalfEven(readLeadingNumber(text));
}

std::string hexText(std::int32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%X",
                  static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return buffer;
}

std::string shortDecimalText(double value) {
    // 15 significant digits is what a double holds exactly; %g drops trailing zeros.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    if (text == "-0") {
        text = "0";
    }
    return text;
}

} // namespace vemmo

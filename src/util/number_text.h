// The number rules every text field and data file of Vemmo shares: the leading-number reader,
// round half to even, and upper-case hexadecimal text.
#pragma once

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
// and NaN gives 0.
std::int32_t roundHalfEven(double value);

// readLeadingNumber followed by roundHalfEven.
std::int32_t readLeadingInteger(std::string_view text);

// Upper-case hexadecimal without prefix or leading zeros; a negative value gives its 8-digit
// two's-complement form (-1 gives "FFFFFFFF").
std::string hexText(std::int32_t value);

// The shortest decimal text of a number as the window shows it: 3, 0, 2.5, -1.25.
std::string shortDecimalText(double value);

} // namespace vemmo

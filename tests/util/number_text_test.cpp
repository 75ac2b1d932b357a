/*
 * Checks the conversions between numbers and text: reading the number a text starts with, rounding
 * a double to 32 bits, and writing hexadecimal and decimal forms. Most tests run a table of inputs
 * and print the input on a mismatch. Two of them take the standard library as their reference
 * instead, strtod for plain digits and nearbyint for rounding. The rounding test changes the
 * thread's floating-point mode, so it sets the mode back before it compares and again at the end.
 */
#include "util/number_text.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace vemmo {
namespace {

struct LeadingCase {
    const char* text;
    double value;
};

TEST(ReadLeadingNumber, ReadsTheNumberAtTheStartOfATextByTheFieldRules) {
    // The hexadecimal digits form a signed 32-bit value, so &HFFFFFFFF is -1. In the decimal forms
    // D marks an exponent as E does (2D2 is 200), and a mark without digits after it is dropped:
    // 3E+ reads as 3. A text without a number gives 0.
    const LeadingCase cases[] = {
        {"&H1A", 26.0},
        {"&h1a", 26.0},
        {" & H 1 F ", 31.0},
        {"&HFFFFFFFF", -1.0},
        {"&H80000000", -2147483648.0},
        {"&H", 0.0},
        {"&HG1", 0.0},
        {"&H12Z9", 18.0},
        {"&H12 3", 0x123}, // blanks among the digits are skipped
        {"&H1\t5", 0x15},
        {"&H 15", 0x15},
        {"&H1G 2", 1.0},      // the digits end at the G, whatever follows
        {"&H100000001", 1.0}, // past 32 bits, the bits wrap
        {"&H015E", 0x15E},
        {"42", 42.0},
        {"  4 2 x", 42.0},
        {"-7", -7.0},
        {"+3.5", 3.5},
        {".25", 0.25},
        {"1E3", 1000.0},
        {"2D2", 200.0},
        {"1.5e-1", 0.15},
        {"3E", 3.0},
        {"3E+", 3.0},
        {"", 0.0},
        {"abc", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"7.", 7.0},
    };
    for (const auto& c : cases) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place; exact equality is checked for
        // plain digits in the next test.
        EXPECT_DOUBLE_EQ(readLeadingNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// Plain digits take a shorter way than the other forms; the value must be the one strtod gives,
// to the bit and the sign of zero, at every length up to where the shorter way stops.
TEST(ReadLeadingNumber, PlainDigitsReadExactlyAsStrtodReadsThem) {
    // Integers of 15 digits fit a double exactly, while 9999999999999999 lies above 2^53 and has
    // to be rounded as strtod rounds it. A lone sign is no number and gives plain 0, whereas "-0"
    // keeps its minus.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "+0",
                                      "007",
                                      "-007",
                                      "+12",
                                      "9",
                                      "-1",
                                      "65535",
                                      "4294967296",
                                      "999999999999999",
                                      "-999999999999999",
                                      "9999999999999999",
                                      "12345678901234567",
                                      "+",
                                      "-",
                                      "1-",
                                      "--1",
                                      "1 2"};
    std::string digits;
    for (int length = 1; length <= 18; ++length) {
        // Adds one digit per round, 7, 74, 741, 7418 and so on, which covers the lengths 1 to 18
        // with both signs.
        digits += static_cast<char>('0' + (length * 7) % 10);
        texts.push_back(digits);
        texts.push_back("-" + digits);
    }
    for (const std::string& text : texts) {
        // strtod reads the blanks out as the field rules do only for these texts without any.
        const std::string compact = text == "1 2" ? "12" : text;
        const double expected = std::strtod(compact.c_str(), nullptr);
        const double value = readLeadingNumber(text);
        EXPECT_EQ(value, expected) << '"' << text << '"';
        // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << '"' << text << '"';
    }
}

TEST(ReadLeadingNumber, HugeDecimalStaysFinite) {
    // strtod would give infinity here; the reader stops at the largest finite double, and the
    // integer form at the ends of the 32-bit range.
    EXPECT_EQ(readLeadingNumber("1E999"), std::numeric_limits<double>::max());
    EXPECT_EQ(readLeadingInteger("1E999"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(readLeadingInteger("-1E999"), std::numeric_limits<std::int32_t>::min());
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
    // A half goes to the even side, so 1.5 and 2.5 both give 2. Values out of range stop at the
    // ends, and NaN gives 0. The lowest value is written as a subtraction because 2147483648 does
    // not fit an int.
    const std::pair<double, std::int32_t> cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {-2.6, -3},
        {1e12, 2147483647},
        {-1e12, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(roundHalfEven(value), expected) << value;
    }
    // The integer reader rounds by the same rule: 2.5 gives 2, not 3.
    EXPECT_EQ(readLeadingInteger("2.5"), 2);
    EXPECT_EQ(readLeadingInteger("&H10"), 16);
}

TEST(RoundHalfEven, AgreesWithRoundingToNearestEvenWhateverTheRoundingMode) {
    // Halves, near-halves and the values the engines round (lengths times 0.75, velocities
    // times 1.5 and volume / 127), up to the ends of the range.
    std::vector<double> values = {2147483646.5, 2147483645.5,        -2147483647.5,     1e-300,
                                  -1e-300,      0.49999999999999994, 4503599627370495.5};
    // The steps give the halves from -1500 to 1500, and nextafter adds the closest double on
    // either side of each, where adding 0.5 and cutting off would be most likely to go wrong.
    for (int i = -3000; i <= 3000; ++i) {
        values.push_back(i / 2.0);
        values.push_back(i * 0.75);
        values.push_back(i * 1.5 / 127.0);
        values.push_back(std::nextafter(i / 2.0, 1e9));
        values.push_back(std::nextafter(i / 2.0, -1e9));
    }
    const int savedMode = std::fegetround();
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const double value : values) {
            // nearbyint follows the current mode, so the expected value is worked out in
            // round-to-nearest, and the mode under test is set just for the call to roundHalfEven.
            std::fesetround(FE_TONEAREST);
            // Both limits are exact as doubles, so the cast below stays in range. For example,
            // 2147483646.5 becomes 2147483646, the even neighbour.
            const double expected = std::clamp(std::nearbyint(value), -2147483648.0, 2147483647.0);
            std::fesetround(mode);
            const std::int32_t rounded = roundHalfEven(value);
            // Back to the usual mode before the assertion, which may leave the test at once.
            std::fesetround(FE_TONEAREST);
            ASSERT_EQ(rounded, static_cast<std::int32_t>(expected)) << value << " mode " << mode;
        }
    }
    std::fesetround(savedMode);
}

TEST(HexText, UpperCaseWithoutLeadingZerosAndTwosComplementForNegatives) {
    EXPECT_EQ(hexText(0), "0");
    EXPECT_EQ(hexText(0x455C8C), "455C8C");
    EXPECT_EQ(hexText(255), "FF");
    EXPECT_EQ(hexText(-1), "FFFFFFFF");
    EXPECT_EQ(hexText(std::numeric_limits<std::int32_t>::min()), "80000000");
}

TEST(NumberDigits, TheTextsOfHexTextAndToStringWithoutAString) {
    // The lowest value is among them because its positive counterpart does not fit 32 bits, so a
    // plain negation would overflow.
    const std::int32_t values[] = {0,
                                   1,
                                   9,
                                   10,
                                   255,
                                   -1,
                                   -64,
                                   0x455C8C,
                                   1000000000,
                                   0x7FFFFFFF,
                                   12345,
                                   -12345,
                                   std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t value : values) {
        EXPECT_EQ(hexDigits(value).view(), hexText(value)) << value;
        EXPECT_EQ(decimalDigits(value).view(), std::to_string(value)) << value;
    }
    // 0x100000000 minus 0x40 is FFFFFFC0.
    EXPECT_EQ(hexDigits(-64).view(), "FFFFFFC0");
}

TEST(ShortDecimalText, DropsTrailingZeros) {
    EXPECT_EQ(shortDecimalText(3.0), "3");
    EXPECT_EQ(shortDecimalText(2.5), "2.5");
    // Negative zero is written without its sign.
    EXPECT_EQ(shortDecimalText(-0.0), "0");
    EXPECT_EQ(shortDecimalText(-1.25), "-1.25");
}

} // namespace
} // namespace vemmo

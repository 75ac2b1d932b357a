// How vemmo-cli reads the values of its options: one reading of a song number for every
// subcommand, whole numbers checked in words, and the engine names.
#include "catalog/catalog.h"
#include "cli/cli_commands.h"
#include "engines/engine_table.h"
#include "util/number_text.h"
#include "util/text.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vemmo::cli {

namespace {

// Empty text is refused explicitly, because all_of is true over no characters and a bare "&H"
// would pass as a number. The cast is needed since the character tests are undefined for negative
// char values.
bool allOf(const std::string& text, int (*test)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

// The digits after "&H" or "0x" (any case), or nothing when the text has no such prefix.
std::optional<std::string> hexDigitsAfterPrefix(const std::string& text) {
    // Keeps text[1] below within the text.
    if (text.size() < 2) {
        return std::nullopt;
    }
    const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    if ((text[0] == '&' && second == 'H') || (text[0] == '0' && second == 'X')) {
        // A bare prefix gives an empty string rather than nothing: the caller then knows the
        // prefix was there and refuses the missing digits itself.
        return text.substr(2);
    }
    return std::nullopt;
}

// The caller must have checked that every character is a digit of `base`, as no check is made
// here. "15E" in base 16 goes 1, 1 * 16 + 5 = 21, 21 * 16 + 14 = 350.
std::optional<std::int64_t> digitsValue(const std::string& digits, int base) {
    // More digits than 65535 needs are out of range whatever they are; this keeps the value small.
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        value = value * base + digit;
        // Tested after each digit, so the value never exceeds 0xFFFFFF before the next
        // multiplication and cannot overflow, however long the text is. Leading zeros do no harm:
        // "0000015E" is still 350.
        if (value > 0xFFFFFF) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

std::int32_t readCommandLineNumber(const std::string& text) {
    const std::string trimmed = trimBlanks(text);
    // "0x15E" is passed on as "&H15E", the form readLeadingInteger knows. A bare "0x" has no
    // digits to pass on and goes through unchanged.
    if (trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) {
        return readLeadingInteger("&H" + trimmed.substr(2));
    }
    return readLeadingInteger(trimmed);
}

// The order of the tests decides the meaning. Four hexadecimal digits come first, so "0350" is
// 0x0350 = 848 while "350" is decimal 350. "0x15" also has four characters, but x is no
// hexadecimal digit, so it reaches the prefix test and gives 21. "12345" fits no form and gives
// nothing.
std::optional<std::int32_t> readSongNumber(const std::string& text) {
    const std::string trimmed = trimBlanks(text);
    std::optional<std::int64_t> value;
    if (trimmed.size() == 4 && allOf(trimmed, std::isxdigit)) {
        value = digitsValue(trimmed, 16);
    } else if (const auto digits = hexDigitsAfterPrefix(trimmed)) {
        if (allOf(*digits, std::isxdigit)) {
            value = digitsValue(*digits, 16);
        }
    } else if (trimmed.size() <= 3 && allOf(trimmed, std::isdigit)) {
        value = digitsValue(trimmed, 10);
    }
    // digitsValue lets values up to 0xFFFFFF through, so the real limit is applied here: "&H10000"
    // is 65536 and is refused.
    if (!value || *value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

CLI::Validator songNumberCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // To CLI11 an empty string means the value is accepted. The text itself is left as
            // typed, so a command still has to convert it with readSongNumber.
            if (readSongNumber(text)) {
                return "";
            }
            return "\"" + text +
                   "\" is no song number. Give four hexadecimal digits as `list` shows them "
                   "(015E), &H or 0x hexadecimal (&H15E, 0x15E), or a decimal number of one to "
                   "three digits (350); song numbers run from 0 to 65535 (FFFF).";
        },
        "SONG", "song number");
}

CLI::Validator wholeNumberCheck(int low, int high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            const std::string trimmed = trimBlanks(text);
            const std::string digits =
                trimmed.starts_with('+') || trimmed.starts_with('-') ? trimmed.substr(1) : trimmed;
            // Only one sign was removed, so "+-5" still holds a "-" and fails. At most nine digits
            // keep std::stoll from throwing on overflow; leading zeros count towards the nine.
            if (allOf(digits, std::isdigit) && digits.size() <= 9) {
                const long long value = std::stoll(digits) * (trimmed.starts_with('-') ? -1 : 1);
                if (value >= low && value <= high) {
                    return "";
                }
            }
            return "\"" + text + "\" is not a whole number from " + rangeText(low, high) + ".";
        },
        // The option's own text gives the range (rangeText), in the same words as the message.
        "", "whole number");
}

std::string rangeText(int low, int high) {
    return std::to_string(low) + " to " + std::to_string(high);
}

CLI::Validator secondsCheck(int low, int high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            const std::string trimmed = trimBlanks(text);
            char* end = nullptr;
            // For empty text strtod is not called and `end` stays null, which is why the condition
            // below tests for emptiness first. It also wants `end` at the very end of the text:
            // "2.5" passes, "2.5s" does not.
            const double value = trimmed.empty() ? 0.0 : std::strtod(trimmed.c_str(), &end);
            // nan and inf are numbers to strtod, and compare false with everything.
            if (!trimmed.empty() && end == trimmed.c_str() + trimmed.size() &&
                std::isfinite(value) && value >= low && value <= high) {
                return "";
            }
            return "\"" + text + "\" is not a number of seconds from " + rangeText(low, high) + ".";
        },
        "", "seconds");
}

namespace {

// For 0 this gives "Loop limit, 0 to 255; 0 plays without end (default 2)", for 1 "Loop limit, 1
// to 255 (default 2)". The default is only told here; the variable given to addLoopsOption has to
// hold it.
std::string loopsText(int fewest) {
    return "Loop limit, " + rangeText(fewest, mostLoops) +
           (fewest == 0 ? "; 0 plays without end" : "") + " (default 2)";
}

} // namespace

// The option writes into `loops` during parsing, so the variable must outlive the parser's run.
// When --loops is not given, it keeps the value it had.
CLI::Option* addLoopsOption(CLI::App& command, int& loops, int fewest) {
    return command.add_option("--loops", loops, loopsText(fewest))
        ->check(wholeNumberCheck(fewest, mostLoops));
}

CLI::Option* addLoopsOption(CLI::App& command, std::optional<std::string>& loops, int fewest) {
    // Kept as text for the loop limit field, but read as the whole number it must be.
    return command.add_option("--loops", loops, loopsText(fewest))
        ->check(wholeNumberCheck(fewest, mostLoops))
        ->type_name("INT");
}

// A name that engineByName does not find gets the keyword of the first engine in the table, so the
// result does not show whether the name was known.
std::string engineKeyword(const std::string& name) {
    const EngineKind* engine = engineByName(name);
    return std::string(engine != nullptr ? engine->keyword : engineKinds()[0].keyword);
}

CLI::Option* addEngineOption(CLI::App& command, std::optional<std::string>& engine,
                             const std::string& description) {
    // Both the check and the help's type name come from the engine table, so an engine added there
    // is accepted and listed without a change here.
    std::vector<std::string> names;
    for (const EngineKind& kind : engineKinds()) {
        names.emplace_back(kind.name);
        // An empty other name would be accepted as a value and leave a gap in the list of names.
        if (!kind.otherName.empty()) {
            names.emplace_back(kind.otherName);
        }
    }
    std::string typeName;
    for (const std::string& name : names) {
        // The bar goes before every name but the first, so three names read "a|b|c".
        typeName += (typeName.empty() ? "" : "|") + name;
    }
    return command.add_option("--engine", engine, description)
        ->check(CLI::IsMember(names))
        ->type_name(typeName);
}

} // namespace vemmo::cli

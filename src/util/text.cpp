// Trimming and case folding of single-byte texts.
#include "util/text.h"

namespace vemmo {

// Only the space counts as a blank, so a tab or a stray CR stays. The result points into the
// caller's bytes and must not outlive them; a text of blanks alone gives an empty view, since the
// second loop stops at `begin`.
std::string_view trimmedBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == ' ') {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string trimBlanks(std::string_view text) {
    return std::string(trimmedBlanks(text));
}

std::string upperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // A plain range test does not depend on the locale, and bytes from 0x80 up fall outside it
        // whether char is signed or not.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

namespace {

// Windows-1252 is Latin-1 except for 0x80-0x9F.
constexpr char32_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does (a stray
// continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so leaving them out here spares
    // two-byte sequences the overlong test below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to `length` bytes without looking at the end
    // again.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 is overlong, and F4 90 80 80 gives
    // 0x110000, beyond the last Unicode character.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        // Leaving here also keeps the loop finite, as a length of 0 would never move `at`.
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace

char32_t windows1252Character(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? windows1252High[byte - 0x80] : byte;
}

// The value is not checked, so the caller must pass a real character. 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void appendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The choice is made for the whole text: one byte that breaks UTF-8 makes every byte count as
// Windows-1252, so a lone E9 becomes C3 A9.
std::string terminalText(std::string_view bytes) {
    if (isUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (const char byte : bytes) {
        const char32_t c = windows1252Character(static_cast<unsigned char>(byte));
        // A zero byte lands here as well and turns into '?', but only in a text that is not UTF-8.
        appendUtf8(text, c == 0 ? U'?' : c);
    }
    return text;
}

} // namespace vemmo

#include "util/text.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(TerminalText, Windows1252TextsBecomeUtf8AndUtf8TextsStayAsTheyAre) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"Route 1", "Route 1"},
        // Already UTF-8 (a path, a typed text): unchanged.
        {"Pok\xC3\xA9mon \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "Pok\xC3\xA9mon \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        // Windows-1252: Latin-1 letters, the characters of 0x80-0x9F, the wildcard byte 0xFF.
        {"Pok\xE9mon", "Pok\xC3\xA9mon"},
        {"\x80 \x99 \x85 \x9F", "\xE2\x82\xAC \xE2\x84\xA2 \xE2\x80\xA6 \xC5\xB8"},
        {"CXX\xFF", "CXX\xC3\xBF"},
        // The code page's unassigned bytes have no character.
        {"a\x81"
         "b\x8D\x8F\x90\x9D",
         "a?b????"},
        // Not UTF-8 although it starts like it: an overlong form, a cut-off sequence, a surrogate.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalText(c.bytes), c.shown) << c.bytes;
    }
}

TEST(TerminalText, EveryCharacterOfTheCodePageIsOneUtf8Character) {
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t c = windows1252Character(static_cast<unsigned char>(byte));
        std::string text;
        appendUtf8(text, c);
        if (c == 0) {
            EXPECT_TRUE(byte == 0 || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
                        byte == 0x9D)
                << byte;
            continue;
        }
        // The UTF-8 text is a text terminalText keeps, and one character long.
        EXPECT_EQ(terminalText(text), text) << byte;
        EXPECT_EQ(text.size(), c < 0x80 ? 1u : (c < 0x800 ? 2u : 3u)) << byte;
    }
}

} // namespace
} // namespace vemmo

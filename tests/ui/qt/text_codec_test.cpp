// Single-byte texts of the data files and ROM names, and the UTF-8 bytes of paths, as the window
// shows them, and typed texts back into the model.
#include "ui/qt/text_codec.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(TextCodecTest, ReadsWindows1252AndUtf8Texts) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"Rock & Roll", QStringLiteral("Rock & Roll")},
        {"Pok\xE9mon", QString::fromUtf8("Pok\u00E9mon")},
        {"\x80 \x93quoted\x94 \x99", QString::fromUtf8("\u20AC \u201Cquoted\u201D \u2122")},
        {"\x81\x8D\x8F\x90\x9D", QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D")},
        {"/home/j\xC3\xBCrgen/roms", QString::fromUtf8("/home/j\u00FCrgen/roms")},
        {"Playing Song 1A\r\nGame - Song", QStringLiteral("Playing Song 1A\nGame - Song")},
        {"", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qtText(c.bytes), c.shown) << c.bytes;
    }
}

TEST(TextCodecTest, EverySingleByteSurvivesTheRoundTrip) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(modelText(qtText(text)), text) << byte;
    }
}

TEST(TextCodecTest, TypedCharactersOutsideWindows1252BecomeQuestionMarks) {
    EXPECT_EQ(modelText(QString::fromUtf8("&H1A \u20AC \u4E2D")), "&H1A \x80 ?");
}

TEST(TextCodecTest, PathsKeepTheirFileSystemBytes) {
    const std::string path = "/home/j\xC3\xBCrgen/roms/demo.gba";
    EXPECT_EQ(pathBytes(pathText(path)), path);
}

} // namespace
} // namespace vemmo

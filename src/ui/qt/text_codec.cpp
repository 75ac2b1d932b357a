/*
 * Converts model text and paths to QString and back. Incoming text is tried as ASCII, then as
 * UTF-8, then as the code page, while outgoing text is written in the code page alone. Text read
 * as UTF-8 therefore returns as other bytes: C3 A9 is shown as U+00E9 and comes back as E9.
 */
#include "ui/qt/text_codec.h"

#include "util/text.h"

#include <QFile>
#include <QStringDecoder>

namespace vemmo {

namespace {

bool isAscii(std::string_view bytes) {
    for (char c : bytes) {
        // Where char is signed, byte E9 is negative and would pass for ASCII without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

QString decodeCp1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The five bytes the code page leaves unassigned keep their Latin-1 control characters,
        // so that every byte survives a round trip.
        const char32_t unicode = windows1252Character(byte);
        text.append(unicode == 0 ? QChar(byte) : QChar(static_cast<char16_t>(unicode)));
    }
    return text;
}

char encodeCp1252(QChar c) {
    const char16_t unicode = c.unicode();
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF)) {
        return static_cast<char>(unicode);
    }
    // Latin-1 and the code page differ in these 32 bytes, so a search here inverts the table:
    // U+20AC gives 0x80.
    for (unsigned char byte = 0x80; byte < 0xA0; ++byte) {
        const char32_t c = windows1252Character(byte);
        if (c == unicode || (c == 0 && unicode == byte)) {
            return static_cast<char>(byte);
        }
    }
    return '?';
}

} // namespace

QString qtText(std::string_view bytes) {
    QString text;
    if (isAscii(bytes)) {
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } else {
        // Stateless makes a sequence cut off at the end an error, which leads to the code page.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (utf8.hasError()) {
            text = decodeCp1252(bytes);
        }
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string modelText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        bytes.push_back(encodeCp1252(c));
    }
    return bytes;
}

QString pathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace vemmo

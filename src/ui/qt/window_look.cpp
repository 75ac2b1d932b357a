#include "ui/qt/window_look.h"

#include "ui/qt/window_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vemmo {

namespace {

constexpr int windowFontPixels = 11;
// How far a caption is narrowed or shrunk to fit its place, at most.
constexpr int minimumStretch = 75;
constexpr int minimumFontPixels = 8;

// Faces with the metrics of the original, then narrow ones, then what a Linux desktop has.
constexpr const char* fontCandidates[] = {
    "MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "Nimbus Sans",
    "FreeSans",      "DejaVu Sans",
};

QPixmap iconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QPainterPath frame;
    frame.addRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.fillPath(frame, QColor(layout::panelBackground));
    p.setPen(QPen(QColor(layout::titleText), 4));
    p.drawPath(frame);

    // Track bars in the colours of the display's columns, one of them lit.
    const QRgb bars[] = {layout::trackColumns[0].text, layout::trackColumns[1].text,
                         layout::trackColumns[6].text, layout::trackColumns[7].text};
    const double barWidths[] = {14, 22, 18, 10};
    for (int i = 0; i < 4; ++i) {
        const double top = 14 + i * 10;
        if (i == 2) {
            p.fillRect(QRectF(9, top - 3, 26, 10), QColor(layout::trackColumns[6].lit));
        }
        p.fillRect(QRectF(12, top, barWidths[i], 4), QColor(bars[i]));
    }

    // An eighth note.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(38, 40, 12, 9));
    p.fillRect(QRectF(47, 16, 3, 29), Qt::white);
    QPainterPath flag;
    flag.moveTo(50, 16);
    flag.cubicTo(56, 20, 58, 26, 54, 32);
    flag.cubicTo(55, 27, 53, 24, 50, 23);
    flag.closeSubpath();
    p.drawPath(flag);
    return pixmap;
}

} // namespace

QString windowFontFamily() {
    for (const char* family : fontCandidates) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            return QString::fromLatin1(family);
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont windowFont(bool bold) {
    QFont font(windowFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(windowFontPixels);
    font.setBold(bold);
    return font;
}

QFont fittedFont(const QFont& font, const QString& text, int width) {
    const auto fits = [&text, width](const QFont& candidate) {
        return QFontMetrics(candidate).horizontalAdvance(text) <= width;
    };
    if (fits(font)) {
        return font;
    }
    // Narrower first, which keeps the height of the neighbouring captions; then smaller, for a
    // face that Qt cannot narrow.
    QFont fitted = font;
    for (int stretch = 95; stretch >= minimumStretch; stretch -= 5) {
        fitted.setStretch(stretch);
        if (fits(fitted)) {
            return fitted;
        }
    }
    for (int pixels = font.pixelSize() - 1; pixels >= minimumFontPixels; --pixels) {
        fitted.setPixelSize(pixels);
        if (fits(fitted)) {
            break;
        }
    }
    return fitted;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(iconPixmap(size));
    }
    return icon;
}

} // namespace vemmo

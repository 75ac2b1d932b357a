// The window's fonts: captions fit their places whichever sans-serif face the machine offers.
#include "ui/qt/window_layout.h"
#include "ui/qt/window_look.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

struct Caption {
    QString text;
    int width; // pixels
};

// Every caption of the display panel with the room the layout gives it: a header reaches up to
// the next column's header, a song field's caption has its own width.
std::vector<Caption> panelCaptions() {
    std::vector<Caption> captions;
    const auto& columns = layout::trackColumns;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        captions.push_back({QLatin1String(columns[i].header),
                            layout::pixels(columns[i + 1].headerLeft - columns[i].headerLeft)});
    }
    // The last header runs to the window's edge.
    captions.push_back({QLatin1String(columns.back().header),
                        layout::pixels(layout::clientWidth - columns.back().headerLeft)});
    for (const layout::SongFieldLayout& field : layout::songFields) {
        captions.push_back({QLatin1String(field.caption), layout::pixels(field.captionWidth)});
    }
    captions.push_back(
        {QStringLiteral("Special Event"), layout::pixels(layout::specialEventCaption.width)});
    return captions;
}

int advance(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

TEST(FittedFont, EveryCaptionFitsInEachInstalledSansSerifFace) {
    // The faces the window may fall back to, and DejaVu Sans, the widest common one.
    QStringList families;
    for (const char* family :
         {"Liberation Sans", "Arial", "Nimbus Sans", "FreeSans", "DejaVu Sans"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family))) {
            families << QLatin1String(family);
        }
    }
    if (families.isEmpty()) {
        GTEST_SKIP() << "none of the fallback faces is installed";
    }
    int narrowed = 0;
    for (const QString& family : families) {
        QFont font = windowFont(true);
        font.setFamily(family);
        for (const Caption& caption : panelCaptions()) {
            const QFont fitted = fittedFont(font, caption.text, caption.width);
            EXPECT_LE(advance(fitted, caption.text), caption.width)
                << family.toStdString() << " " << caption.text.toStdString();
            EXPECT_TRUE(fitted.bold());
            EXPECT_EQ(fitted.family(), family);
            if (advance(font, caption.text) <= caption.width) {
                // A caption that fits keeps the font as it is.
                EXPECT_EQ(fitted, font) << caption.text.toStdString();
            } else {
                ++narrowed;
            }
        }
    }
    // The faces at hand are wider than the original for some caption, or this proves little.
    EXPECT_GT(narrowed, 0);
}

TEST(FittedFont, NarrowsBeforeItShrinksAndStaysLegible) {
    const QFont font = windowFont(true);
    const QString text = QStringLiteral("Voic");
    const int natural = advance(font, text);

    // A pixel too little is made up by a narrower form of the same size.
    const QFont narrower = fittedFont(font, text, natural - 1);
    EXPECT_LE(advance(narrower, text), natural - 1);
    EXPECT_EQ(narrower.pixelSize(), font.pixelSize());
    EXPECT_LT(narrower.stretch(), 100);

    // No room at all: the smallest form that can still be read, not an unreadable one.
    const QFont smallest = fittedFont(font, text, 1);
    EXPECT_GE(smallest.stretch(), 75);
    EXPECT_GE(smallest.pixelSize(), 8);
    EXPECT_LT(smallest.pixelSize(), font.pixelSize());
}

} // namespace
} // namespace vemmo

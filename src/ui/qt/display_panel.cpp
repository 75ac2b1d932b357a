/*
 * Builds the display panel's widgets once, in the constructor, and afterwards changes them in
 * place. The layout tables drive both halves: addSongFields and addTrackRows create labels from
 * them, and render walks the same tables to bring the labels up to date, so an index into
 * songValues_ or cells_ means the same in both. For texts and lit cells, render compares the
 * incoming display with the stored shown values and goes to the widget when they differ; for check
 * boxes it asks the widget itself. Positions arrive in client twips and end up as pixels relative
 * to the panel or to a row's strip.
 */
#include "ui/qt/display_panel.h"

#include "ui/qt/text_codec.h"
#include "ui/qt/window_look.h"

#include <QCheckBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <algorithm>

namespace vemmo {

namespace {

// The Window colour is painted only by a widget that fills its own background. On a label with
// auto-fill off it has no effect until setCellLit turns the fill on.
QPalette colouredPalette(const QPalette& base, QRgb text, QRgb background) {
    QPalette palette = base;
    palette.setColor(QPalette::WindowText, QColor(text));
    palette.setColor(QPalette::Window, QColor(background));
    return palette;
}

// The platform's check box indicator can fill the whole 16-pixel row pitch; a smaller one keeps
// the boxes of neighbouring rows apart.
class EnableBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) {
            // An upper limit, not a fixed size: a platform indicator of 16 becomes 13, while one
            // of 12 stays 12.
            return std::min(QProxyStyle::pixelMetric(metric, option, widget), 13);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Between a caption and the caption or value that follows it, so that "Voic" and "Vol" do not
// run together.
constexpr int captionGapPixels = 2;

// A caption keeps its place; its font gives way where the face is wider than the original's.
void setCaption(QLabel* label, const QString& text) {
    // The label must already have its geometry, because the width left for the font is read from
    // its contents rectangle. That is why callers pass in the result of addLabel.
    label->setText(text);
    label->setFont(
        fittedFont(label->font(), text, label->contentsRect().width() - captionGapPixels));
}

// Gives object names in control-array form: "Check1" and row 3 become "Check1(3)".
QString cellName(const char* name, int row) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(row);
}

} // namespace

// The palette changes only on the way to lit. Turning a cell off just stops the fill, so the old
// colour stays in the palette unseen. Starting from the label's own palette keeps its text colour.
void setCellLit(QLabel& label, bool lit, QRgb litColour) {
    if (lit) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, QColor(litColour));
        label.setPalette(palette);
    }
    label.setAutoFillBackground(lit);
}

DisplayPanel::DisplayPanel(QWidget* parent)
    : QFrame(parent), valueFont_(windowFont(false)), captionFont_(windowFont(true)) {
    // QWidget::setStyle does not take ownership, so the style is made a child of the panel, which
    // deletes it. It must exist before addTrackRows hands it to the boxes.
    boxStyle_ = new EnableBoxStyle;
    boxStyle_->setParent(this);
    setObjectName(QStringLiteral("Label10"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setPalette(colouredPalette(palette(), layout::valueText, layout::panelBackground));
    setGeometry(layout::toPixels(layout::displayPanel));
    addSongFields();
    addTrackRows();
}

QRect DisplayPanel::panelRect(layout::TwipsRect where) const {
    // Positions are given in client coordinates; the panel's children sit relative to it.
    return layout::toPixels(where).translated(-layout::toPixels(layout::displayPanel).topLeft());
}

// With a row strip given, the strip must already be in place, since its position is subtracted
// here. A cell at (40, 100) on the panel, in a strip at (10, 100), lands at (30, 0) within the
// strip.
QLabel* DisplayPanel::addLabel(layout::TwipsRect where, QRgb colour, bool bold,
                               Qt::Alignment alignment, const QString& name, QWidget* row) {
    QWidget* parent = row != nullptr ? row : this;
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Display texts are literal: no "&" access keys, no rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold ? captionFont_ : valueFont_);
    label->setPalette(colouredPalette(label->palette(), colour, layout::panelBackground));
    label->setAlignment(alignment);
    // Labels start unlit, which matches the initial false in ShownCell, so the first render has
    // nothing to switch off.
    label->setAutoFillBackground(false);
    QRect rect = panelRect(where);
    if (row != nullptr) {
        rect.translate(-row->pos());
    }
    label->setGeometry(rect);
    return label;
}

void DisplayPanel::addSongFields() {
    title_ = addLabel(layout::titleArea, layout::titleText, false, Qt::AlignHCenter | Qt::AlignTop,
                      QStringLiteral("Label13"));
    // songValues_ is filled in table order, and render reads it with the same index.
    for (std::size_t i = 0; i < layout::songFields.size(); ++i) {
        const layout::SongFieldLayout& field = layout::songFields[i];
        const QString caption = QLatin1String(field.caption);
        setCaption(addLabel({field.captionLeft, field.top, field.captionWidth, layout::lineHeight},
                            layout::captionText, true, Qt::AlignLeft | Qt::AlignTop,
                            QStringLiteral("caption:") + caption),
                   caption);
        songValues_[i] = addLabel(
            {field.valueLeft, field.top, field.valueWidth, layout::lineHeight}, layout::valueText,
            false, Qt::AlignLeft | Qt::AlignTop, QLatin1String(field.valueName));
    }
    setCaption(addLabel(layout::specialEventCaption, layout::captionText, true,
                        Qt::AlignLeft | Qt::AlignTop, QStringLiteral("caption:Special Event")),
               QStringLiteral("Special Event"));
    specialEvent_ = addLabel(layout::specialEventValue, layout::specialEventText, false,
                             Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Label19"));

    // The order is part of the interface: MainWindow::connectPanel pairs these buttons with its
    // handlers by index, so captions, names, positions and handlers have to move together.
    const char* captions[] = {"<", "-", "+", ">"};
    const char* names[] = {"Command8", "Command6", "Command7", "Command9"};
    for (std::size_t i = 0; i < speedButtons_.size(); ++i) {
        auto* button = new QPushButton(QLatin1String(captions[i]), this);
        button->setObjectName(QLatin1String(names[i]));
        button->setFont(valueFont_);
        button->setGeometry(panelRect({layout::speedButtonLefts[i], layout::speedButtonTop,
                                       layout::speedButtonWidth, layout::speedButtonHeight}));
        speedButtons_[i] = button;
    }
}

void DisplayPanel::addTrackRows() {
    const auto addBox = [this](int top, const QString& name) {
        auto* box = new QCheckBox(this);
        box->setObjectName(name);
        // The fill takes its colour from the Window role, which is the role that the palette set
        // below gives the panel's background.
        box->setBackgroundRole(QPalette::Window);
        box->setAutoFillBackground(true);
        box->setStyle(boxStyle_);
        box->setPalette(
            colouredPalette(box->palette(), layout::valueText, layout::panelBackground));
        box->setGeometry(
            panelRect({layout::enableBoxLeft, top, layout::enableBoxWidth, layout::lineHeight}));
        return box;
    };
    allTracksBox_ = addBox(layout::trackHeaderTop, QStringLiteral("Check2"));

    // A header caption may be wider than its cells; it reaches up to the next column's header.
    const int panelRight = layout::displayPanel.left + layout::displayPanel.width;
    for (std::size_t i = 0; i < layout::trackColumns.size(); ++i) {
        const layout::TrackColumn& column = layout::trackColumns[i];
        // Each caption gets the distance to the next header: with headers at 1000 and 1600 twips
        // it is 600 wide. The last one runs to the panel's right edge.
        const int right = i + 1 < layout::trackColumns.size()
                              ? layout::trackColumns[i + 1].headerLeft
                              : panelRight;
        setCaption(addLabel({column.headerLeft, layout::trackHeaderTop, right - column.headerLeft,
                             layout::lineHeight},
                            column.headerText, true, Qt::AlignLeft | Qt::AlignTop,
                            QStringLiteral("header:") + QLatin1String(column.header)),
                   QLatin1String(column.header));
    }

    for (int row = 0; row < trackRowCount; ++row) {
        const int top = layout::trackRowTop(row);
        // The hidden row gets its widgets too, so render can treat the rows alike without testing
        // for null. The box is not a child of the strip, so each has to be hidden separately.
        const bool visible = row != layout::hiddenTrackRow;
        enableBoxes_[row] = addBox(top, cellName("Check1", row));
        enableBoxes_[row]->setVisible(visible);
        // Each row's cells share a transparent strip: Qt's repaint walks the siblings of every
        // widget it paints, and a panel of two hundred labels makes that walk the bulk of a redraw.
        auto* strip = new QWidget(this);
        strip->setObjectName(cellName("row", row));
        strip->setGeometry(
            panelRect({layout::trackRowLeft, top, layout::trackRowWidth, layout::lineHeight}));
        strip->setVisible(visible);
        for (const layout::TrackColumn& column : layout::trackColumns) {
            QLabel* cell = addLabel(
                {column.left, top, layout::trackCellWidth(column, row), layout::lineHeight},
                column.text, false,
                (column.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                cellName(column.cellName, row), strip);
            // Indexed by the cell's enum value, not by the column's place in the table. A cell
            // without a column keeps a null pointer, which render does not reach because it loops
            // over the same columns.
            cells_[row][static_cast<int>(column.cell)] = cell;
        }
    }
}

// The result counts changes: a cell whose text and lit state both differ adds 2, and 0 means the
// panel was already up to date.
int DisplayPanel::render(const SessionDisplay& display, bool allTracksChecked) {
    int changed = 0;
    // The stored copies and the labels both start empty, so an empty text costs nothing on the
    // first render. The comparison holds only while these labels get their text through here.
    const auto showText = [&changed](QLabel* label, std::string& shown, const std::string& text) {
        if (shown != text) {
            shown = text;
            label->setText(qtText(text));
            ++changed;
        }
    };

    showText(title_, shownTitle_, display.song.title);
    for (std::size_t i = 0; i < layout::songFields.size(); ++i) {
        // The table holds a pointer to a member of the song display, so a new field needs a table
        // entry and no code here.
        showText(songValues_[i], shownSongValues_[i], display.song.*layout::songFields[i].field);
    }
    showText(specialEvent_, shownSpecialEvent_, display.song.specialEvent);

    for (int row = 0; row < trackRowCount; ++row) {
        const TrackDisplayRow& model = display.rows[row];
        for (const layout::TrackColumn& column : layout::trackColumns) {
            const int c = static_cast<int>(column.cell);
            ShownCell& shown = shownCells_[row][c];
            QLabel* cell = cells_[row][c];
            showText(cell, shown.text, model.text(column.cell));
            // A lit value of 0 marks a column without a lit colour; its cells stay unlit whatever
            // the model says.
            const bool lit = column.lit != 0 && model.lit[c];
            if (shown.lit != lit) {
                shown.lit = lit;
                setCellLit(*cell, lit, column.lit);
                ++changed;
            }
        }
        // A click toggles the box before any render, so a stored copy would go stale; the widget
        // itself is compared. setChecked does not emit clicked, so the window's click handlers do
        // not run from here.
        if (enableBoxes_[row]->isChecked() != model.enabled) {
            enableBoxes_[row]->setChecked(model.enabled);
            ++changed;
        }
    }
    if (allTracksBox_->isChecked() != allTracksChecked) {
        allTracksBox_->setChecked(allTracksChecked);
        ++changed;
    }
    return changed;
}

} // namespace vemmo

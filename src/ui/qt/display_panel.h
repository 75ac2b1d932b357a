// The black display panel: the song-level fields, the speed buttons and the 16-row track display
// with its enable boxes. It draws what the window state holds and touches only the widgets whose
// text or lit state changed since it last drew.
#pragma once

#include "ui/model/window_state.h"
#include "ui/qt/window_layout.h"

#include <QFont>
#include <QFrame>
#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QStyle;

namespace vemmo {

class DisplayPanel : public QFrame {
    Q_OBJECT

public:
    explicit DisplayPanel(QWidget* parent);

    // Brings every widget in line with `display` and the all-tracks box; returns the number of
    // widgets it changed.
    int render(const SessionDisplay& display, bool allTracksChecked);

    // In the order halve, minus, plus, double.
    const std::array<QPushButton*, 4>& speedButtons() const { return speedButtons_; }
    QCheckBox* enableBox(int row) const { return enableBoxes_[row]; }
    QCheckBox* allTracksBox() const { return allTracksBox_; }

private:
    struct ShownCell {
        std::string text;
        bool lit = false;
    };

    // A label on the panel, or on the strip of a track row; `where` is in client twips.
    QLabel* addLabel(layout::TwipsRect where, QRgb colour, bool bold, Qt::Alignment alignment,
                     const QString& name, QWidget* row = nullptr);
    QRect panelRect(layout::TwipsRect where) const;
    void addSongFields();
    void addTrackRows();

    // Looked up once: finding a font family is slow next to creating a label.
    QFont valueFont_;
    QFont captionFont_;
    QStyle* boxStyle_ = nullptr;
    QLabel* title_ = nullptr;
    std::array<QLabel*, layout::songFields.size()> songValues_{};
    QLabel* specialEvent_ = nullptr;
    std::array<QPushButton*, 4> speedButtons_{};
    std::array<std::array<QLabel*, trackCellCount>, trackRowCount> cells_{};
    std::array<QCheckBox*, trackRowCount> enableBoxes_{};
    QCheckBox* allTracksBox_ = nullptr;

    // What the widgets show now, compared against the window state at each render.
    std::string shownTitle_;
    std::array<std::string, layout::songFields.size()> shownSongValues_{};
    std::string shownSpecialEvent_;
    std::array<std::array<ShownCell, trackCellCount>, trackRowCount> shownCells_{};
};

// Shows `lit` as the cell's background colour, or none, so the black panel shows through.
void setCellLit(QLabel& label, bool lit, QRgb litColour);

} // namespace vemmo

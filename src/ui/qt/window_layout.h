// The window's geometry and colours, kept in the twips of the original design so each number can
// be checked against the layout it came from. 15 twips make one device-independent pixel; Qt then
// scales pixels by the screen's device pixel ratio.
#pragma once

#include "ui/model/window_state.h"

#include <QColor>
#include <QRect>
#include <array>
#include <string>

namespace vemmo::layout {

inline constexpr int twipsPerPixel = 15;

constexpr int pixels(int twips) {
    return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline QRect toPixels(TwipsRect r) {
    return {pixels(r.left), pixels(r.top), pixels(r.width), pixels(r.height)};
}

// The client area, below the menu bar.
inline constexpr int clientWidth = 7005;
inline constexpr int clientHeight = 7260;

// Upper area.
inline constexpr TwipsRect romTitleBox{0, 0, 6975, 285};
inline constexpr TwipsRect romPathField{0, 240, 6975, 285};
inline constexpr TwipsRect groupSelector{720, 600, 5535, 315};
inline constexpr TwipsRect prevSongButton{240, 960, 495, 255};
inline constexpr TwipsRect songSelector{720, 960, 5535, 315};
inline constexpr TwipsRect nextSongButton{6240, 960, 495, 255};
inline constexpr TwipsRect playButton{2160, 1440, 495, 255};
inline constexpr TwipsRect stopButton{2640, 1440, 495, 255};
inline constexpr TwipsRect songMinusButton{3360, 1440, 135, 255};
// Wide enough for six characters, "&H012D".
inline constexpr TwipsRect songNumberBox{3480, 1440, 915, 285};
inline constexpr TwipsRect songPlusButton{4380, 1440, 135, 255};

// The black display panel; it is larger than the client area and is cut off by it. Everything
// below lies on it, positioned in client coordinates.
inline constexpr TwipsRect displayPanel{0, 1800, 7095, 5895};

// Height of a single-line text of the panel.
inline constexpr int lineHeight = 255;

// Song-level fields: a caption and its value field.
struct SongFieldLayout {
    const char* caption;
    const char* valueName;
    int top;
    int captionLeft;
    int captionWidth;
    int valueLeft;
    int valueWidth;
    std::string SongDisplay::*field;
};

inline const std::array<SongFieldLayout, 9> songFields{{
    {"Def", "Label3", 2280, 120, 375, 720, 735, &SongDisplay::def},
    {"Loc", "Label4", 2280, 1560, 375, 2040, 975, &SongDisplay::loc},
    {"Beat", "Label14", 2280, 3120, 495, 3720, 735, &SongDisplay::beat},
    {"Time", "Label25", 2280, 4560, 495, 5160, 855, &SongDisplay::time},
    {"Priority", "Label22", 2520, 120, 615, 720, 735, &SongDisplay::priority},
    {"Spd", "Label11", 2520, 1560, 375, 2040, 495, &SongDisplay::spd},
    {"Loop", "Label12", 2520, 3120, 495, 3720, 735, &SongDisplay::loop},
    {"Frame", "Label24", 2520, 4560, 615, 5160, 975, &SongDisplay::frame},
    {"Inst", "Label15", 2760, 120, 375, 720, 1575, &SongDisplay::inst},
}};
inline constexpr TwipsRect titleArea{0, 1800, 6975, 495};
inline constexpr TwipsRect specialEventCaption{240, 6960, 1455, lineHeight};
inline constexpr TwipsRect specialEventValue{1800, 6960, 4455, lineHeight};

// Speed buttons, in the order halve, minus, plus, double.
inline constexpr int speedButtonTop = 2520;
inline constexpr std::array<int, 4> speedButtonLefts{2400, 2520, 2640, 2760};
inline constexpr int speedButtonWidth = 135;
inline constexpr int speedButtonHeight = 195;

// Track display.
inline constexpr int trackHeaderTop = 3000;
inline constexpr int enableBoxLeft = 120;
inline constexpr int enableBoxWidth = 255;

// Row 9 is never shown, so row 10 takes the place right after row 8.
constexpr int trackRowTop(int row) {
    return 3240 + 240 * (row <= 9 ? row : row - 1);
}
inline constexpr int hiddenTrackRow = 9;
// The cells of a row, from the track number to the end of the panel.
inline constexpr int trackRowLeft = 360;
inline constexpr int trackRowWidth = displayPanel.left + displayPanel.width - trackRowLeft;

struct TrackColumn {
    TrackCell cell;
    const char* header;
    // The name of the column's cells; row r's cell is "<name>(r)".
    const char* cellName;
    int headerLeft;
    int left;
    int width;
    QRgb text;
    // 0 for a cell that is never lit.
    QRgb lit;
    QRgb headerText;
    bool rightAligned;
};

inline const std::array<TrackColumn, trackCellCount> trackColumns{{
    {TrackCell::Trk, "Trk", "Label26", 360, 360, 375, qRgb(128, 128, 255), 0, qRgb(128, 128, 255),
     false},
    {TrackCell::Loc, "Loc", "Label2", 720, 720, 975, qRgb(0, 192, 0), 0, qRgb(0, 192, 0), false},
    {TrackCell::Rel, "Rel", "Label8", 1440, 1440, 255, qRgb(255, 255, 0), 0, qRgb(255, 255, 0),
     false},
    {TrackCell::Len, "Len", "Label1", 1800, 1800, 255, qRgb(255, 0, 0), 0, qRgb(255, 0, 0), false},
    {TrackCell::Voic, "Voic", "Label6", 2160, 2160, 375, qRgb(255, 192, 192), 0,
     qRgb(255, 192, 192), false},
    {TrackCell::Vol, "Vol", "Label7", 2520, 2520, 375, qRgb(255, 192, 128), 0, qRgb(255, 192, 128),
     false},
    {TrackCell::Note, "Note", "Label5", 3000, 3000, 855, qRgb(128, 255, 255), qRgb(0, 128, 128),
     qRgb(128, 255, 255), false},
    {TrackCell::Velocity, "Velocity", "Label20", 3840, 3840, 855, qRgb(255, 192, 255),
     qRgb(128, 0, 128), qRgb(255, 192, 255), false},
    {TrackCell::Extra, "?", "Label21", 4680, 4680, 855, qRgb(255, 255, 192), qRgb(128, 128, 0),
     qRgb(255, 255, 192), false},
    {TrackCell::Mod, "Mod", "Label9", 5400, 5520, 255, qRgb(128, 255, 128), qRgb(0, 128, 0),
     qRgb(128, 255, 128), false},
    {TrackCell::Pitc, "Pitc", "Label16", 5760, 5760, 375, qRgb(255, 0, 255), qRgb(128, 0, 128),
     qRgb(255, 0, 255), false},
    {TrackCell::Pan, "Pan", "Label17", 6120, 6120, 375, qRgb(255, 128, 0), qRgb(128, 64, 0),
     qRgb(255, 128, 0), false},
    {TrackCell::Chan, "Chan", "LabelC", 6480, 6480, 375, qRgb(192, 192, 192), 0,
     qRgb(224, 224, 224), true},
}};

// The location cell is narrower in the last two rows.
constexpr int trackCellWidth(const TrackColumn& column, int row) {
    return column.cell == TrackCell::Loc && row >= 14 ? 735 : column.width;
}

inline constexpr QRgb panelBackground = qRgb(0, 0, 0);
inline constexpr QRgb captionText = qRgb(255, 255, 255);
inline constexpr QRgb valueText = qRgb(192, 192, 192);
inline constexpr QRgb titleText = qRgb(255, 128, 0);
inline constexpr QRgb specialEventText = qRgb(192, 255, 192);

} // namespace vemmo::layout

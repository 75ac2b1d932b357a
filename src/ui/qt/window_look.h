// The window's fonts and its icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

namespace vemmo {

// The family of the window's texts: "MS Sans Serif" where the system has it, else the closest
// sans-serif face it does have.
QString windowFontFamily();

// 8.25 points at 96 dpi, in pixels so the texts keep their size against the pixel layout.
QFont windowFont(bool bold = false);

// `font`, or a narrower or smaller form of it, so that `text` fits into `width` pixels: a face
// other than "MS Sans Serif" is often wider, and the layout's positions stay as they are.
QFont fittedFont(const QFont& font, const QString& text, int width);

// The program's own icon, drawn here at the usual sizes: a small black display panel with a
// lit note cell, a few track bars and an orange frame.
QIcon programIcon();

} // namespace vemmo

// The window's texts are single-byte strings (Windows-1252, as the data files and ROM names are
// written), except paths, which hold the file system's own bytes. These are the only places they
// become Qt's Unicode strings and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vemmo {

// A model text as the window shows it. Bytes that form valid UTF-8 with non-ASCII characters (a
// path the user chose) are read as UTF-8, all others as Windows-1252. CR LF becomes one line
// break.
QString qtText(std::string_view bytes);

// A text the user typed, as a model text: Windows-1252, with '?' for characters it lacks.
std::string modelText(const QString& text);

// Paths between the file dialogs and the model: the file system's encoding.
QString pathText(const std::string& path);
std::string pathBytes(const QString& path);

} // namespace vemmo

// `vemmo [ROM]`: the window opens a ROM named on its command line, as a file manager passes it
// through the desktop entry.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

namespace vemmo {

struct Program;

// The ROM path among the program's arguments (the first is the program itself): the first that
// is no option, or the first after "--"; none when there is none. Qt has taken its own options
// out already.
std::optional<std::string> romArgument(const QStringList& arguments);

// Loads the ROM of the arguments, if they name one, as Load ROM loads a chosen file; a ROM that
// cannot be used is reported in a message box. Returns whether the arguments named one.
bool openRomArgument(Program& program, const QStringList& arguments);

} // namespace vemmo

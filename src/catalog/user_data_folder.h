// The user's own data folder: where a user's catalogue, song lists and maps live, read after
// the shipped data folder, because an installed program's own folder is not writable.
#pragma once

#include <string>

namespace vemmo {

// $XDG_DATA_HOME/vemmo/, or ~/.local/share/vemmo/ when XDG_DATA_HOME is unset, empty or not an
// absolute path (as the XDG rules say); ending with "/". Empty when neither variable names a
// folder. The folder need not exist.
std::string userDataFolder();

} // namespace vemmo

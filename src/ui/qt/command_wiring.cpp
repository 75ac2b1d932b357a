#include "ui/qt/command_wiring.h"

#include "program.h"
#include "ui/model/selectors.h"

namespace vemmo {

// A slot whose command is not there yet stays empty, and its control does nothing.
WindowHandlers commandHandlers(Program& program) {
    WindowHandlers handlers;
    handlers.songSelected = [&program] { onListSongSelected(program.window); };
    return handlers;
}

} // namespace vemmo

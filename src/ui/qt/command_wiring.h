// Which command answers which control: the handlers the desktop program gives its window.
#pragma once

#include "ui/qt/window_handlers.h"

namespace vemmo {

struct Program;

WindowHandlers commandHandlers(Program& program);

} // namespace vemmo

// The core of `vemmo-cli play`, apart from its terminal, so that tests can drive it.
#pragma once

#include "ui/model/program.h"

#include <optional>
#include <string>

namespace vemmo::cli {

struct PlayOptions {
    std::string romPath;
    std::optional<std::string> song;
    std::optional<std::string> loops;
    std::optional<std::string> port;
};

// Loads the ROM, fills the song box and the loop limit, and plays as the Play button does (the
// song ends without advancing). 0 when the song played, 1 when it could not start.
int playFromCommandLine(Program& program, const PlayOptions& options);

} // namespace vemmo::cli

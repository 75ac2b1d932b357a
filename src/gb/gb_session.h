// The session of a Game Boy Color song: the shared tick loop with this engine's set-up and
// track step.
#pragma once

#include <optional>
#include <string>

namespace vemmo {

struct Program;

// Plays or exports one song of the Game Boy Color engine from set-up to end handling. Returns
// nothing when the session ended as it should, else the problem it has shown to the user.
std::optional<std::string> runGbSession(Program& program);

} // namespace vemmo

// The buttons keep the tempo within 1 to 255, but only in the direction they move it: a song's
// tempo command may have left a value outside that range.
#include "ui/commands/speed_commands.h"

#include <algorithm>
#include <cstdint>

namespace vemmo {

void halveTempo(PlaybackSession& session) {
    if (session.tempo > 1) {
        session.tempo = static_cast<std::int16_t>(session.tempo / 2);
    }
}

void tempoMinusOne(PlaybackSession& session) {
    if (session.tempo > 1) {
        session.tempo = static_cast<std::int16_t>(session.tempo - 1);
    }
}

void tempoPlusOne(PlaybackSession& session) {
    if (session.tempo < 255) {
        session.tempo = static_cast<std::int16_t>(session.tempo + 1);
    }
}

void doubleTempo(PlaybackSession& session) {
    const int doubled = 2 * session.tempo;
    // A negative tempo doubled could leave the 16-bit range.
    session.tempo = static_cast<std::int16_t>(doubled >= 255 ? 255 : std::max(doubled, -32768));
}

} // namespace vemmo

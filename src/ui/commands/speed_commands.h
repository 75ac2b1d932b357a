// The four speed buttons. They change the pacing value of the running song (or of none); the
// song's own tempo commands and the next song start overwrite it.
#pragma once

#include "session/playback_session.h"

namespace vemmo {

void halveTempo(PlaybackSession& session);
void tempoMinusOne(PlaybackSession& session);
void tempoPlusOne(PlaybackSession& session);
void doubleTempo(PlaybackSession& session);

} // namespace vemmo

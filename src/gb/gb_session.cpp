// The Game Boy Color engine plugs its set-up and track step into the shared session loop.
#include "gb/gb_session.h"

#include "gb/gb_song_setup.h"
#include "gb/gb_track.h"
#include "gba/session_loop.h"

namespace vemmo {

std::optional<std::string> runGbSession(Program& program) {
    return runSession(program, SessionEngine{setUpGbSong, stepGbTracks});
}

} // namespace vemmo

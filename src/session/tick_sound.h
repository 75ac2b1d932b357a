// A sound the session keeps in step with its ticks beside the MIDI path, such as a console's own
// sound chip. The session only says when ticks pass and when the song stops or ends; what sounds
// is the front end's, so that no engine or session code touches an audio device.
#pragma once

namespace vemmo {

struct Player;

class TickSound {
public:
    virtual ~TickSound() = default;
    // After the set-up of a song that plays, before its first tick.
    virtual void startSong(Player& player) = 0;
    // After the tracks of every tick have stepped: the sound of the time until the next tick.
    virtual void afterTick(Player& player) = 0;
    // A command (Stop, Play, a navigation key, the window's close) asked the song to stop: the
    // sound ends now, not after what is queued.
    virtual void silence(Player& player) = 0;
    // The session is over: what is queued plays out, unless silence came first.
    virtual void endSong(Player& player) = 0;
};

} // namespace vemmo

// Control commands steer the stream, set the tempo and the track's voice and controllers, and
// mark ties. They are written in track_controls_inline.h; these are their out-of-line forms.
#include "gba/track_controls.h"

#include "gba/track_controls_inline.h"

namespace vemmo {

CommandFlow executeControlCommand(Player& player, int slot, int command) {
    const CommandRead read{player.rom};
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    return player.displayShown ? runControlCommand<true>(player, track, slot, command, read)
                               : runControlCommand<false>(player, track, slot, command, read);
}

void repeatControl(Player& player, int slot, int value) {
    TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    if (player.displayShown) {
        runRepeatedControl<true>(player, track, slot, value);
    } else {
        runRepeatedControl<false>(player, track, slot, value);
    }
}

} // namespace vemmo

// Control commands steer the stream, set the tempo and the track's voice and controllers, and
// mark ties. Values beyond what a MIDI data byte holds are limited to 127, since a larger value
// would turn into a status byte in an exported file.
#include "gba/track_controls.h"

#include "gba/track_controls_inline.h"

namespace vemmo {

CommandFlow executeControlCommand(Player& player, int slot, int command) {
    const CommandRead read{player.rom};
    return player.displayShown ? runControlCommand<true>(player, slot, command, read)
                               : runControlCommand<false>(player, slot, command, read);
}

void repeatControl(Player& player, int slot, int value) {
    runRepeatedControl(player, slot, value);
}

} // namespace vemmo

// The control commands 0xB1-0xCF of a GBA track and the data bytes that repeat a controller
// command under the track's running status.
#pragma once

namespace vemmo {

struct Player;

enum class CommandFlow {
    Continue,
    // The track's tick ends at once (the end of the song, or a jump nowhere).
    EndTick,
};

// Executes the control command `command` at the track's position.
CommandFlow executeControlCommand(Player& player, int slot, int command);

// A data byte `value` (below 0x80) while the running status is a controller command.
void repeatControl(Player& player, int slot, int value);

} // namespace vemmo

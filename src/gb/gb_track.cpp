// One tick of a Game Boy Color channel: gate release, waiting, then the command loop until the
// channel waits again.
#include "gb/gb_track.h"

#include "gb/gb_channel_state.h"
#include "gb/gb_chord.h"
#include "gb/gb_command_table.h"
#include "gb/gb_tempo.h"
#include "session/chord.h"
#include "session/played_tracks.h"
#include "session/player.h"
#include "util/number_text.h"

#include <string>

namespace vemmo {

namespace {

enum class Flow { Continue, EndTick };

void countLoop(Player& player, int slot) {
    if (slot == 0) {
        player.session.loopCount += 1;
    }
}

void setTempoValue(Player& player, GbEngineState& gb, std::int32_t tempoValue) {
    gb.song.tempoValue = tempoValue;
    player.session.tempo = gbSessionTempo(tempoValue);
    player.midiOut.writeTempoMicroseconds(gbTempoMicroseconds(tempoValue));
}

// Runs the command at the channel's position.
Flow runCommand(Player& player, GbEngineState& gb, int slot) {
    TrackState& track = player.tracks[slot];
    GbChannelState& channel = gb.channels[slot];
    const RomImage& rom = player.rom;
    const std::int32_t at = track.position;
    const std::uint8_t byte = readByte(rom, at);
    const std::uint8_t arg1 = readByte(rom, std::int64_t{at} + 1);
    const std::uint8_t arg2 = readByte(rom, std::int64_t{at} + 2);
    const bool noise = channel.kind == GbChannelKind::Noise;
    const int length = gbCommandLength(byte, noise, channel.noiseOn);

    switch (gbCommandInfo(byte).command) {
    case GbCommand::Note:
        runGbNote(player, gb, slot, byte);
        return Flow::Continue;
    case GbCommand::Octave:
        channel.octave = 7 - (byte - 0xD0);
        break;
    case GbCommand::SpeedEnvelope:
        channel.speed = arg1;
        if (!noise) {
            applyGbEnvelope(player, gb, slot, arg2);
        }
        break;
    case GbCommand::Transpose:
        channel.transposition = arg1;
        break;
    case GbCommand::Tempo:
        setTempoValue(player, gb, arg1 * 256 + arg2);
        break;
    case GbCommand::Voice:
        selectGbVoice(player, gb, slot, arg1 + gbVoiceOffset(channel.kind));
        break;
    case GbCommand::Envelope:
        applyGbEnvelope(player, gb, slot, arg1);
        break;
    case GbCommand::NoiseToggle:
        channel.noiseOn = !channel.noiseOn;
        if (channel.noiseOn) {
            channel.drumKit = arg1;
        }
        break;
    case GbCommand::Jump:
        countLoop(player, slot);
        track.position = readGbNearPointer(rom, at + 1);
        return Flow::Continue;
    case GbCommand::Loop:
        if (arg1 == 0) {
            countLoop(player, slot);
            track.position = readGbNearPointer(rom, at + 2);
            return Flow::Continue;
        }
        if (channel.loopCounter == 0) {
            channel.loopCounter = arg1;
        }
        channel.loopCounter -= 1;
        if (channel.loopCounter > 0) {
            track.position = readGbNearPointer(rom, at + 2);
            return Flow::Continue;
        }
        break;
    case GbCommand::Call:
        track.returnPosition = at + 3;
        track.inSubroutine = true;
        track.position = readGbNearPointer(rom, at + 1);
        return Flow::Continue;
    case GbCommand::Return:
        if (track.inSubroutine) {
            track.position = track.returnPosition;
            track.inSubroutine = false;
            return Flow::Continue;
        }
        player.session.stopRequested = true;
        return Flow::EndTick;
    case GbCommand::Skipped:
        break;
    case GbCommand::Unknown:
        showGbUnknownCode(player, byte);
        return Flow::EndTick;
    }
    track.position = at + length;
    return Flow::Continue;
}

bool allChannelsSilent(const Player& player, const GbEngineState& gb) {
    for (int slot = 0; slot < gb.song.channelCount; ++slot) {
        if (player.tracks[static_cast<std::size_t>(slot)].position >= 0) {
            return false;
        }
    }
    return true;
}

// Once the channel waits, the chord it collected starts.
void finishCommand(Player& player, GbEngineState& gb, int slot) {
    TrackState& track = player.tracks[slot];
    if (track.waitTicks < 1) {
        return;
    }
    showDecimalCell(player, slot, TrackCell::Len, track.waitTicks);
    if (player.display.rows[slot].enabled && track.notesPending) {
        startGbChord(player, gb, slot);
    }
}

} // namespace

void stepGbTrack(Player& player, GbEngineState& gb, int slot) {
    if (slot < 0 || slot >= trackRowCount) {
        return;
    }
    TrackState& track = player.tracks[slot];
    TrackDisplayRow& row = player.display.rows[slot];
    track.newTick = true;
    // The voice's hold flag plays no part in this engine.
    runChordGate(player.midiOut, track, row, player.displayShown, [] { return false; });
    // A wait of w ticks set in tick t lets the next command run in tick t + w.
    if (track.waitTicks > 1) {
        track.waitTicks -= 1;
        return;
    }
    track.waitTicks = 0;
    for (int executed = 1;; ++executed) {
        // A channel whose start or jump target does not qualify stays silent; once every
        // channel of the song is, nothing could end the song any more.
        if (track.position < 0) {
            if (allChannelsSilent(player, gb)) {
                player.session.stopRequested = true;
            }
            return;
        }
        if (runCommand(player, gb, slot) == Flow::EndTick) {
            return;
        }
        finishCommand(player, gb, slot);
        if (track.waitTicks >= 1) {
            return;
        }
        if (executed >= commandsPerTickLimit) {
            player.session.stopRequested = true;
            return;
        }
    }
}

void stepGbTracks(Player& player, GbEngineState& gb) {
    stepPlayedTracks(player, [&gb](Player& p, int slot, bool) { stepGbTrack(p, gb, slot); });
}

void showGbUnknownCode(Player& player, std::uint8_t byte) {
    MessageBox box;
    box.text = "unknown code: " + hexText(byte);
    if (player.host != nullptr) {
        player.host->showMessage(box);
    }
    player.session.stopRequested = true;
}

} // namespace vemmo

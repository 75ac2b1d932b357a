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

#include <algorithm>
#include <string>

namespace vemmo {

namespace {

enum class Flow { Continue, EndTick };

GbChannelFlow* flowOf(GbEngineState& gb, int slot) {
    return slot >= 0 && slot < static_cast<int>(gb.flows.size())
               ? &gb.flows[static_cast<std::size_t>(slot)]
               : nullptr;
}

// The channel has come round once more: back to code it played in `startTick`. The first loop of
// the first channel is the song's loop.
void completeLoop(Player& player, GbChannelFlow& flow, int slot, std::int32_t startTick) {
    flow.loops += 1;
    flow.loopStates.clear();
    if (slot == 0) {
        player.session.loopMark.mark(startTick, player.session.tick);
    }
}

// A jump or an endless loop command to `target` completes a loop only when the channel has
// played the target before; a first jump forward or into shared code only leads on.
void jumpTo(Player& player, GbEngineState& gb, int slot, std::int32_t target) {
    GbChannelFlow* flow = flowOf(gb, slot);
    if (flow != nullptr) {
        const std::int32_t* played = flow->played.find(target);
        if (played != nullptr) {
            completeLoop(player, *flow, slot, *played);
        }
    }
    player.tracks[static_cast<std::size_t>(slot)].position = target;
}

// After a counted loop command: counted loops that share the channel's one counter can keep a
// channel going round without any jump that completes a loop; coming back to a state it has been
// in at such a command completes one.
void noteCountedLoop(Player& player, GbEngineState& gb, int slot) {
    GbChannelFlow* flow = flowOf(gb, slot);
    if (flow == nullptr) {
        return;
    }
    const TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
    const GbChannelState& channel = gb.channels[static_cast<std::size_t>(slot)];
    const GbFlowState state{track.position,     channel.loopCounter, track.returnPosition,
                            track.inSubroutine, channel.noiseOn,     channel.condition,
                            channel.sfxNotes};
    const auto [seen, added] = flow->loopStates.try_emplace(state, player.session.tick);
    if (!added) {
        completeLoop(player, *flow, slot, seen->second);
    }
}

// A channel plays on until its stream ends or leads nowhere.
bool channelPlays(const Player& player, const GbEngineState& gb, int slot) {
    if (player.tracks[static_cast<std::size_t>(slot)].position < 0) {
        return false;
    }
    return slot >= static_cast<int>(gb.flows.size()) ||
           !gb.flows[static_cast<std::size_t>(slot)].ended;
}

bool anyChannelPlays(const Player& player, const GbEngineState& gb) {
    for (int slot = 0; slot < gb.song.channelCount; ++slot) {
        if (channelPlays(player, gb, slot)) {
            return true;
        }
    }
    return false;
}

// The cartridge's engine counts a note's frames when the note starts, so a tempo change leaves
// the notes the other channels are in the middle of as long as they were: their waits, and the
// gates of their chords, are counted again in ticks of the new tempo. The channels up to `slot`
// have counted this tick down already (`slot` itself its gate); the others have still to.
void keepNotesInProgress(Player& player, const GbEngineState& gb, int slot, std::int32_t oldValue,
                         std::int32_t newValue) {
    for (int other = 0; other < gb.song.channelCount; ++other) {
        TrackState& track = player.tracks[static_cast<std::size_t>(other)];
        const bool stepped = other <= slot;
        for (std::int32_t* ticks : {&track.waitTicks, &track.gateTicks}) {
            if (stepped && *ticks >= 1) {
                *ticks = gbTicksAtNewTempo(*ticks, oldValue, newValue, 1);
            } else if (!stepped && *ticks > 1) {
                *ticks = 1 + gbTicksAtNewTempo(*ticks - 1, oldValue, newValue, 0);
            }
        }
    }
}

void setTempoValue(Player& player, GbEngineState& gb, int slot, std::int32_t tempoValue) {
    keepNotesInProgress(player, gb, slot, gb.song.tempoValue, tempoValue);
    gb.song.tempoValue = tempoValue;
    setGbSessionTempo(player.session, tempoValue);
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
    // Bytes of the command that the file does not have read as zeros: the song reads past the
    // end of a cut image. Only the command's own length counts; the arguments read ahead above
    // may lie beyond it.
    if (const std::int64_t past = firstOffsetPastEnd(rom, at, length); past >= 0) {
        noteReadPastEnd(rom, past);
    }
    if (GbChannelFlow* flow = flowOf(gb, slot)) {
        flow->played.notePlayed(at, player.session.tick);
    }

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
        setTempoValue(player, gb, slot, arg1 * 256 + arg2);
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
    case GbCommand::SfxNotes:
        channel.sfxNotes = !channel.sfxNotes;
        break;
    case GbCommand::EffectsNoise:
        // The kit it reads is the sound effects' own; a song's drums keep theirs.
        channel.noiseOn = !channel.noiseOn;
        break;
    case GbCommand::TempoRelative:
        setTempoValue(player, gb, slot,
                      (gb.song.tempoValue + static_cast<std::int8_t>(arg1)) & 0xFFFF);
        break;
    case GbCommand::Condition:
        channel.condition = arg1;
        break;
    case GbCommand::JumpIf:
        if (arg1 == channel.condition) {
            jumpTo(player, gb, slot, readGbNearPointer(rom, at + 2));
            return Flow::Continue;
        }
        break;
    case GbCommand::Jump:
        jumpTo(player, gb, slot, readGbNearPointer(rom, at + 1));
        return Flow::Continue;
    case GbCommand::Loop:
        // A count of 0 loops for ever, unless a counted loop runs: its counter then decides.
        if (arg1 == 0 && channel.loopCounter == 0) {
            jumpTo(player, gb, slot, readGbNearPointer(rom, at + 2));
            return Flow::Continue;
        }
        if (channel.loopCounter == 0) {
            channel.loopCounter = arg1;
        }
        channel.loopCounter -= 1;
        track.position = channel.loopCounter > 0 ? readGbNearPointer(rom, at + 2) : at + length;
        noteCountedLoop(player, gb, slot);
        return Flow::Continue;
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
        // The end of this channel's stream; the others play on.
        if (GbChannelFlow* flow = flowOf(gb, slot)) {
            flow->ended = true;
        }
        if (!anyChannelPlays(player, gb)) {
            player.session.stopRequested = true;
        }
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
    if (slot < static_cast<int>(gb.flows.size()) &&
        gb.flows[static_cast<std::size_t>(slot)].ended) {
        return;
    }
    // A wait of w ticks set in tick t lets the next command run in tick t + w.
    if (track.waitTicks > 1) {
        track.waitTicks -= 1;
        return;
    }
    track.waitTicks = 0;
    const std::int32_t limit = player.commandsPerTickLimit;
    for (std::int32_t executed = 1;; ++executed) {
        // A channel whose start or jump target does not qualify stays silent; once every
        // channel of the song is, nothing could end the song any more.
        if (track.position < 0) {
            if (!anyChannelPlays(player, gb)) {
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
        if (executed >= limit) {
            player.session.stopRequested = true;
            return;
        }
    }
}

void stepGbTracks(Player& player, GbEngineState& gb) {
    stepPlayedTracks(player, [&gb](Player& p, int slot, bool) { stepGbTrack(p, gb, slot); });
    countGbSongLoops(player, gb);
}

void countGbSongLoops(Player& player, const GbEngineState& gb) {
    int fewest = -1;
    for (int slot = 0; slot < gb.song.channelCount; ++slot) {
        if (!channelPlays(player, gb, slot)) {
            continue;
        }
        const int loops = slot < static_cast<int>(gb.flows.size())
                              ? gb.flows[static_cast<std::size_t>(slot)].loops
                              : 0;
        fewest = fewest < 0 ? loops : std::min(fewest, loops);
    }
    if (fewest < 0) {
        player.session.stopRequested = true;
        return;
    }
    player.session.loopCount = static_cast<std::uint8_t>(std::min(fewest, 255));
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

// The control commands of a GBA track, inline: the command loop (track_interpreter.cpp) runs them
// in its own body, and track_controls.cpp makes the out-of-line entry points of them. Values
// beyond what a MIDI data byte holds are limited to 127, since a larger value would turn into a
// status byte in an exported file. Like the other commands they are made with the display shown
// and without (`Shown`): the headless form leaves the track's cells as they are.
#pragma once

#include "gba/track_controls.h"
#include "gba/voice_mapping.h"
#include "session/chord.h"
#include "session/display_cells.h"
#include "session/player.h"
#include "util/number_text.h"

#include <algorithm>

namespace vemmo {

// The reads of a command's bytes, as readByte reads them, with the image's bytes and size taken
// once per command; a read outside the image takes readByte's way, out of line.
struct CommandRead {
    const RomImage& rom;
    const std::uint8_t* bytes;
    std::uint64_t size;

    explicit CommandRead(const RomImage& image)
        : rom(image), bytes(image.view.data()), size(image.view.size()) {}

    std::uint8_t operator()(std::int64_t offset) const {
        if (static_cast<std::uint64_t>(offset) < size) {
            return bytes[static_cast<std::size_t>(offset)];
        }
        return outsideRead(offset);
    }

    // A byte at `offset` that the command being played takes (its command byte, or an argument
    // it keeps): one the file does not have is noted as read past its end. The plain reads above
    // serve the bytes read ahead, which the command may leave.
    std::uint8_t byteTaken(std::int64_t offset) const {
        if (static_cast<std::uint64_t>(offset) < size) {
            return bytes[static_cast<std::size_t>(offset)];
        }
        return outsideByteTaken(offset);
    }

    // The command being played takes the `length` bytes at `offset`.
    void noteTaken(std::int64_t offset, std::int64_t length) const {
        if (static_cast<std::uint64_t>(offset + length) > size) {
            noteTakenPastEnd(offset, length);
        }
    }

    // A GBA pointer at `offset`, as readGbaPointer reads it: its top byte first. The jumps and
    // calls take all four bytes.
    std::int32_t pointer(std::int32_t offset) const {
        const std::int64_t at = offset;
        noteTaken(at, 4);
        if ((*this)(at + 3) != 0x08) {
            return noPointer;
        }
        return (*this)(at) + (*this)(at + 1) * 256 + (*this)(at + 2) * 65536;
    }

private:
    [[gnu::noinline]] std::uint8_t outsideRead(std::int64_t offset) const {
        return readByte(rom, offset);
    }
    [[gnu::noinline]] std::uint8_t outsideByteTaken(std::int64_t offset) const {
        noteTakenPastEnd(offset, 1);
        return readByte(rom, offset);
    }
    [[gnu::noinline]] void noteTakenPastEnd(std::int64_t offset, std::int64_t length) const {
        if (const std::int64_t past = firstOffsetPastEnd(rom, offset, length); past >= 0) {
            noteReadPastEnd(rom, past);
        }
    }
};

namespace track_control_steps {

inline constexpr int dataLimit(int value) {
    return std::min(value, 127);
}

[[gnu::always_inline]] inline TrackDisplayRow& rowOf(Player& player, int slot) {
    return player.display.rows[static_cast<std::size_t>(slot)];
}

template <bool Shown>
[[gnu::always_inline]] inline void setTrackVolume(Player& player, TrackState& track, int slot,
                                                  int value) {
    track.volume = static_cast<std::uint8_t>(value);
    track.runningStatus = 4;
    if constexpr (Shown) {
        showDecimalCell(player, slot, TrackCell::Vol, value);
    }
    player.midiOut.setVolume(slot, trackVolumeValue(player, track, value));
}

template <bool Shown>
[[gnu::always_inline]] inline void setTrackPan(Player& player, TrackState& track, int slot,
                                               int value) {
    track.runningStatus = 6;
    player.midiOut.setPan(slot, dataLimit(value));
    if constexpr (Shown) {
        showCellOf(player, slot, TrackCell::Pan, value, [](std::string& text, std::int32_t pan) {
            text.clear();
            text.append(panDigits(pan).view());
        });
        rowOf(player, slot).setLit(TrackCell::Pan, value != 64);
    }
}

template <bool Shown>
[[gnu::always_inline]] inline void setTrackBend(Player& player, TrackState& track, int slot,
                                                int value) {
    player.midiOut.pitchBend(slot, dataLimit(value) * 128);
    if constexpr (Shown) {
        showDecimalCell(player, slot, TrackCell::Pitc, value - 64);
        rowOf(player, slot).setLit(TrackCell::Pitc, value != 64);
    }
    track.runningStatus = 5;
}

// The modulation depth `depth` with the parameter value `parameter` (3 x depth for the command,
// 2 x depth for its repeated form).
template <bool Shown>
[[gnu::always_inline]] inline void setTrackModulation(Player& player, TrackState& track, int slot,
                                                      int depth, int parameter) {
    MidiOut& midi = player.midiOut;
    midi.setNrpn(slot, 1, 9, dataLimit(parameter));
    midi.controlChange(slot, 1, depth == 0 ? 0 : 127);
    if constexpr (Shown) {
        showDecimalCell(player, slot, TrackCell::Mod, depth);
        rowOf(player, slot).setLit(TrackCell::Mod, depth != 0);
    }
    track.runningStatus = 0xC4;
}

[[gnu::always_inline]] inline void setTrackVoice(Player& player, TrackState& track, int slot,
                                                 int voice) {
    track.voice = static_cast<std::uint8_t>(voice);
    changeVoice(player, slot);
}

} // namespace track_control_steps

template <bool Shown, typename Read>
[[gnu::always_inline]] inline CommandFlow runControlCommand(Player& player, TrackState& track,
                                                            int slot, int command, Read read) {
    using namespace track_control_steps;
    PlaybackSession& session = player.session;
    const int arg = read(static_cast<std::int64_t>(track.position) + 1);

    switch (command) {
    case 0xB1: // end of song; the position stays on the command
        session.stopRequested = true;
        return CommandFlow::EndTick;
    case 0xB2: { // jump
        const std::int32_t target = read.pointer(track.position + 1);
        if (target == noPointer) {
            // A jump nowhere ends the song like the end command.
            session.stopRequested = true;
            return CommandFlow::EndTick;
        }
        if (slot == 0) {
            ++session.loopCount;
            session.loopMark.markJump(target, session.tick);
        }
        track.position = target;
        return CommandFlow::Continue;
    }
    case 0xB3: { // subroutine call, one level
        const std::int32_t target = read.pointer(track.position + 1);
        if (target == noPointer) {
            session.stopRequested = true;
            return CommandFlow::EndTick;
        }
        track.returnPosition = track.position + 5;
        track.inSubroutine = true;
        track.position = target;
        return CommandFlow::Continue;
    }
    case 0xB4: // subroutine return; without a call it is skipped
        if (track.inSubroutine) {
            track.position = track.returnPosition;
            track.inSubroutine = false;
        } else {
            track.position += 1;
        }
        return CommandFlow::Continue;
    case 0xB9: { // special event
        read.noteTaken(track.position, 4);
        const int b1 = arg;
        const int b2 = read(static_cast<std::int64_t>(track.position) + 2);
        const int b3 = read(static_cast<std::int64_t>(track.position) + 3);
        if (Shown) {
            player.display.song.specialEvent = hexText(b2) + "." + hexText(b1) + "." + hexText(b3);
        }
        track.position += 4;
        return CommandFlow::Continue;
    }
    case 0xBB: // tempo
        session.tempo = static_cast<std::int16_t>(arg);
        player.midiOut.writeTempo(arg);
        break;
    case 0xBC: // key shift; 0x80 is +128, 0x81-0xFF are negative
        track.keyShift = static_cast<std::int16_t>(arg <= 0x80 ? arg : arg - 256);
        break;
    case 0xBD:
        setTrackVoice(player, track, slot, arg);
        track.runningStatus = 0xBD;
        break;
    case 0xBE:
        setTrackVolume<Shown>(player, track, slot, arg);
        break;
    case 0xBF:
        setTrackPan<Shown>(player, track, slot, arg);
        break;
    case 0xC0:
        setTrackBend<Shown>(player, track, slot, arg);
        break;
    case 0xC1:
        player.midiOut.setBendRange(slot, dataLimit(arg));
        break;
    case 0xC2: // vibrato rate
        player.midiOut.setNrpn(slot, 1, 8, dataLimit(arg));
        break;
    case 0xC4:
        setTrackModulation<Shown>(player, track, slot, arg, 3 * arg);
        break;
    case 0xCD:
        track.waitMode = static_cast<std::uint8_t>(arg);
        track.runningStatus = 0xCD;
        break;
    case 0xCE: // end of tie; the whole chord ends
        if (track.sounding) {
            releaseChord(player.midiOut, track);
        }
        track.tied = false;
        track.position += 1;
        // A following byte below 0x80 names the key of the note to end. It belongs to this
        // command; read as a data byte it would set a volume, bend or pan, or start a note.
        if (read(track.position) < 0x80) {
            read.noteTaken(track.position, 1);
            track.position += 1;
        }
        return CommandFlow::Continue;
    case 0xCF: // tie
        track.notesPending = true;
        track.runningStatus = 0;
        track.tied = true;
        track.position += 1;
        return CommandFlow::Continue;
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCC: // ignored, without argument
        track.position += 1;
        return CommandFlow::Continue;
    default: // 0xB5-0xB8, 0xBA, 0xC3: ignored, with one argument
        break;
    }
    read.noteTaken(track.position, 2);
    track.position += 2;
    return CommandFlow::Continue;
}

template <bool Shown>
[[gnu::always_inline]] inline void runRepeatedControl(Player& player, TrackState& track, int slot,
                                                      int value) {
    using namespace track_control_steps;
    switch (track.runningStatus) {
    case 4:
        setTrackVolume<Shown>(player, track, slot, value);
        break;
    case 5:
        setTrackBend<Shown>(player, track, slot, value);
        break;
    case 6:
        setTrackPan<Shown>(player, track, slot, value);
        break;
    case 0xBD:
        setTrackVoice(player, track, slot, value);
        break;
    case 0xC4:
        setTrackModulation<Shown>(player, track, slot, value, 2 * value);
        break;
    default: // 0xCD: the byte is skipped
        break;
    }
    track.position += 1;
}

} // namespace vemmo

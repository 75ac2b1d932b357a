// How the kind of a voice (sampled instrument, drum kit, noise, square and wave generators)
// becomes MIDI: the channel of its notes, its keys, its drum-kit programs, its velocities and
// volumes; and the note-name and pan texts of the track display.
#pragma once

#include "catalog/instrument_map.h"
#include "session/display_texts.h"
#include "session/player.h"
#include "util/number_text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemmo {

// Values of `program` that mark the kinds of the console's own sound generators.
inline constexpr int drumKitProgram = 128;
inline constexpr int noiseProgram = 129;
inline constexpr int squareWave1Program = 252;
inline constexpr int squareWave2Program = 253;
inline constexpr int waveProgram = 254;

// Drum kits are 128 and 130-251; 129 is the noise generator.
constexpr bool isDrumKit(int program) {
    return program == drumKitProgram || (program >= 130 && program <= 251);
}

// The "Chan" text of a voice kind: DIR, NOI, SQ1, SQ2 or TRI.
const char* voiceKindText(int program);

// MIDI channel of the notes of a voice played by the track in `slot`.
constexpr int noteChannelOf(int program, int slot) {
    return (program >= drumKitProgram && program <= 251) ? drumChannel : slot;
}

// The MIDI key of a raw key (key shift and key offset applied). Drum and noise keys go through
// their key maps, which hold only raw keys 0-127; any other raw key stays outside the MIDI range
// and is never sent.
inline int mappedKey(int program, int rawKey, const InstrumentMap& map) {
    if (program < drumKitProgram || rawKey < 0 || rawKey > 127) {
        return rawKey;
    }
    if (program == noiseProgram) {
        return map.noiseKeyMap[static_cast<std::size_t>(rawKey)];
    }
    if (isDrumKit(program)) {
        return map.drumKeyMap[static_cast<std::size_t>(rawKey)];
    }
    return rawKey;
}

// The table of drum-kit programs selected on the drum channel before a note, by raw key; none for
// voices that do not sound on the drum channel.
inline const std::array<std::uint8_t, 128>* kitProgramsOf(int program, const InstrumentMap& map) {
    if (program == noiseProgram) {
        return &map.noiseProgramMap;
    }
    if (isDrumKit(program)) {
        return &map.drumProgramMap;
    }
    return nullptr;
}

// Velocity 0-127 of a chord note with velocity value `velocity` (0-255) on a track of volume
// `volume`: a sampled voice's as it is; generators' times 1.5; drums', noise's and generators'
// scaled by the volume.
inline int noteVelocity(int velocity, int volume, int program) {
    constexpr int midiDataLimit = 127;
    if (program < drumKitProgram) {
        return velocity < midiDataLimit ? velocity : midiDataLimit;
    }
    if (program < squareWave1Program && velocity >= 0 && velocity <= 255 && volume >= 0 &&
        volume <= 255) {
        // velocity x volume / 127 rounded: 127 is odd, so the quotient is never a half.
        const int rounded = (velocity * volume + 63) / 127;
        return rounded < midiDataLimit ? rounded : midiDataLimit;
    }
    if (program >= squareWave1Program && velocity >= 0 && velocity <= 255 && volume >= 0 &&
        volume <= 255) {
        // velocity x 1.5 x volume / 127 as a fraction over 254, rounded half to even exactly as
        // the floating-point form below rounds it: the value is never near enough a half for
        // that division to be off by a tie. Halves up first, then an exact half to even.
        const int halfUp = 3 * velocity * volume + 127;
        int rounded = halfUp / 254;
        if (rounded % 2 != 0 && rounded * 254 == halfUp) {
            --rounded;
        }
        return rounded < midiDataLimit ? rounded : midiDataLimit;
    }
    double value = program >= squareWave1Program ? velocity * 1.5 : velocity;
    value = value * volume / 127.0;
    const int rounded = roundHalfEven(value);
    return rounded < midiDataLimit ? rounded : midiDataLimit;
}

// Value 0-127 of controller 7 for the track's volume `volume`.
int volumeValue(int volume, int program);

// True when the session plays for the cartridge's SoundFont: no maps, each track on its channel.
// Inline: every note asks.
inline bool playsGameInstruments(const Player& player) {
    return player.request.instruments == Instruments::Game;
}

// Controller 7 of `track` at volume `volume`: volumeValue for General MIDI, the volume as it is
// for the game's own instruments, whose SoundFont sets each voice's level. Inline, as every
// volume command asks; only the generators' values are worked out of line.
inline int trackVolumeValue(const Player& player, const TrackState& track, int volume) {
    const int program =
        playsGameInstruments(player) ? 0 : voiceEntryOf(player.instrumentMap, track.voice).program;
    if (program >= squareWave1Program) {
        if (volume < 0 || volume > 255) {
            return volumeValue(volume, program);
        }
        // 1.5 x volume rounded half to even, as volumeValue rounds it, in whole numbers.
        const int threeHalves = 3 * volume;
        const int rounded = threeHalves / 2 + (threeHalves & (threeHalves / 2) & 1);
        return rounded < 127 ? rounded : 127;
    }
    return volume < 127 ? volume : 127;
}

// The voice change of the track in `slot` to its current `voice`: "Voic" and "Chan" cells and the
// program messages of the voice's kind (with the game's instruments: the bank of the song's voice
// table and the voice number, on the track's own channel).
void changeVoice(Player& player, int slot);

} // namespace vemmo

// The music player of the GBA engine, frame by frame, as its sound comes out of the console:
// byte-sized fields that wrap where the engine's do, and every step in the engine's order.
#include "gba/gba_sound_player.h"

#include "gba/song_setup.h"
#include "util/number_text.h"

#include <algorithm>
#include <memory>

namespace vemmo {

namespace {

// Each frame adds tempoInc to an accumulator and a tick takes 150 back out, so an increment of 150
// gives one tick per frame, 300 gives two, and 75 gives one every other frame.
constexpr int tempoPerTick = 150;
// A track that runs this many commands without a wait runs in circles: it ends there.
constexpr int commandsPerTickLimit = 4096;
// The GBA's mixer weighs a DirectSound byte at 100 % as 4 units (+-512 at full scale) and a
// legacy channel at volume 15 with NR50 at 7 as a swing of 120 units. The chip's output swings
// 2 (+-1) for four such channels, 480 units: one of its units is 240 of the GBA's.
constexpr float directSoundScale = 1.0f / 128.0f;
constexpr float legacyScale = 240.0f / 512.0f;

// One octave of pitch ratios, starting at 2^31 and rising by a semitone per entry; exponent shifts
// them right for the lower octaves.
constexpr std::array<std::uint32_t, 12> semitoneBase = {
    2147483648u, 2275179671u, 2410468894u, 2553802834u, 2705659852u, 2866546760u,
    3037000500u, 3217589947u, 3408917802u, 3611622603u, 3826380858u, 4053909305u};
// One octave of periods counted back from 2048, hence negative. Higher octaves come from halving
// them in squareStep.
constexpr std::array<int, 12> squarePeriods = {-2004, -1891, -1785, -1685, -1591, -1501,
                                               -1417, -1337, -1262, -1192, -1125, -1062};

// k must stay within 0 to 179: at 168 and above the shift is already 0, and 180 would make it
// negative. gbaKeyFrequency clamps to 178 because it also asks for k + 1. For k = 60 the result is
// 2^31 >> 9, which is 2^22.
std::uint32_t exponent(int k) {
    return semitoneBase[static_cast<std::size_t>(k % 12)] >> (14 - k / 12);
}

// j runs from 0 to 131, as gbaPsgFrequency clamps it to 130 and also asks for the next step.
// Twelve steps halve the count: j = 0 gives -2004 and j = 12 gives -1002.
int squareStep(int j) {
    // An arithmetic shift of a negative count: it rounds toward minus infinity.
    return squarePeriods[static_cast<std::size_t>(j % 12)] >> (j / 12);
}

// Accepts the 32 MB window from 0x08000000 to 0x09FFFFFF and returns the offset into it, so
// 0x08123456 becomes 0x123456. The image's own length is not consulted here.
std::int32_t pointerOf(std::uint32_t value) {
    if ((value & 0xFE000000u) != 0x08000000u) {
        return noPointer;
    }
    return static_cast<std::int32_t>(value - 0x08000000u);
}

// Little-endian, and `at` may be 8 at most, or the read would leave the 12-byte record.
std::uint32_t wordAt(const std::array<std::uint8_t, 12>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Returns a copy rather than a view, because a track edits its voice in place (extendedCommand)
// and those edits must not reach the ROM. As used below, byte 0 is the type, 1 a drum's key, 2 the
// length, 3 the pan or sweep, 4-7 a pointer or parameter, and 8-11 attack, decay, sustain and
// release.
std::array<std::uint8_t, 12> readVoice(const RomImage& rom, std::int64_t offset) {
    std::array<std::uint8_t, 12> voice{};
    for (std::size_t i = 0; i < voice.size(); ++i) {
        voice[i] = readByte(rom, offset + static_cast<std::int64_t>(i));
    }
    return voice;
}

// Built byte by byte, since a pointer inside a track's stream can start at any offset.
std::uint32_t readWordAt(const RomImage& rom, std::int64_t offset) {
    return static_cast<std::uint32_t>(readByte(rom, offset)) |
           static_cast<std::uint32_t>(readByte(rom, offset + 1)) << 8 |
           static_cast<std::uint32_t>(readByte(rom, offset + 2)) << 16 |
           static_cast<std::uint32_t>(readByte(rom, offset + 3)) << 24;
}

std::uint8_t next(GbaSoundPlayer& player, GbaSoundTrack& track) {
    return readByte(*player.rom, track.position++);
}

// Where a pointer argument leads; a pointer outside the cartridge leaves the track where it is.
void jump(GbaSoundPlayer& player, GbaSoundTrack& track) {
    const std::int32_t target = pointerOf(readWordAt(*player.rom, track.position));
    // A refused pointer still has its 4 bytes stepped over; otherwise they would be read as
    // commands.
    track.position = target != noPointer ? target : track.position + 4;
}

// Track "address" order for the allocation's ties: track 0 lowest, an unlinked channel 0.
int trackAddress(int track) {
    // The shift by one keeps 0 free for a channel whose link.track is -1, so an unlinked channel
    // compares lower than track 0.
    return track + 1;
}

// All register traffic goes through here, so the shadow, the optional log and the sound chip stay
// in agreement. The shadow covers 0x60 to 0x9F; an address beyond it, which the 0xCC command can
// form, is still logged and passed on.
void writeRegister(GbaSoundPlayer& player, int address, std::uint8_t value) {
    if (address >= 0x60 && address < 0xA0) {
        player.psgShadow[static_cast<std::size_t>(address - 0x60)] = value;
    }
    if (address == 0x89) {
        // Kept in step with the register because psgPitchValue rounds frequencies according to it.
        player.dacResolution = value >> 6;
    }
    if (player.registerWrites != nullptr) {
        player.registerWrites->emplace_back(address, value);
    }
    writeGbaLegacySound(player.apu, address, value);
}

// Gives the last value written, not what the hardware would read back, which lets the callers
// change some bits of a register and keep the rest. The address must lie within 0x60 to 0x9F.
std::uint8_t shadow(const GbaSoundPlayer& player, int address) {
    return player.psgShadow[static_cast<std::size_t>(address - 0x60)];
}

// The channels' registers by kind: NRx1, NRx2, NRx3 and NRx4 at the GBA's addresses.
struct PsgAddresses {
    int length, volume, frequency, control;
};
constexpr std::array<PsgAddresses, 4> psgAddresses = {
    PsgAddresses{0x62, 0x63, 0x64, 0x65}, PsgAddresses{0x68, 0x69, 0x6C, 0x6D},
    PsgAddresses{0x72, 0x73, 0x74, 0x75}, PsgAddresses{0x78, 0x79, 0x7C, 0x7D}};

// The wave channel is silenced by its own on/off register. The others get volume 0 first and then
// a trigger, since the chip takes up a new envelope setting when it is triggered; in the other
// order the old volume would sound on.
void oscillatorOff(GbaSoundPlayer& player, int index) {
    if (index == 2) {
        writeRegister(player, 0x70, 0x00);
        return;
    }
    const PsgAddresses& at = psgAddresses[static_cast<std::size_t>(index)];
    writeRegister(player, at.volume, 0x08);
    writeRegister(player, at.control, 0x80);
}

// Track level (volume, fade, pan, tremolo and auto-pan) and pitch offset.
void recomputeVolume(GbaSoundTrack& track) {
    // With volX at its starting 64 this doubles the volume: 127 * 64 / 32 = 254.
    int x = track.volume * track.volX / 32;
    // Tremolo scales around 128: an LFO output of 0 changes nothing, -128 silences the track and
    // 127 nearly doubles it.
    if (track.modType == 1) {
        x = x * (track.lfoOutput + 128) / 128;
    }
    int y = 2 * track.pan + track.panX;
    if (track.modType == 2) {
        y += track.lfoOutput;
    }
    // The clamp keeps both side weights, y + 128 and 127 - y, within 0 to 255. At the centre a
    // level of 254 gives 127 on the right and 126 on the left.
    y = std::clamp(y, -128, 127);
    track.trackRight = static_cast<std::uint8_t>((y + 128) * x / 256);
    track.trackLeft = static_cast<std::uint8_t>((127 - y) * x / 256);
}

// Rounds toward minus infinity for a positive divisor, where plain division would round toward
// zero. recomputePitch depends on it: -1 splits into key offset -1 and fine 255, and -256 + 255 is
// -1 again.
int floorDivide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The sum is in 256ths of a semitone. A bend of 32 with range 2 adds 4 * 64 = 256, one semitone;
// with pitch modulation an LFO output of 16 does the same. The whole semitones go to keyOffset and
// the remainder to fine.
void recomputePitch(GbaSoundTrack& track) {
    int p = 4 * (track.tune + track.bend * track.bendRange) +
            256 * (track.keyShift + track.keyShiftX) + track.pitX;
    if (track.modType == 0) {
        p += 16 * track.lfoOutput;
    }
    track.keyOffset = static_cast<std::int8_t>(floorDivide(p, 256));
    track.fine = static_cast<std::uint8_t>(p & 255);
}

// Combines the note's velocity and drum pan with the track's levels. Velocity 127, no drum pan and
// a track right of 127 give 127 * 128 * 127 / 16384 = 126. The cap at 255 stops a loud product
// from wrapping round to a quiet byte.
void channelLevels(const GbaSoundTrack& track, const GbaChannelLink& link, std::uint8_t& right,
                   std::uint8_t& left) {
    right = static_cast<std::uint8_t>(
        std::min(255, link.velocity * (128 + link.rhythmPan) * track.trackRight / 16384));
    left = static_cast<std::uint8_t>(
        std::min(255, link.velocity * (127 - link.rhythmPan) * track.trackLeft / 16384));
}

// A key pushed below 0 by transposition or bend stays at 0. The upper limit is left to the
// frequency functions, which differ in where they stop.
int effectiveKey(const GbaSoundTrack& track, const GbaChannelLink& link) {
    return std::max(0, link.pitchKey + track.keyOffset);
}

int psgPitchValue(const GbaSoundPlayer& player, const GbaPsgChannel& channel, int key, int fine) {
    if ((channel.type & 7) == 4) {
        return gbaNoiseValue(key);
    }
    int value = gbaPsgFrequency(key, fine);
    // Voice types with bit 3 set have their frequency rounded to a multiple of 4 at resolution 0
    // and of 2 at resolution 1. At resolution 0, 1045 becomes 1047 & 0x7FC = 1044. Noise has
    // returned before this, as its value is a register pattern and not a frequency.
    if ((channel.type & 8) != 0) {
        if (player.dacResolution == 0) {
            value = (value + 2) & 0x7FC;
        } else if (player.dacResolution == 1) {
            value = (value + 1) & 0x7FE;
        }
    }
    return value;
}

// links[c] belongs to mixer channel c, so the two arrays must be indexed together; a legacy
// channel carries its link inside. The mixer's levels are stored directly, while the chip has to
// be told by register, so its channels are flagged for updateGbaPsg.
void pushVolume(GbaSoundPlayer& player, int t) {
    const GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
    for (std::size_t c = 0; c < player.links.size(); ++c) {
        if (player.links[c].track == t) {
            GbaMixerChannel& channel = player.mixer.channels[c];
            channelLevels(track, player.links[c], channel.right, channel.left);
        }
    }
    for (GbaPsgChannel& channel : player.psg) {
        if (channel.link.track == t) {
            channelLevels(track, channel.link, channel.right, channel.left);
            channel.volumeRewrite = true;
        }
    }
}

void pushPitch(GbaSoundPlayer& player, int t) {
    const GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
    for (std::size_t c = 0; c < player.links.size(); ++c) {
        if (player.links[c].track == t) {
            GbaMixerChannel& channel = player.mixer.channels[c];
            // Recomputed from the link's own key and the sample's rate, so that every note of the
            // track still linked follows a bend, chords included.
            channel.frequency = gbaKeyFrequency(channel.sample.rate,
                                                effectiveKey(track, player.links[c]), track.fine);
        }
    }
    for (GbaPsgChannel& channel : player.psg) {
        if (channel.link.track == t) {
            channel.frequency =
                psgPitchValue(player, channel, effectiveKey(track, channel.link), track.fine);
            channel.pitchRewrite = true;
        }
    }
}

// The notes are let go, not cut: noteOff starts their release. Unlinking at once means that later
// volume, pitch or gate changes of the track no longer touch them, and the allocation then treats
// them as owned by nobody.
void releaseTrackChannels(GbaSoundPlayer& player, int t) {
    for (std::size_t c = 0; c < player.links.size(); ++c) {
        if (player.links[c].track == t) {
            if (player.mixer.channels[c].active) {
                player.mixer.channels[c].noteOff = true;
            }
            player.links[c].track = -1;
        }
    }
    for (GbaPsgChannel& channel : player.psg) {
        if (channel.link.track == t) {
            if (channel.active) {
                channel.noteOff = true;
            }
            channel.link.track = -1;
        }
    }
}

void finishTrack(GbaSoundPlayer& player, int t) {
    releaseTrackChannels(player, t);
    player.tracks[static_cast<std::size_t>(t)].inUse = false;
}

// Runs on the track's first tick rather than when the song is started. The stream position and the
// mute flag were set before that and must survive the wipe.
void initTrack(GbaSoundTrack& track) {
    const std::int32_t position = track.position;
    const bool muted = track.muted;
    track = GbaSoundTrack{};
    track.inUse = true;
    track.position = position;
    track.muted = muted;
    track.bendRange = 2;
    track.volX = 64;
    track.lfoSpeed = 22;
    // Type 1 sends a note that comes before any voice command to the first legacy channel; type 0
    // would look for a sample pointer.
    track.voice[0] = 1;
}

// The dirty flag is raised just when the output really changes, so a reset of a resting LFO causes
// no register writes. Type 0 acts on pitch; the other types go through recomputeVolume.
void resetLfo(GbaSoundTrack& track) {
    track.lfoPhase = 0;
    if (track.lfoOutput != 0) {
        track.lfoOutput = 0;
        (track.modType == 0 ? track.pitchDirty : track.volumeDirty) = true;
    }
}

// Called once per tick after the track's commands. The phase runs round a byte and the triangle
// goes 0, 64, -64, 0. With speed 22 and depth 32, phases 22, 44, 66 and 88 give triangle values
// 22, 44, 62 and 40, and outputs 11, 22, 31 and 20.
void stepLfo(GbaSoundTrack& track) {
    if (track.lfoSpeed == 0 || track.modDepth == 0) {
        return;
    }
    if (track.lfoDelayCounter != 0) {
        --track.lfoDelayCounter;
        return;
    }
    const int sum = track.lfoPhase + track.lfoSpeed;
    track.lfoPhase = static_cast<std::uint8_t>(sum);
    // The rising test uses the unwrapped sum: fast LFOs overshoot far below -64 for a tick.
    const int triangle =
        ((sum - 64) & 255) < 128 ? 128 - sum : static_cast<std::int8_t>(track.lfoPhase);
    const auto output = static_cast<std::int8_t>(floorDivide(track.modDepth * triangle, 64));
    if (output != track.lfoOutput) {
        track.lfoOutput = output;
        (track.modType == 0 ? track.pitchDirty : track.volumeDirty) = true;
    }
}

// Tries three sources in order: an idle channel, then one already releasing, whatever its
// priority, then a held one that the new note may displace. Returns -1 when none qualifies, and
// the note is then dropped.
int allocateDirectSoundAt(const GbaSoundPlayer& player, int priority, int address) {
    const int count = player.mixer.settings.maxChannels;
    for (int c = 0; c < count; ++c) {
        if (!player.mixer.channels[static_cast<std::size_t>(c)].active) {
            return c;
        }
    }
    // Later channels win ties: a candidate at least as good replaces the one found before.
    const auto pick = [&](bool releasing) {
        int best = -1;
        int bestPriority = 0;
        int bestAddress = 0;
        for (int c = 0; c < count; ++c) {
            const GbaMixerChannel& channel = player.mixer.channels[static_cast<std::size_t>(c)];
            if (channel.noteOff != releasing) {
                continue;
            }
            const GbaChannelLink& link = player.links[static_cast<std::size_t>(c)];
            const int own = link.track < 0 ? 0 : trackAddress(link.track);
            // At equal priority a track may take a channel from itself or from a higher-numbered
            // track. Track 2 (address 3) can displace a note of track 5 but not one of track 1.
            if (!releasing &&
                !(link.priority < priority || (link.priority == priority && own >= address))) {
                continue;
            }
            // Among the candidates the lowest priority goes first, and at equal priority the
            // highest track.
            if (best < 0 || link.priority < bestPriority ||
                (link.priority == bestPriority && own >= bestAddress)) {
                best = c;
                bestPriority = link.priority;
                bestAddress = own;
            }
        }
        return best;
    };
    const int releasing = pick(true);
    return releasing >= 0 ? releasing : pick(false);
}

// Each legacy kind has a single channel, so there is nothing to search: the note gets that one or
// none. The last condition lets a track replace its own held note.
bool psgAvailable(const GbaPsgChannel& channel, int priority, int address) {
    const int own = channel.link.track < 0 ? 0 : trackAddress(channel.link.track);
    return !channel.active || channel.noteOff || channel.link.priority < priority ||
           (channel.link.priority == priority && own >= address);
}

// Reads the operands, resolves the voice, claims a channel and fills it in. All operands are taken
// before the first early return, so a note that cannot sound still leaves the stream at the next
// command. The channel is merely marked with `start`; the mixer and updateGbaPsg begin the sound
// later in the frame.
void playNote(GbaSoundPlayer& player, int t, int command) {
    GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
    const RomImage& rom = *player.rom;
    int gate = static_cast<int>(gbaLengths[static_cast<std::size_t>(command - 0xCF)]);
    // Key, velocity and extra gate are optional but come in that order, and a byte of 0x80 or more
    // ends the list. Whatever is left out keeps the track's last value, except the gate extension,
    // which then adds nothing.
    if (readByte(rom, track.position) < 0x80) {
        track.lastKey = next(player, track);
        if (readByte(rom, track.position) < 0x80) {
            track.lastVelocity = next(player, track);
            if (readByte(rom, track.position) < 0x80) {
                gate = (gate + next(player, track)) & 0xFF;
            }
        }
    }
    // Logged before the voice is resolved, so notes that later find no channel are in the list
    // too. The key includes the transposition but no bend.
    if (player.noteStarts != nullptr) {
        player.noteStarts->push_back({player.clock, t, track.lastKey + track.keyShift});
    }
    // The sub-voice of a key split or drum kit.
    std::array<std::uint8_t, 12> voice = track.voice;
    int pitchKey = track.lastKey;
    int rhythmPan = 0;
    if ((voice[0] & 0xC0) != 0) {
        const std::int32_t table = pointerOf(wordAt(voice, 4));
        std::int64_t entry = 0;
        if ((voice[0] & 0x40) != 0) {
            const std::int32_t keys = pointerOf(wordAt(voice, 8));
            entry = readByte(rom, static_cast<std::int64_t>(keys) + track.lastKey);
            if (keys == noPointer) {
                return;
            }
        } else {
            entry = track.lastKey;
        }
        if (table == noPointer) {
            return;
        }
        voice = readVoice(rom, table + 12 * entry);
        // One level of indirection is followed: a sub-voice that is itself a split or a kit plays
        // nothing.
        if ((voice[0] & 0xC0) != 0) {
            return;
        }
        // A drum sounds at the key stored in its sub-voice, whichever key selected it; a key split
        // keeps the played key. The pan counts when its top bit is set: 0xC0 is the centre, 0x80
        // gives -128 and 0xFF gives 126.
        if ((track.voice[0] & 0x80) != 0) {
            pitchKey = voice[1];
            if ((voice[3] & 0x80) != 0) {
                rhythmPan = (voice[3] - 0xC0) * 2;
            }
        }
    }
    // The link stores the priority in a byte. Without the cap, 200 + 100 would wrap to 44 and a
    // very important note would become easy to displace.
    const int priority = std::min(255, player.priority + track.priority);
    const int address = trackAddress(t);
    // Kind 0 is a sample, 1 to 4 are the legacy channels in order, and 5 to 7 take no channel.
    const int kind = voice[0] & 7;
    GbaSample sample;
    int c = -1;
    if (kind == 0) {
        const std::int32_t samplePointer = pointerOf(wordAt(voice, 4));
        // A sample outside the cartridge has nothing to play: the note takes no channel.
        if (samplePointer == noPointer || !readGbaSample(rom.view, samplePointer, sample)) {
            return;
        }
        c = allocateDirectSoundAt(player, priority, address);
    } else if (kind <= 4 &&
               psgAvailable(player.psg[static_cast<std::size_t>(kind - 1)], priority, address)) {
        c = kind - 1;
    }
    if (c < 0 || kind > 4) {
        return;
    }
    GbaChannelLink link;
    link.track = t;
    // The rising number tells notes on the same key apart, so that endTie can find the latest.
    link.order = ++player.linkCounter;
    link.gate = static_cast<std::uint8_t>(gate);
    link.midiKey = track.lastKey;
    link.velocity = track.lastVelocity;
    link.priority = static_cast<std::uint8_t>(priority);
    link.pitchKey = static_cast<std::uint8_t>(pitchKey);
    link.rhythmPan = static_cast<std::int8_t>(rhythmPan);

    track.lfoDelayCounter = track.lfoDelay;
    // With a delay set, every new note starts its modulation afresh. Without one the LFO runs on
    // across notes.
    if (track.lfoDelay != 0) {
        resetLfo(track);
    }
    // The note needs its levels and pitch now, while the sequencer refreshes changed tracks just
    // once, after the frame's last tick.
    recomputeVolume(track);
    recomputePitch(track);
    const int key = effectiveKey(track, link);
    if (kind == 0) {
        player.links[static_cast<std::size_t>(c)] = link;
        GbaMixerChannel& channel = player.mixer.channels[static_cast<std::size_t>(c)];
        // Everything of the previous note is wiped, but the mute flag belongs to the listener's
        // choice and not to the note.
        const bool muted = channel.muted;
        channel = GbaMixerChannel{};
        channel.muted = muted;
        channel.active = true;
        channel.start = true;
        channel.type = voice[0];
        channel.sample = sample;
        channel.attack = voice[8];
        channel.decay = voice[9];
        channel.sustain = voice[10];
        channel.release = voice[11];
        channel.echoLevel = track.echoLevel;
        channel.echoLength = track.echoLength;
        channel.startOffset = track.startOffset;
        channelLevels(track, link, channel.right, channel.left);
        channel.frequency = gbaKeyFrequency(sample.rate, key, track.fine);
    } else {
        GbaPsgChannel& channel = player.psg[static_cast<std::size_t>(c)];
        channel = GbaPsgChannel{};
        channel.link = link;
        channel.active = true;
        channel.start = true;
        channel.type = voice[0];
        channel.length = voice[2];
        channel.sweep = voice[3];
        channel.parameter = wordAt(voice, 4);
        channel.attack = voice[8];
        channel.decay = voice[9];
        channel.sustain = voice[10];
        channel.release = voice[11];
        channel.echoLevel = track.echoLevel;
        channel.echoLength = track.echoLength;
        channelLevels(track, link, channel.right, channel.left);
        // Must follow the assignment of the type, which psgPitchValue reads to tell noise from
        // tone and to decide on the rounding.
        channel.frequency = psgPitchValue(player, channel, key, track.fine);
    }
    // A change read earlier in this tick reaches only the new note.
    track.volumeDirty = false;
    track.pitchDirty = false;
}

// Ends one note per command. `newest` carries over from the mixer channels to the legacy ones, so
// a single winner comes out of both groups. Two notes held on one key need two of these commands,
// as the first one's noteOff takes it out of the next search.
void endTie(GbaSoundPlayer& player, int t) {
    GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
    if (readByte(*player.rom, track.position) < 0x80) {
        track.lastKey = next(player, track);
    }
    // The newest of the track's sounding notes on that key.
    std::uint32_t newest = 0;
    bool* noteOff = nullptr;
    for (std::size_t c = 0; c < player.links.size(); ++c) {
        const GbaMixerChannel& channel = player.mixer.channels[c];
        const GbaChannelLink& link = player.links[c];
        if (link.track == t && channel.active && !channel.noteOff &&
            channel.phase != GbaEnvelopePhase::Echo && link.midiKey == track.lastKey &&
            link.order > newest) {
            newest = link.order;
            noteOff = &player.mixer.channels[c].noteOff;
        }
    }
    for (GbaPsgChannel& channel : player.psg) {
        if (channel.link.track == t && channel.active && !channel.noteOff &&
            channel.phase != GbaPsgPhase::Release && channel.phase != GbaPsgPhase::Echo &&
            channel.link.midiKey == track.lastKey && channel.link.order > newest) {
            newest = channel.link.order;
            noteOff = &channel.noteOff;
        }
    }
    if (noteOff != nullptr) {
        *noteOff = true;
    }
}

// The order of the cases is part of the stream format: memoryAccess maps ops 6 to 11 and 12 to 17
// onto 0 to 5.
bool compare(int op, int a, int b) {
    switch (op % 6) {
    case 0:
        return a == b;
    case 1:
        return a != b;
    case 2:
        return a > b;
    case 3:
        return a >= b;
    case 4:
        return a <= b;
    default:
        return a < b;
    }
}

// Works on 16 one-byte cells shared by all tracks of the player. Ops 0-5 change a cell; ops 6-17
// compare it and jump through a 4-byte pointer that follows. Op 7 with cell 2 and data 5 jumps
// when cell 2 is not 5; op 14 jumps when the cell is greater than cell 5.
void memoryAccess(GbaSoundPlayer& player, GbaSoundTrack& track) {
    const int op = next(player, track);
    const std::size_t cell = next(player, track) & 15;
    const std::uint8_t data = next(player, track);
    std::uint8_t& value = player.memory[cell];
    const std::uint8_t other = player.memory[data & 15];
    if (op < 6) {
        // Set, add or subtract: the immediate byte (ops 0-2) or another cell (3-5).
        const std::uint8_t operand = op < 3 ? data : other;
        const int kind = op % 3;
        // Cells are bytes and wrap: 250 + 10 leaves 4.
        value = static_cast<std::uint8_t>(kind == 0   ? operand
                                          : kind == 1 ? value + operand
                                                      : value - operand);
        return;
    }
    if (op >= 18) {
        return;
    }
    const int against = op < 12 ? data : other;
    if (compare(op - (op < 12 ? 6 : 12), value, against)) {
        jump(player, track);
    } else {
        // A condition that fails must still step over the pointer.
        track.position += 4;
    }
}

// An extended command; false when it ends the track or waits.
enum class Flow { Continue, Wait, End };

// The voice edits go into the track's own copy: notes already sounding keep what they started
// with, and the next voice command replaces the edited copy.
Flow extendedCommand(GbaSoundPlayer& player, GbaSoundTrack& track, std::int32_t commandStart) {
    const int sub = next(player, track);
    switch (sub) {
    case 0x01:
        for (std::size_t i = 4; i < 8; ++i) {
            track.voice[i] = next(player, track);
        }
        return Flow::Continue;
    case 0x02:
        track.voice[0] = next(player, track);
        return Flow::Continue;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
        // Subcommands 4 to 7 land on voice bytes 8 to 11: attack, decay, sustain and release.
        track.voice[static_cast<std::size_t>(sub + 4)] = next(player, track);
        return Flow::Continue;
    case 0x08:
        track.echoLevel = next(player, track);
        return Flow::Continue;
    case 0x09:
        track.echoLength = next(player, track);
        return Flow::Continue;
    case 0x0A:
        track.voice[2] = next(player, track);
        return Flow::Continue;
    case 0x0B:
        track.voice[3] = next(player, track);
        return Flow::Continue;
    case 0x0C: {
        const int count = next(player, track) | next(player, track) << 8;
        // With a count of 3 the command runs on three ticks, each time raising waitTimer and
        // waiting one tick; on the fourth it clears the timer and the stream goes on.
        if (track.waitTimer < count) {
            // Runs again next tick, until it has waited its count.
            ++track.waitTimer;
            // Back to where runCommand began reading. If the command came by running status, that
            // is its subcommand byte, and the same status applies again on the next tick.
            track.position = commandStart;
            track.wait = 1;
            return Flow::Wait;
        }
        track.waitTimer = 0;
        return Flow::Continue;
    }
    case 0x0D:
        // Taken up by sample notes started from now on; the legacy branch of playNote does not use
        // it.
        track.startOffset = readWordAt(*player.rom, track.position);
        track.position += 4;
        return Flow::Continue;
    default:
        // 0x00 and 0x03 end the track; the engine's table has nothing sensible above 0x0D.
        return Flow::End;
    }
}

// One command; the track's commands of this tick stop at a wait or the end.
Flow runCommand(GbaSoundPlayer& player, int t) {
    GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
    const std::int32_t commandStart = track.position;
    int command = readByte(*player.rom, track.position);
    // A data byte where a command is due repeats the last repeatable command, and is left unread
    // to serve as its operand. BE 64 50 therefore sets the volume to 100 and then to 80. With
    // nothing to repeat, the byte is skipped.
    if (command < 0x80) {
        command = track.runningStatus;
        if (command == 0) {
            ++track.position;
            return Flow::Continue;
        }
    } else {
        ++track.position;
        // Commands below 0xBD, such as waits, jumps and tempo, do not become the running status,
        // so a row of volume values can go on after a wait.
        if (command >= 0xBD) {
            track.runningStatus = static_cast<std::uint8_t>(command);
        }
    }
    if (command <= 0xB0) {
        // 0x80 to 0xB0 and 0xCF to 0xFF are both 49 commands long and index the same length table,
        // here for waits and in playNote for gates. A length of 0 does not stop the tick.
        track.wait =
            static_cast<std::uint8_t>(gbaLengths[static_cast<std::size_t>(command - 0x80)]);
        return track.wait != 0 ? Flow::Wait : Flow::Continue;
    }
    if (command >= 0xCF) {
        playNote(player, t, command);
        return Flow::Continue;
    }
    switch (command) {
    case 0xB2:
        jump(player, track);
        // Counted for the loop limit that runGbaSoundTick checks.
        ++track.jumps;
        return Flow::Continue;
    case 0xB3:
        // Three calls may be nested; a fourth ends the track.
        if (track.depth >= 3) {
            return Flow::End;
        }
        // The return place lies behind the 4-byte pointer and has to be saved before jump moves
        // the position.
        track.returns[static_cast<std::size_t>(track.depth++)] = track.position + 4;
        jump(player, track);
        return Flow::Continue;
    case 0xB4:
        if (track.depth > 0) {
            track.position = track.returns[static_cast<std::size_t>(--track.depth)];
        }
        return Flow::Continue;
    case 0xB5: {
        // A count of 0 repeats for ever and is counted as a loop, like a plain jump. A count of 3
        // jumps back twice and goes on at the third arrival, so the section is heard three times.
        // The counter is then cleared for the next repeat.
        const std::uint8_t times = next(player, track);
        if (times == 0) {
            jump(player, track);
            ++track.jumps;
        } else if (++track.repeatCount < times) {
            jump(player, track);
        } else {
            track.repeatCount = 0;
            track.position += 4;
        }
        return Flow::Continue;
    }
    case 0xB9:
        memoryAccess(player, track);
        return Flow::Continue;
    case 0xBA:
        track.priority = next(player, track);
        return Flow::Continue;
    case 0xBB:
        // The stream holds half the tempo: 75 gives 150, one tick per frame when tempoScale is
        // 256.
        player.tempoBase = static_cast<std::uint16_t>(2 * next(player, track));
        player.tempoInc = static_cast<std::uint16_t>(player.tempoBase * player.tempoScale / 256);
        return Flow::Continue;
    case 0xBC:
        track.keyShift = static_cast<std::int8_t>(next(player, track));
        track.pitchDirty = true;
        return Flow::Continue;
    case 0xBD: {
        const std::uint8_t number = next(player, track);
        track.voice =
            readVoice(*player.rom, static_cast<std::int64_t>(player.voiceTable) + 12 * number);
        return Flow::Continue;
    }
    case 0xBE:
        track.volume = next(player, track);
        track.volumeDirty = true;
        return Flow::Continue;
    case 0xBF:
        track.pan = static_cast<std::int8_t>(next(player, track) - 64);
        track.volumeDirty = true;
        return Flow::Continue;
    case 0xC0:
        track.bend = static_cast<std::int8_t>(next(player, track) - 64);
        track.pitchDirty = true;
        return Flow::Continue;
    case 0xC1:
        track.bendRange = next(player, track);
        track.pitchDirty = true;
        return Flow::Continue;
    case 0xC2:
        track.lfoSpeed = next(player, track);
        // stepLfo does nothing at speed 0, so without the reset the last output would stay applied
        // as a fixed detune or level change. A modulation depth of 0 needs the same.
        if (track.lfoSpeed == 0) {
            resetLfo(track);
        }
        return Flow::Continue;
    case 0xC3:
        track.lfoDelay = next(player, track);
        return Flow::Continue;
    case 0xC4:
        track.modDepth = next(player, track);
        if (track.modDepth == 0) {
            resetLfo(track);
        }
        return Flow::Continue;
    case 0xC5: {
        const std::uint8_t type = next(player, track);
        // Both flags are raised because the old target must lose the modulation and the new one
        // must gain it.
        if (type != track.modType) {
            track.modType = type;
            track.volumeDirty = true;
            track.pitchDirty = true;
        }
        return Flow::Continue;
    }
    case 0xC8:
        track.tune = static_cast<std::int8_t>(next(player, track) - 64);
        track.pitchDirty = true;
        return Flow::Continue;
    case 0xCC: {
        const int reg = next(player, track);
        writeRegister(player, 0x60 + reg, next(player, track));
        return Flow::Continue;
    }
    case 0xCD:
        return extendedCommand(player, track, commandStart);
    case 0xCE:
        endTie(player, t);
        return Flow::Continue;
    default:
        // FINE and the bytes that behave as it.
        return Flow::End;
    }
}

// Gates are counted before the commands run. A note with gate 24 is thus let go at the start of
// the 24th tick after its own, and its channel is already releasing, hence easy to claim, when
// that tick's notes look for one.
void stepTrack(GbaSoundPlayer& player, int t) {
    GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
    for (std::size_t c = 0; c < player.links.size(); ++c) {
        GbaChannelLink& link = player.links[c];
        if (link.track != t) {
            continue;
        }
        GbaMixerChannel& channel = player.mixer.channels[c];
        // The sound has ended on its own, so the link is dropped before any later change of the
        // track is sent to the channel.
        if (!channel.active) {
            link.track = -1;
        } else if (link.gate != 0 && --link.gate == 0) {
            channel.noteOff = true;
        }
    }
    for (GbaPsgChannel& channel : player.psg) {
        if (channel.link.track != t) {
            continue;
        }
        if (!channel.active) {
            channel.link.track = -1;
        } else if (channel.link.gate != 0 && --channel.link.gate == 0) {
            channel.noteOff = true;
        }
    }
    if (track.needsInit) {
        initTrack(track);
    }
    for (int commands = 0; track.wait == 0; ++commands) {
        const Flow flow = commands < commandsPerTickLimit ? runCommand(player, t) : Flow::End;
        if (flow == Flow::End) {
            finishTrack(player, t);
            return;
        }
    }
    // The tick that reads a wait is its first, so a wait of 1 lets the commands run again on the
    // very next tick.
    --track.wait;
    stepLfo(track);
}

// Ends the song as if all its tracks had finished: the notes are released and may ring out,
// because the mixer and the legacy channels keep running while the sequencer is paused.
void stopAtLoop(GbaSoundPlayer& player) {
    for (int t = 0; t < player.trackCount; ++t) {
        if (player.tracks[static_cast<std::size_t>(t)].inUse) {
            finishTrack(player, t);
        }
    }
    player.paused = true;
    player.stoppedAtLoop = true;
}

// 7.2's software envelope: the level the hardware envelope is restarted from at each rewrite.
struct PsgEnvelope {
    GbaSoundPlayer& player;
    GbaPsgChannel& channel;
    int index;
    // The object is built anew per channel and frame, so this allows one extra step per frame and
    // also ends the mutual recursion of countdown and stepAndCount.
    bool ranTwice = false;

    // Turns the two 8-bit side levels into the chip's 4-bit volume. Sides of 126 and 124 give 250
    // / 16 = 15. The sustain level is rounded up: goal 10 with sustain 7 gives 85 / 16 = 5.
    void recomputeGoals() {
        const int sum = (channel.left + channel.right) & 0xFF;
        channel.goal = static_cast<std::uint8_t>(std::min(15, sum / 16));
        channel.sustainGoal = static_cast<std::uint8_t>((channel.goal * channel.sustain + 15) / 16);
        const std::uint8_t rightBit = static_cast<std::uint8_t>(1 << index);
        const std::uint8_t leftBit = static_cast<std::uint8_t>(1 << (index + 4));
        if (player.mono) {
            channel.routing = rightBit | leftBit;
        } else if (channel.right >= channel.left && channel.right / 2 >= channel.left) {
            channel.routing = rightBit;
        } else if (channel.left > channel.right && channel.left / 2 >= channel.right) {
            channel.routing = leftBit;
        } else {
            channel.routing = rightBit | leftBit;
        }
    }

    // Leaves the link in place; stepTrack drops it on the track's next tick, when it finds the
    // channel inactive.
    void free() {
        oscillatorOff(player, index);
        channel.active = false;
        channel.start = false;
        channel.noteOff = false;
    }

    void enterEcho() {
        // Rounded up, so a goal and an echo level above 0 leave at least level 1: goal 15 with
        // echo level 64 gives 1215 / 256 = 4. If either is 0 the note ends here without an echo.
        channel.level = static_cast<std::uint8_t>((channel.goal * channel.echoLevel + 255) / 256);
        if (channel.level == 0) {
            free();
            return;
        }
        channel.phase = GbaPsgPhase::Echo;
        channel.volumeRewrite = true;
        channel.nibble = 0x08;
    }

    void enterSustain() {
        // A voice without a sustain level does not hold at all: it goes from decay straight to the
        // echo or to silence.
        if (channel.sustain == 0) {
            channel.phase = GbaPsgPhase::Release;
            enterEcho();
            return;
        }
        channel.phase = GbaPsgPhase::Sustain;
        channel.volumeRewrite = true;
        channel.nibble = 0x08;
        channel.level = channel.sustainGoal;
        // Nothing moves during sustain, but the count brings stepAndCount back regularly to take
        // over a sustain level changed by the track's volume.
        channel.countdown = 7;
        countdown();
    }

    void enterDecay() {
        channel.phase = GbaPsgPhase::Decay;
        channel.countdown = channel.decay;
        if (channel.decay == 0) {
            enterSustain();
            return;
        }
        channel.volumeRewrite = true;
        channel.level = channel.goal;
        // The low bits are the hardware envelope's period and bit 3 its upward direction, so the
        // chip falls by itself from here while `level` follows in software.
        channel.nibble = channel.decay;
        countdown();
    }

    // The step check, then the countdown unless a change of phase took another way out.
    void stepAndCount() {
        if (channel.countdown != 0) {
            countdown();
            return;
        }
        recomputeGoals();
        // The wave channel has no hardware envelope, so each step has to be written; the others
        // are moved by the chip itself.
        if (index == 2) {
            channel.volumeRewrite = true;
        }
        switch (channel.phase) {
        case GbaPsgPhase::Attack:
            // A change of phase returns at once, because the method entering the new phase does
            // its own countdown; falling through would count twice.
            if (++channel.level >= channel.goal) {
                enterDecay();
                return;
            }
            channel.countdown = channel.attack;
            break;
        case GbaPsgPhase::Decay:
            if (--channel.level <= channel.sustainGoal) {
                enterSustain();
                return;
            }
            channel.countdown = channel.decay;
            break;
        case GbaPsgPhase::Sustain:
            channel.level = channel.sustainGoal;
            channel.countdown = 7;
            break;
        case GbaPsgPhase::Release:
            // Testing for 0 before decrementing keeps the byte from wrapping to 255.
            if (channel.level == 0 || --channel.level == 0) {
                enterEcho();
                return;
            }
            channel.countdown = channel.release;
            break;
        case GbaPsgPhase::Echo:
            return;
        }
        countdown();
    }

    void countdown() {
        channel.countdown = static_cast<std::uint8_t>(channel.countdown - 1);
        // 16 countdowns in 15 frames keep pace with the hardware's 64 Hz envelope clock.
        if (player.divider == 0 && !ranTwice) {
            ranTwice = true;
            stepAndCount();
        }
    }
};

// Writes what is set once per note. The trigger that makes the note sound comes later, in
// volumeWrites.
void noteStartWrites(GbaSoundPlayer& player, GbaPsgChannel& channel, int index) {
    const PsgAddresses& at = psgAddresses[static_cast<std::size_t>(index)];
    const auto duty = static_cast<std::uint8_t>(((channel.parameter & 3) << 6) + channel.length);
    switch (index) {
    case 0: {
        // The sweep is used when its top bit is clear and its period bits are not all 0.
        const bool sweep = (channel.sweep & 0x80) == 0 && (channel.sweep & 0x70) != 0;
        writeRegister(player, 0x60, sweep ? channel.sweep : 0x08);
        writeRegister(player, at.length, duty);
        break;
    }
    case 1:
        writeRegister(player, at.length, duty);
        break;
    case 2: {
        const std::int32_t wave = pointerOf(channel.parameter);
        if (wave != player.loadedWave) {
            // On the GBA, writes to wave memory reach the bank that is not selected for playing.
            // Selecting the second bank here sends the wave to the first, which the 0x00 below
            // selects again.
            writeRegister(player, 0x70, 0x40);
            for (int i = 0; i < 16; ++i) {
                writeRegister(player, 0x90 + i,
                              readByte(*player.rom, static_cast<std::int64_t>(wave) + i));
            }
            player.loadedWave = wave;
        }
        writeRegister(player, 0x70, 0x00);
        writeRegister(player, at.length, channel.length);
        break;
    }
    default:
        writeRegister(player, at.length, channel.length);
        writeRegister(player, at.frequency, static_cast<std::uint8_t>((channel.parameter & 1) * 8));
        break;
    }
    // The length counter is enabled for a voice with a length. For the wave channel bit 7 is added
    // as a mark that its trigger is still owed.
    channel.storedControl = channel.length != 0 ? 0x40 : 0x00;
    if (index == 2) {
        channel.storedControl |= 0x80;
    }
}

void pitchWrites(GbaSoundPlayer& player, GbaPsgChannel& channel, int index) {
    const PsgAddresses& at = psgAddresses[static_cast<std::size_t>(index)];
    if (index == 3) {
        writeRegister(
            player, at.frequency,
            static_cast<std::uint8_t>((shadow(player, at.frequency) & 0x08) | channel.frequency));
    } else {
        writeRegister(player, at.frequency, static_cast<std::uint8_t>(channel.frequency & 0xFF));
    }
    channel.storedControl =
        static_cast<std::uint8_t>((channel.storedControl & 0xC0) + (channel.frequency >> 8 & 7));
    writeRegister(player, at.control, channel.storedControl);
}

void volumeWrites(GbaSoundPlayer& player, GbaPsgChannel& channel, int index) {
    const PsgAddresses& at = psgAddresses[static_cast<std::size_t>(index)];
    // One right bit and one left bit per channel, 0x22 for index 1; the other channels' routing is
    // kept.
    const auto mask = static_cast<std::uint8_t>(0x11 << index);
    writeRegister(player, 0x81,
                  static_cast<std::uint8_t>((shadow(player, 0x81) & ~mask) | channel.routing));
    if (index == 2) {
        static constexpr std::array<std::uint8_t, 16> waveLevels = {
            0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x40, 0x40,
            0x40, 0x40, 0x80, 0x80, 0x80, 0x80, 0x20, 0x20};
        writeRegister(player, at.volume, waveLevels[channel.level & 15]);
        // The first volume write of a note switches the wave on and triggers it, then clears the
        // mark. Later level changes leave the waveform running.
        if ((channel.storedControl & 0x80) != 0) {
            writeRegister(player, 0x70, 0x80);
            writeRegister(player, at.control, channel.storedControl);
            channel.storedControl &= 0x7F;
        }
        return;
    }
    // -1 means that no phase change chose an envelope this frame, just a new level; the envelope
    // bits already in the register are then kept.
    const int nibble = channel.nibble >= 0 ? channel.nibble : shadow(player, at.volume) & 15;
    writeRegister(player, at.volume, static_cast<std::uint8_t>(channel.level << 4 | nibble));
    // The chip takes over a new volume when it is triggered, so a level change restarts the
    // channel.
    writeRegister(player, at.control, static_cast<std::uint8_t>(channel.storedControl | 0x80));
    if (index == 0 && (shadow(player, 0x60) & 0x08) == 0) {
        writeRegister(player, at.control, static_cast<std::uint8_t>(channel.storedControl | 0x80));
    }
}

void initialWrites(GbaSoundPlayer& player) {
    // The master switch comes first, because the chip ignores its other sound registers while it
    // is off. The master volume is raised last, after the channels have been silenced.
    writeRegister(player, 0x84, 0x80);
    writeRegister(player, 0x80, 0x00);
    writeRegister(player, 0x81, 0x00);
    writeRegister(player, 0x63, 0x08);
    writeRegister(player, 0x69, 0x08);
    writeRegister(player, 0x79, 0x08);
    writeRegister(player, 0x65, 0x80);
    writeRegister(player, 0x6D, 0x80);
    writeRegister(player, 0x7D, 0x80);
    writeRegister(player, 0x70, 0x00);
    writeRegister(player, 0x80, 0x77);
    // SOUNDBIAS: the 8-bit, 65536 Hz resolution.
    writeRegister(player, 0x89, static_cast<std::uint8_t>(player.dacResolution << 6));
}

} // namespace

// Scales the sample's rate by the key in 32-bit fixed point: key 60 gives rate / 1024, key 72 rate
// / 512. `fine` moves in a straight line between two semitones, 128 being halfway. The products
// need 64 bits.
std::uint32_t gbaKeyFrequency(std::uint32_t rate, int key, int fine) {
    int k = std::max(0, key);
    if (k > 178) {
        k = 178;
        fine = 255;
    }
    const std::uint32_t low = exponent(k);
    const std::uint32_t high = exponent(k + 1);
    const std::uint32_t t =
        low + static_cast<std::uint32_t>(static_cast<std::uint64_t>(high - low) *
                                         static_cast<std::uint32_t>(fine) / 256);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * t >> 32);
}

// Gives the chip's 11-bit frequency value. Key 36 is -2004 + 2048 = 44, and lower keys stay there.
// Key 69 is (-1192 >> 2) + 2048 = 1750, about 440 Hz. Key 36 with fine 128 gives 44 + 56 = 100.
int gbaPsgFrequency(int key, int fine) {
    int j = 0;
    if (key <= 35) {
        fine = 0;
    } else {
        j = key - 36;
        if (j > 130) {
            j = 130;
            fine = 255;
        }
    }
    const int low = squareStep(j);
    const int high = squareStep(j + 1);
    return low + floorDivide(fine * (high - low), 256) + 2048;
}

// Higher keys give smaller values and so a faster noise clock. Keys up to 21 give 0xD7, and key 60
// (n = 39) gives 0x44. From key 77 the values are simply 3, 2, 1 and 0, the last for all higher
// keys.
std::uint8_t gbaNoiseValue(int key) {
    const int n = key <= 20 ? 0 : std::min(key - 21, 59);
    if (n >= 56) {
        return static_cast<std::uint8_t>(59 - n);
    }
    return static_cast<std::uint8_t>((13 - n / 4) << 4 | (7 - n % 4));
}

void startGbaSoundHeader(GbaSoundPlayer& player, std::int32_t headerOffset) {
    const RomImage& rom = *player.rom;
    player.headerOffset = headerOffset;
    player.trackCount = std::min<int>(readByte(rom, headerOffset), gbaSoundTrackCount);
    player.priority = readByte(rom, headerOffset + 2);
    const std::uint8_t reverb = readByte(rom, headerOffset + 3);
    player.voiceTable = readGbaPointer(rom, headerOffset + 4);
    player.tempoBase = 150;
    player.tempoInc = 150;
    player.tempoAcc = 0;
    player.paused = false;
    player.stoppedAtLoop = false;
    // Goes over all possible tracks and not just the new song's, so that channels of a longer song
    // before it are stopped too.
    for (int t = 0; t < gbaSoundTrackCount; ++t) {
        GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
        // A hard stop: the track's channels end at once.
        for (std::size_t c = 0; c < player.links.size(); ++c) {
            if (player.links[c].track == t) {
                player.mixer.channels[c].active = false;
                player.links[c].track = -1;
            }
        }
        for (std::size_t c = 0; c < player.psg.size(); ++c) {
            if (player.psg[c].link.track == t && player.psg[c].active) {
                player.psg[c].active = false;
                player.psg[c].link.track = -1;
                oscillatorOff(player, static_cast<int>(c));
            }
        }
        const bool muted = track.muted;
        track = GbaSoundTrack{};
        track.muted = muted;
        if (t < player.trackCount) {
            track.inUse = true;
            // The stream position is set now; the remaining defaults come from initTrack on the
            // first tick.
            track.needsInit = true;
            track.position = readGbaPointer(rom, headerOffset + 8 + 4 * t);
        }
    }
    // Without the top bit the header asks for no reverb of its own, and the mixer's setting
    // stands.
    if ((reverb & 0x80) != 0) {
        player.mixer.reverb = reverb & 0x7F;
    }
}

bool startGbaSoundSong(GbaSoundPlayer& player, const RomImage& rom, std::int32_t songTableOffset,
                       int songNumber, const GbaMixerSettings& settings, int loopLimit,
                       std::string& error) {
    const std::int64_t entry = static_cast<std::int64_t>(songTableOffset) + 8LL * songNumber;
    const std::int32_t header = entry >= 0 && entry <= 0x7FFFFFFF
                                    ? readGbaPointer(rom, static_cast<std::int32_t>(entry))
                                    : noPointer;
    // Checked before the player is touched, so a failed start leaves the running song as it was.
    if (header == noPointer || readByte(rom, header) == 0) {
        error =
            rom.path + ": song " + std::to_string(songNumber) + " has no song header with tracks";
        return false;
    }
    // The log targets and the mute flags belong to the caller and have to outlive the reset below.
    auto* noteStarts = player.noteStarts;
    auto* registerWrites = player.registerWrites;
    const auto muted = player.tracks;
    player = GbaSoundPlayer{};
    for (std::size_t t = 0; t < muted.size(); ++t) {
        player.tracks[t].muted = muted[t].muted;
    }
    player.noteStarts = noteStarts;
    player.registerWrites = registerWrites;
    // The player keeps a pointer, so the image must live as long as the player is used.
    player.rom = &rom;
    player.loopLimit = loopLimit;
    resetGbaMixer(player.mixer, settings);
    // Needs the rate that resetGbaMixer has just chosen. The register writes follow both resets,
    // or they would be lost.
    resetGbApu(player.apu, player.mixer.mode.nominalRate);
    player.apu.gbaWaveLevels = true;
    initialWrites(player);
    startGbaSoundHeader(player, header);
    return true;
}

int allocateGbaDirectSound(const GbaSoundPlayer& player, int priority, int track) {
    return allocateDirectSoundAt(player, priority, trackAddress(track));
}

// anyInUse is taken before the tracks step, so the song pauses on the tick after the last track
// ended. The clock advances after the tracks, which makes logged notes count from the tick they
// were read in.
void runGbaSoundTick(GbaSoundPlayer& player) {
    bool anyInUse = false;
    for (int t = 0; t < player.trackCount; ++t) {
        if (player.tracks[static_cast<std::size_t>(t)].inUse) {
            anyInUse = true;
            stepTrack(player, t);
        }
    }
    ++player.clock;
    if (!anyInUse) {
        player.paused = true;
        return;
    }
    // The loops are counted on the first track still playing: a first track that ended (or
    // never loops) leaves the count to the next.
    const auto end = player.tracks.begin() + player.trackCount;
    const auto first = std::find_if(player.tracks.begin(), end,
                                    [](const GbaSoundTrack& track) { return track.inUse; });
    // A limit of 0 plays on without end.
    if (player.loopLimit > 0 && first != end && first->jumps >= player.loopLimit) {
        stopAtLoop(player);
    }
}

void runGbaSoundSequencer(GbaSoundPlayer& player) {
    if (player.paused) {
        return;
    }
    // The remainder is carried between frames: an increment of 225 gives one tick and leaves 75,
    // then 300 gives two, so three ticks in two frames.
    player.tempoAcc = static_cast<std::uint16_t>(player.tempoAcc + player.tempoInc);
    while (player.tempoAcc >= tempoPerTick) {
        runGbaSoundTick(player);
        if (player.paused) {
            return;
        }
        player.tempoAcc = static_cast<std::uint16_t>(player.tempoAcc - tempoPerTick);
    }
    for (int t = 0; t < player.trackCount; ++t) {
        GbaSoundTrack& track = player.tracks[static_cast<std::size_t>(t)];
        // Done once per frame after all its ticks, so several volume or pitch commands cost one
        // update.
        if (track.volumeDirty) {
            recomputeVolume(track);
            pushVolume(player, t);
        }
        if (track.pitchDirty) {
            recomputePitch(track);
            pushPitch(player, t);
        }
        track.volumeDirty = false;
        track.pitchDirty = false;
    }
}

void updateGbaPsg(GbaSoundPlayer& player) {
    // Runs 14 down to 0; on the frame that reaches 0 the envelopes count twice.
    player.divider = player.divider != 0 ? player.divider - 1 : 14;
    for (int index = 0; index < 4; ++index) {
        GbaPsgChannel& channel = player.psg[static_cast<std::size_t>(index)];
        if (!channel.active) {
            continue;
        }
        channel.nibble = -1;
        PsgEnvelope envelope{player, channel, index};
        if (channel.start) {
            // A note let go before its first frame is dropped without a sound.
            if (channel.noteOff) {
                envelope.free();
                continue;
            }
            channel.start = false;
            channel.startWrites = true;
            channel.phase = GbaPsgPhase::Attack;
            channel.pitchRewrite = true;
            channel.volumeRewrite = true;
            envelope.recomputeGoals();
            channel.nibble = channel.attack | 0x08;
            channel.countdown = channel.attack;
            if (channel.attack != 0) {
                channel.level = 0;
                envelope.countdown();
            } else {
                envelope.enterDecay();
            }
        } else if (channel.phase == GbaPsgPhase::Echo) {
            channel.echoLength = static_cast<std::uint8_t>(channel.echoLength - 1);
            // The echo length counts frames and is read as signed: 1 ends at the first count, and
            // 200 does too, since 199 is negative as a signed byte.
            if (static_cast<std::int8_t>(channel.echoLength) <= 0) {
                envelope.free();
                continue;
            }
        } else if (channel.noteOff && channel.phase != GbaPsgPhase::Release) {
            channel.phase = GbaPsgPhase::Release;
            channel.countdown = channel.release;
            if (channel.release != 0) {
                channel.volumeRewrite = true;
                channel.nibble = channel.release;
                envelope.countdown();
            } else {
                envelope.enterEcho();
            }
        } else {
            envelope.stepAndCount();
        }
        // The envelope may have freed the channel during this pass; writing on would trigger an
        // oscillator that was just silenced.
        if (!channel.active) {
            channel.startWrites = false;
            continue;
        }
        // Start registers, then pitch, then volume: the last carries the trigger, so the note
        // begins with its settings complete.
        if (channel.startWrites) {
            noteStartWrites(player, channel, index);
            channel.startWrites = false;
        }
        if (channel.pitchRewrite) {
            pitchWrites(player, channel, index);
            channel.pitchRewrite = false;
        }
        if (channel.volumeRewrite) {
            volumeWrites(player, channel, index);
            channel.volumeRewrite = false;
        }
    }
}

bool playGbaSoundFrame(GbaSoundPlayer& player, std::vector<float>& out) {
    // Taken before the sequencer runs, so the frame in which the song stops still counts as
    // playing.
    const bool sequencing = !player.paused;
    runGbaSoundSequencer(player);
    // Muted tracks keep running; their channels add nothing.
    for (std::size_t c = 0; c < player.links.size(); ++c) {
        const int t = player.links[c].track;
        if (t >= 0) {
            // Refreshed while a link exists; a released, unlinked note keeps the flag it had.
            player.mixer.channels[c].muted = player.tracks[static_cast<std::size_t>(t)].muted;
        }
    }
    for (std::size_t c = 0; c < player.psg.size(); ++c) {
        const int t = player.psg[c].link.track;
        if (t >= 0) {
            setGbApuChannelMuted(player.apu, static_cast<int>(c),
                                 player.tracks[static_cast<std::size_t>(t)].muted);
        }
    }
    updateGbaPsg(player);
    player.directSound.clear();
    mixGbaFrame(player.mixer, player.directSound);
    // The legacy chip is clocked at a quarter of the GBA's processor rate.
    runGbApu(player.apu, gbaCyclesPerFrame / 4);
    player.legacyTaken.clear();
    takeGbApuSamples(player.apu, player.legacyTaken);
    player.legacySound.insert(player.legacySound.end(), player.legacyTaken.begin(),
                              player.legacyTaken.end());
    // The chip runs at the nominal rate, a hair off the true one: it is matched a frame at a
    // time, a missing sample taken as silence and a spare one carried on.
    const std::size_t values = player.directSound.size();
    const std::size_t legacy = std::min(values, player.legacySound.size());
    for (std::size_t i = 0; i < values; ++i) {
        const float psg = i < legacy ? player.legacySound[i] : 0.0f;
        out.push_back(static_cast<float>(player.directSound[i]) * directSoundScale +
                      psg * legacyScale);
    }
    player.legacySound.erase(player.legacySound.begin(),
                             player.legacySound.begin() + static_cast<std::ptrdiff_t>(legacy));
    ++player.frames;
    if (sequencing || !player.paused) {
        return true;
    }
    // After the song has stopped, frames continue until the last releases and echoes have died
    // away.
    const bool legacyActive =
        std::any_of(player.psg.begin(), player.psg.end(),
                    [](const GbaPsgChannel& channel) { return channel.active; });
    return legacyActive || gbaMixerSounding(player.mixer);
}

GbaSoundRender renderGbaSong(const RomImage& rom, std::int32_t songTableOffset, int songNumber,
                             int loopLimit, const GbaMixerSettings& settings, double maxSeconds) {
    GbaSoundRender render;
    auto player = std::make_unique<GbaSoundPlayer>();
    if (!startGbaSoundSong(*player, rom, songTableOffset, songNumber, settings, loopLimit,
                           render.error)) {
        return render;
    }
    render.sampleRate = player->mixer.mode.trueRate;
    const auto frameLimit = static_cast<std::int64_t>(maxSeconds * gbaFrameRate);
    // Reserves room for 18000 frames at most, about five minutes, so a large maxSeconds does not
    // claim its memory up front. The factor 2 is for the two stereo sides.
    render.samples.reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(frameLimit, 60 * 60 * 5) * player->mixer.mode.samplesPerFrame * 2));
    // Stays false when the time limit cuts the song off before it falls silent.
    render.ended = false;
    while (player->frames < frameLimit) {
        if (!playGbaSoundFrame(*player, render.samples)) {
            render.ended = true;
            break;
        }
    }
    render.frames = player->frames;
    return render;
}

} // namespace vemmo

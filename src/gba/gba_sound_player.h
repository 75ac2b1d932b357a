// The GBA engine's own reading of a song for the console's sound: its music player's frames and
// ticks, the tracks' notes, volumes, pitches and LFOs, the allocation of the DirectSound and
// legacy channels, and the legacy channels' software envelopes and register writes; the mixer
// and the Game Boy chip make the sound. Independent of the MIDI reading of gba_engine.
#pragma once

#include "rom/rom_image.h"
#include "sound/gb_apu.h"
#include "sound/gba_mixer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

inline constexpr int gbaSoundTrackCount = 16;

// The DirectSound playback rate in hertz of a sample of `rate` (1/1024 Hz at key 60) at `key`
// and `fine` (1/256 semitone).
std::uint32_t gbaKeyFrequency(std::uint32_t rate, int key, int fine);
// The 11-bit frequency register of a square or wave channel at `key` and `fine`.
int gbaPsgFrequency(int key, int fine);
// The noise channel's NR43 clock bits at `key`.
std::uint8_t gbaNoiseValue(int key);

struct GbaSoundTrack {
    bool inUse = false;
    bool needsInit = false;
    std::int32_t position = 0;
    std::array<std::int32_t, 3> returns{};
    int depth = 0;
    std::uint8_t repeatCount = 0;
    std::uint8_t wait = 0;
    std::uint8_t runningStatus = 0;
    std::uint8_t lastKey = 0;
    std::uint8_t lastVelocity = 0;
    std::int8_t keyShift = 0;
    std::uint8_t volume = 0;
    std::int8_t pan = 0;
    std::int8_t bend = 0;
    std::uint8_t bendRange = 2;
    std::int8_t tune = 0;
    std::uint8_t lfoSpeed = 22;
    std::uint8_t lfoDelay = 0;
    std::uint8_t lfoDelayCounter = 0;
    std::uint8_t modDepth = 0;
    std::uint8_t modType = 0;
    std::uint8_t lfoPhase = 0;
    std::int8_t lfoOutput = 0;
    std::uint8_t priority = 0;
    std::uint8_t echoLevel = 0;
    std::uint8_t echoLength = 0;
    // Game-side controls: fade volume (0-64), pan and pitch offsets.
    std::uint8_t volX = 64;
    std::int8_t panX = 0;
    std::int8_t keyShiftX = 0;
    std::int8_t pitX = 0;
    bool volumeDirty = false;
    bool pitchDirty = false;
    std::uint8_t trackRight = 0;
    std::uint8_t trackLeft = 0;
    std::int8_t keyOffset = 0;
    std::uint8_t fine = 0;
    // The current voice's 12 bytes, as copied and then changed by the extended commands.
    std::array<std::uint8_t, 12> voice{};
    std::uint16_t waitTimer = 0;
    std::uint32_t startOffset = 0;
    // Jumps back taken by the track (a loop of the song when it is the first track).
    int jumps = 0;
    bool muted = false;
};

// What ties a sounding channel to the track and note that started it.
struct GbaChannelLink {
    int track = -1; // -1: unlinked (FINE, or never used)
    std::uint32_t order = 0;
    std::uint8_t gate = 0;
    std::uint8_t midiKey = 0;
    std::uint8_t velocity = 0;
    std::uint8_t priority = 0;
    std::uint8_t pitchKey = 0;
    std::int8_t rhythmPan = 0;
};

enum class GbaPsgPhase : std::uint8_t { Attack, Decay, Sustain, Release, Echo };

struct GbaPsgChannel {
    GbaChannelLink link;
    bool active = false;
    bool start = false;
    bool noteOff = false;
    GbaPsgPhase phase = GbaPsgPhase::Attack;
    std::uint8_t level = 0;
    std::uint8_t goal = 0;
    std::uint8_t sustainGoal = 0;
    std::uint8_t countdown = 0;
    std::uint8_t attack = 0;
    std::uint8_t decay = 0;
    std::uint8_t sustain = 0;
    std::uint8_t release = 0;
    std::uint8_t echoLevel = 0;
    std::uint8_t echoLength = 0;
    std::uint8_t right = 0;
    std::uint8_t left = 0;
    // NR51 bits of this channel for the next volume write.
    std::uint8_t routing = 0;
    std::uint8_t type = 0;
    std::uint8_t length = 0;
    std::uint8_t sweep = 0;
    std::uint32_t parameter = 0;
    int frequency = 0;
    bool pitchRewrite = false;
    bool volumeRewrite = false;
    // The NRx2 low nibble chosen this frame, or -1 to reuse the last one written.
    int nibble = -1;
    std::uint8_t storedControl = 0;
    bool startWrites = false;
};

// One note command as the reading met it, for comparisons with other readings.
struct GbaSoundNoteStart {
    std::uint32_t tick = 0;
    int track = 0;
    int key = 0;
};

struct GbaSoundPlayer {
    const RomImage* rom = nullptr;
    std::int32_t headerOffset = noPointer;
    std::int32_t voiceTable = noPointer;
    std::uint8_t priority = 0;
    int trackCount = 0;
    std::array<GbaSoundTrack, gbaSoundTrackCount> tracks{};
    std::uint16_t tempoBase = 150;
    std::uint16_t tempoScale = 256;
    std::uint16_t tempoInc = 150;
    std::uint16_t tempoAcc = 0;
    bool paused = true;
    std::uint32_t clock = 0;
    std::array<std::uint8_t, 16> memory{};
    // Loops of the first track after which the song stops (0: never).
    int loopLimit = 0;
    bool stoppedAtLoop = false;

    GbaMixer mixer;
    std::array<GbaChannelLink, gbaMixerChannelCount> links{};
    std::uint32_t linkCounter = 0;

    GbApu apu = GbApu(13379);
    std::array<GbaPsgChannel, 4> psg{};
    int divider = 0;
    std::array<std::uint8_t, 0x40> psgShadow{};
    std::int32_t loadedWave = noPointer;
    // SOUNDBIAS bits 14-15: the PWM resolution the square and wave rounding looks at.
    int dacResolution = 1;
    bool mono = false;

    // Frames mixed so far, and the legacy chip's samples not yet matched to a frame.
    std::int64_t frames = 0;
    std::vector<std::int16_t> directSound;
    std::vector<float> legacySound;
    std::vector<float> legacyTaken;

    // Optional records for tests: the note commands read, the legacy register writes made
    // (GBA address, value).
    std::vector<GbaSoundNoteStart>* noteStarts = nullptr;
    std::vector<std::pair<int, std::uint8_t>>* registerWrites = nullptr;
};

// Sets the mixer and the legacy chip up as the engine does at start-up, then starts song
// `songNumber` of the table at `songTableOffset`. False, with the reason in `error` (naming the
// ROM and the song), when the entry leads to no song header with tracks.
bool startGbaSoundSong(GbaSoundPlayer& player, const RomImage& rom, std::int32_t songTableOffset,
                       int songNumber, const GbaMixerSettings& settings, int loopLimit,
                       std::string& error);

// Starts the song whose header is at `headerOffset` on a set-up player.
void startGbaSoundHeader(GbaSoundPlayer& player, std::int32_t headerOffset);

// The sequencer's part of one frame: the music player's ticks and the push of changed volumes
// and pitches.
void runGbaSoundSequencer(GbaSoundPlayer& player);
// One tick of every track.
void runGbaSoundTick(GbaSoundPlayer& player);
// The legacy channels' envelopes and register writes of one frame.
void updateGbaPsg(GbaSoundPlayer& player);

// The mixer channel a new DirectSound note of `priority` on track `track` takes: a free one, else
// a releasing one, else one it may steal; -1 when it is dropped.
int allocateGbaDirectSound(const GbaSoundPlayer& player, int priority, int track);

// One whole frame: sequencer, legacy channels, mix. Appends the frame's stereo samples (left
// first, full scale +-1) at the mixer's rate. False once the song has ended and every voice and
// the reverb have died away.
bool playGbaSoundFrame(GbaSoundPlayer& player, std::vector<float>& out);

// A song rendered whole at the mixer's rate.
struct GbaSoundRender {
    std::vector<float> samples; // stereo, left first
    double sampleRate = 0;
    std::int64_t frames = 0;
    // False when `maxSeconds` cut it.
    bool ended = false;
    std::string error;
};

GbaSoundRender renderGbaSong(const RomImage& rom, std::int32_t songTableOffset, int songNumber,
                             int loopLimit, const GbaMixerSettings& settings = {},
                             double maxSeconds = 1200);

} // namespace vemmo

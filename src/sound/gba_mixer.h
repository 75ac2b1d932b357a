// The GBA's DirectSound mixer as the cartridge's sound engine runs it once a video frame: up to
// twelve sample channels with their per-frame envelopes, resampled with the 23-bit fraction,
// added into signed bytes that wrap, over the reverb of the ring buffer's older segments. Also
// the mapping of the GBA's legacy sound registers onto the Game Boy sound chip.
#pragma once

#include "sound/gb_apu.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

inline constexpr int gbaMixerChannelCount = 12;
// CPU cycles of one video frame and the CPU clock.
inline constexpr std::int64_t gbaCpuClockHz = 16777216;
inline constexpr std::int64_t gbaCyclesPerFrame = 280896;
inline constexpr double gbaFrameRate = 16777216.0 / 280896.0;

// What a rate index (1-12) of the sound mode makes of the mixer.
struct GbaMixerMode {
    int rateIndex = 4;
    int samplesPerFrame = 224;
    // The rate the engine computes with, and the divisor that turns hertz into a 2^23 step.
    int nominalRate = 13379;
    int divisor = 627;
    // Segments of the ring buffer, and the timer's cycles per output sample.
    int segments = 7;
    int timerPeriod = 1254;
    double trueRate = 16777216.0 / 1254.0;
};

// Indices outside 1-12 are taken as the nearest one.
GbaMixerMode gbaMixerMode(int rateIndex);
// The rate index whose nominal rate is nearest `hertz`.
int gbaRateIndexNear(int hertz);

// The mode a game sets; the defaults are the ones the engine's own games set at start-up.
struct GbaMixerSettings {
    int maxChannels = 5;   // 1-12
    int masterVolume = 12; // 0-15
    int rateIndex = 4;     // 1-12
    // 16-bit accumulation without the 8-bit wrap (a smoother listen, not the console's bytes).
    bool smooth = false;
};

// Reads settings written as "channels=N,rate=HZ,volume=V" (any of them, in any order; the rate
// picks the mode whose nominal rate is nearest) over `settings`. False, with the reason in
// `error`, on a name it does not know or a value out of range; `settings` is then unchanged.
bool readGbaMixerSettings(std::string_view text, GbaMixerSettings& settings, std::string& error);

// Applies a sound-mode word as the engine does: a zero field leaves its setting alone. Sets
// `reverb` only when the word's bit 7 asks for it.
void applyGbaSoundMode(GbaMixerSettings& settings, int& reverb, std::uint32_t modeWord);

// A sample as its 16-byte header describes it. `bytes` runs from the header to the end of the
// cartridge: the interpolation reads past the last sample, and a reversed sample reads before
// the first.
struct GbaSample {
    std::span<const std::uint8_t> bytes;
    bool compressed = false;
    bool looped = false;
    // Rate at key 60 in 1/1024 Hz.
    std::uint32_t rate = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t size = 0;
};

// Reads the header at `offset` of `rom`; false when the header does not lie wholly inside.
bool readGbaSample(std::span<const std::uint8_t> rom, std::int64_t offset, GbaSample& sample);

// Sample `index` as the mixer reads it: plain signed bytes or decoded 33-byte blocks; 0 outside
// the cartridge.
int gbaSampleValue(const GbaSample& sample, std::int64_t index);
// The 64 values of one compressed block of 33 bytes.
std::array<std::int8_t, 64> decodeGbaSampleBlock(std::span<const std::uint8_t, 33> block);

// Voice type bits of a sample channel.
inline constexpr std::uint8_t gbaFixedType = 0x08;
inline constexpr std::uint8_t gbaReverseType = 0x10;
inline constexpr std::uint8_t gbaCompressedType = 0x20;

enum class GbaEnvelopePhase : std::uint8_t { Attack, Decay, Sustain, Echo };

struct GbaMixerChannel {
    // In use: starting, sounding, releasing or echoing. A free channel is never mixed.
    bool active = false;
    bool start = false;
    bool noteOff = false;
    GbaEnvelopePhase phase = GbaEnvelopePhase::Attack;
    std::uint8_t level = 0;
    std::uint8_t attack = 0;
    std::uint8_t decay = 0;
    std::uint8_t sustain = 0;
    std::uint8_t release = 0;
    std::uint8_t echoLevel = 0;
    std::uint8_t echoLength = 0;
    std::uint8_t type = 0;
    GbaSample sample;
    std::uint32_t startOffset = 0;
    // Levels of each side from the track and velocity (0-255), and this frame's gains.
    std::uint8_t right = 0;
    std::uint8_t left = 0;
    std::uint8_t gainRight = 0;
    std::uint8_t gainLeft = 0;
    // The sample's playback rate in hertz.
    std::uint32_t frequency = 0;
    // Where the sample plays: index, 23-bit fraction, samples to the end.
    std::int64_t position = 0;
    std::uint32_t fraction = 0;
    std::int64_t remaining = 0;
    bool loops = false;
    // A track's own mute (the window's boxes, stems): runs on, adds nothing.
    bool muted = false;
};

struct GbaMixer {
    GbaMixerSettings settings;
    GbaMixerMode mode;
    int reverb = 0;
    std::array<GbaMixerChannel, gbaMixerChannelCount> channels{};
    // The ring of segments of each side (right is FIFO A), in bytes -128-127 unless smooth.
    std::vector<std::int16_t> right;
    std::vector<std::int16_t> left;
    // The segment the next frame fills.
    int segment = 0;
};

// Clears the mixer and applies `settings` (setting the channel count also clears every slot).
void resetGbaMixer(GbaMixer& mixer, const GbaMixerSettings& settings);

// One step of a channel's envelope, as the frame's mix starts; false when the channel is freed.
bool stepGbaEnvelope(GbaMixerChannel& channel);

// The frame's gain of one side from its level: (e x (master + 1) / 16) x side / 256.
std::uint8_t gbaChannelGain(std::uint8_t level, int masterVolume, std::uint8_t side);

// The reverb's starting value of one sample from the four older bytes' sum.
int gbaReverbValue(int sum, int reverb);

// Mixes one frame: reverb or clear, then each channel's envelope, gain and samples. Appends the
// frame's samples to `out`, left then right, as signed bytes (or 16-bit sums when smooth).
void mixGbaFrame(GbaMixer& mixer, std::vector<std::int16_t>& out);

// Whether anything can still sound: a channel in use or a reverb tail in the ring.
bool gbaMixerSounding(const GbaMixer& mixer);

// A write to the GBA sound register at 0x04000000 + `address` (0x60-0x9F: the legacy channels,
// their master controls and wave RAM), passed to the Game Boy chip at its own address. Other
// addresses are ignored.
void writeGbaLegacySound(GbApu& apu, int address, std::uint8_t value);

} // namespace vemmo

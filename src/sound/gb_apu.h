// The Game Boy (Color) sound chip: two pulse channels (the first with a frequency sweep), the wave
// channel, the noise channel, the frame sequencer's length, sweep and envelope clocks, the DACs,
// the stereo routing and master volume, and the output's high-pass capacitor. It takes register
// writes at the times its caller runs it to and renders band-limited stereo PCM at any rate.
// Registers are named by the low byte of their address ($FF10-$FF3F); a console whose sound
// registers lie elsewhere (the GBA's legacy channels) maps its addresses onto these.
#pragma once

#include "sound/band_limited_steps.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vemmo {

// The master clock: T-cycles a second.
inline constexpr std::int64_t gbClockHz = 4194304;
// One video frame, in which the cartridge's sound engine runs once.
inline constexpr std::int64_t gbCyclesPerFrame = 70224;

// Low bytes of the sound registers' addresses.
enum GbSoundRegister : std::uint8_t {
    NR10 = 0x10,
    NR11 = 0x11,
    NR12 = 0x12,
    NR13 = 0x13,
    NR14 = 0x14,
    NR21 = 0x16,
    NR22 = 0x17,
    NR23 = 0x18,
    NR24 = 0x19,
    NR30 = 0x1A,
    NR31 = 0x1B,
    NR32 = 0x1C,
    NR33 = 0x1D,
    NR34 = 0x1E,
    NR41 = 0x20,
    NR42 = 0x21,
    NR43 = 0x22,
    NR44 = 0x23,
    NR50 = 0x24,
    NR51 = 0x25,
    NR52 = 0x26,
    waveRam = 0x30, // to 0x3F
};

struct GbEnvelope {
    int initialVolume = 0;
    bool increase = false;
    int period = 0;
    int volume = 0;
    int timer = 0;
};

// One of the four channels; the fields a kind does not use stay at rest.
struct GbSoundChannel {
    bool enabled = false;
    bool dacOn = false;
    // 11-bit period value x: the higher, the higher the pitch.
    int frequency = 0;
    // When the channel's timer next expires, in T-cycles since power-up of the model.
    std::int64_t nextTick = 0;
    int length = 0;
    bool lengthEnabled = false;
    GbEnvelope envelope;
    // Pulse.
    int duty = 0;
    int dutyPosition = 0;
    // Sweep (channel 1).
    int sweepPeriod = 0;
    bool sweepNegate = false;
    int sweepShift = 0;
    int sweepTimer = 0;
    int sweepShadow = 0;
    bool sweepEnabled = false;
    bool sweepSubtracted = false;
    // Wave.
    int outputLevel = 0;
    // The GBA's extra wave level: NR32 bit 7 plays the wave at 75 % whatever bits 5-6 say.
    bool threeQuarterLevel = false;
    int wavePosition = 0;
    int waveSample = 0;
    // Noise.
    int clockShift = 0;
    bool shortWidth = false;
    int divisorCode = 0;
    int lfsr = 0x7FFF;
    // The digital output the mix last saw, and what the channel last put into each side of the
    // mix, in units of 1/480 of full scale.
    int digital = 0;
    int left = 0;
    int right = 0;
    bool muted = false;
};

struct GbApu {
    explicit GbApu(int sampleRate = 44100);

    int sampleRate;
    std::int64_t cycle = 0;
    bool powered = true;
    std::array<std::uint8_t, 0x40> registers{};
    std::array<GbSoundChannel, 4> channels{};
    // The frame sequencer step that comes next (0-7) and when.
    int sequencerStep = 0;
    std::int64_t nextSequencerStep = 8192;

    // Output: steps in output samples, the first sample not yet taken, the capacitor of each side
    // and whether any DAC is on at which sample (the capacitor holds while none is).
    BandLimitedSteps steps{2};
    std::int64_t firstUntakenSample = 0;
    std::array<float, 2> capacitor{};
    float highPassFactor = 1.0f;
    struct DacChange {
        std::int64_t sample;
        bool anyOn;
    };
    std::vector<DacChange> dacChanges;
    bool anyDacOn = false;
    // Set by a GBA: its wave channel honours NR32 bit 7 (75 %); a Game Boy ignores that bit.
    bool gbaWaveLevels = false;
};

// Powers the chip up as a console does at start: registers clear, power on.
void resetGbApu(GbApu& apu, int sampleRate);

// A write to the register at $FF00 + `address`, at the chip's current time.
void writeGbApu(GbApu& apu, std::uint8_t address, std::uint8_t value);
// What a read of that register returns (write-only bits read as 1).
std::uint8_t readGbApu(const GbApu& apu, std::uint8_t address);

// Runs the chip on by `cycles` T-cycles.
void runGbApu(GbApu& apu, std::int64_t cycles);

// Appends every sample the chip has settled (stereo, left first, full scale +-1) to `out` and
// returns how many stereo frames it appended. The last few samples before the current time wait
// for the steps that may still reach them; `flush` takes them too, as at the end of a render.
std::size_t takeGbApuSamples(GbApu& apu, std::vector<float>& out, bool flush = false);

// A muted channel keeps running but adds nothing to the mix (the window's track boxes).
void setGbApuChannelMuted(GbApu& apu, int channel, bool muted);

// The channel's digital output now, 0-15 (0 while disabled), and its tone's frequency in hertz.
int gbChannelDigitalOutput(const GbApu& apu, int channel);
double gbChannelFrequency(const GbApu& apu, int channel);

} // namespace vemmo

// The GB engine as the cartridge runs it: once a video frame, each of its eight slots times its
// events, parses its commands, steps its slides, vibrato and drums, and writes the sound
// registers of its hardware channel. The result is each frame's register writes in the order the
// cartridge makes them, for the sound chip, a VGM file, or a comparison with the MIDI reading.
#pragma once

#include "rom/rom_image.h"
#include "sound/gb_register_write.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vemmo {

// One of the engine's eight logical channels: slots 0-3 play music, 4-7 sound effects; slot s
// drives hardware channel s % 4.
struct GbFrameSlot {
    bool active = false;
    std::uint16_t address = 0;
    std::uint16_t returnAddress = 0;
    bool inCall = false;
    bool loopActive = false;
    std::uint8_t loopCounter = 0;
    bool sfxNoteMode = false;
    bool noiseMode = false;
    std::uint8_t condition = 0;
    std::uint8_t duty = 0; // in bits 7-6
    std::uint8_t envelope = 0;
    std::uint16_t frequency = 0;
    std::uint8_t octave = 0;
    std::uint8_t transposition = 0;
    std::uint8_t framesLeft = 0;
    std::uint8_t fraction = 0;
    std::uint16_t tempo = 0x100;
    std::uint8_t unitLength = 1;
    std::uint8_t panningMask = 0;
    bool dutyPatternOn = false;
    std::uint8_t dutyPattern = 0;
    bool vibratoOn = false;
    std::uint8_t vibratoDelay = 0;
    std::uint8_t vibratoDelayCounter = 0;
    std::uint8_t vibratoExtent = 0;
    std::uint8_t vibratoUp = 0;
    std::uint8_t vibratoDown = 0;
    std::uint8_t vibratoRate = 0;
    std::uint8_t vibratoRateCounter = 0;
    bool vibratoGoesDown = false;
    bool slideOn = false;
    std::uint8_t slideParameter = 0;
    bool slideUp = false;
    std::uint16_t slideTarget = 0;
    std::uint8_t slideStep = 0;
    std::uint8_t slideFraction = 0;
    std::uint8_t slideAccumulator = 0;
    bool pitchOffsetOn = false;
    std::uint16_t pitchOffset = 0;
    // This frame's events, cleared after the slot's output.
    bool start = false;
    bool rest = false;
    bool frequencyChanged = false;
    bool dutyChanged = false;
    bool vibratoChanged = false;
    bool sweepWrite = false;
};

// A note the engine started: in which frame, on which slot, at which period value. What a
// comparison with the MIDI reading of the same song looks at.
struct GbFrameNote {
    std::uint64_t frame = 0;
    int slot = 0;
    std::uint16_t frequency = 0;
    // Drum notes: the drum (1-12); 0 for tone notes.
    int drum = 0;
    // Tone notes: the note's place in the engine's pitch table, its pitch (1-12) plus the
    // transposition's semitones; its pitch class is (pitchIndex - 1) % 12. Past the top octaves
    // the period's steps are coarser than a semitone, so the frequency alone does not tell it.
    int pitchIndex = 0;
};

struct GbFramePlayer {
    const RomImage* rom = nullptr;
    // The bank every address of the song's data lies in.
    std::int32_t bank = 0;
    std::array<GbFrameSlot, 8> slots{};
    std::uint8_t masterVolume = 0x77;
    std::uint8_t musicDrumKit = 0;
    std::uint8_t sfxDrumKit = 0;
    // The noise instrument the drums play from: its index (-1 for none) and the next entry.
    int drumInstrument = -1;
    int drumEntry = 0;
    std::uint8_t drumWait = 0;
    std::uint8_t sweepByte = 0;
    bool sfxPriority = false;
    // The cartridge's default is mono: the stereo panning command is read and ignored.
    bool stereo = false;
    std::uint64_t frame = 0;
    // NR52 as a read of the chip returns it, for the rests' read-modify-write; without it that
    // write is left out (it never changes the chip).
    std::function<std::uint8_t()> readNr52;
    // Called for every note start, in frame order.
    std::function<void(const GbFrameNote&)> onNote;
};

// The sound initialisation the game does before a song: the chip's registers set to rest, every
// slot cleared, master volume $77.
void initialiseGbFramePlayer(GbFramePlayer& player, GbFrameWrites& writes);

// Loads the slots that the song header at file offset `headerOffset` names (in `bank`), as the
// engine starts a song: other slots that still run keep running. Returns false when the header
// names no channel.
bool startGbFrameSong(GbFramePlayer& player, const RomImage& rom, std::int32_t bank,
                      std::int32_t headerOffset);

// Runs one frame and appends its register writes.
void playGbFrame(GbFramePlayer& player, GbFrameWrites& writes);

// Whether any music slot still runs.
bool gbFrameMusicPlaying(const GbFramePlayer& player);

// The period value of octave code `octave`, pitch `pitch` (1-12, 0 for the table's empty first
// entry) and transposition `transposition`, as the engine looks notes and slide targets up.
std::uint16_t gbFrameLookup(int octave, int pitch, std::uint8_t transposition);

// A 64-bit fingerprint of everything that decides the frames to come: two frames with the same
// fingerprint are followed by the same writes, which is how a song's loop is found.
std::uint64_t gbFramePlayerFingerprint(const GbFramePlayer& player);

} // namespace vemmo

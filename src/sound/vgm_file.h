// VGM files of the Game Boy sound chip: the register writes of a song, frame by frame, with the
// waits between frames at 44,100 samples a second, a loop point and a GD3 tag of texts. Common
// VGM players play them through their own emulation of the chip.
#pragma once

#include "sound/gb_register_write.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// The GD3 tag's texts, as the catalogue and the ROM give them (Windows-1252 bytes).
struct VgmTags {
    std::string title;
    std::string game;
    std::string system = "Nintendo Game Boy Color";
    std::string author;
    std::string creator = "Vemmo";
    std::string notes;
};

struct GbVgmSong {
    // The writes of each frame, made at the frame's start; frames follow each other at the
    // cartridge's 59.7275 Hz.
    std::vector<GbFrameWrites> frames;
    // The frame the song loops back to after its last, when it loops.
    std::optional<std::size_t> loopFrame;
    VgmTags tags;
};

inline constexpr std::uint32_t vgmSampleRate = 44100;
inline constexpr std::uint32_t vgmVersion = 0x161;

// Samples from the song's start to the start of frame `frame`: the fraction of a sample each frame
// leaves (44100 x 70224 / 4194304 = 738.35...) is carried, so the frame rate stays exact.
std::uint64_t vgmSamplesBeforeFrame(std::uint64_t frame);

// The whole file.
std::string gbVgmFile(const GbVgmSong& song);

} // namespace vemmo

// GB songs as the console sounds them: the engine's frame player read to the song's end or through
// its loop, the register writes fed to the sound chip, rendered to PCM or kept for a VGM file.
#pragma once

#include "rom/rom_image.h"
#include "sound/gb_register_write.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

struct ConsoleSong {
    // Frame 0 holds the sound initialisation the game makes before a song; the song's first frame
    // follows one frame later, as on the console.
    std::vector<GbFrameWrites> frames;
    // Where the loop the song repeats begins, and how many frames one pass lasts; nothing for a
    // song that ends by itself.
    std::optional<std::size_t> loopFrame;
    std::size_t loopFrames = 0;
};

struct ConsoleSongRequest {
    std::int32_t songTable = 0;
    std::int32_t songNumber = 0;
    // Passes of the loop the frames hold (1 to 255).
    int loopLimit = 2;
    // The panning commands honoured (the cartridge's default is mono).
    bool stereo = false;
    // Frames of the loop played on after the last pass, for a fade.
    std::size_t extraFrames = 0;
};

// Where the frame player starts a song: the bank of its data and the file offset of its header.
struct ConsoleSongStart {
    std::int32_t bank = 0;
    std::int32_t headerOffset = 0;
};

// The start of song `songNumber` of the song table at `songTable`; nothing, with the reason in
// `problem`, when its entry leads to no song header.
std::optional<ConsoleSongStart> consoleSongStart(const RomImage& rom, std::int32_t songTable,
                                                 std::int32_t songNumber, std::string& problem);

// The longest song read: an hour of frames. A song whose state never repeats within it is cut.
inline constexpr std::size_t consoleSongFrameLimit = 215019;

// Reads the song of `request`; nothing, with the reason in `problem`, when its table entry leads
// to no song header. The loop is found where the engine's whole state comes back to one it had at
// an earlier frame: from there on the song repeats exactly.
std::optional<ConsoleSong> readConsoleSong(const RomImage& rom, const ConsoleSongRequest& request,
                                           std::string& problem);

// The song through the sound chip at `sampleRate`: stereo float, full scale +-1. The last
// `fadeSeconds` fall linearly to silence.
std::vector<float> renderConsoleSong(const ConsoleSong& song, int sampleRate,
                                     double fadeSeconds = 0);

// The chip's full scale is four channels at full swing; where the notes start, the output's
// capacitor lets the whole mix swing past it for a few milliseconds. Half of full scale leaves
// room for that swing (and is about as loud as the General MIDI renders of the same songs).
inline constexpr float consoleOutputGain = 0.5f;

// Fades the last `frames` stereo frames of `samples` linearly to exactly 0 at the last one.
void fadeOutStereo(std::vector<float>& samples, std::size_t frames);

// Frames a second of the console's screen.
inline constexpr double consoleFrameRate = 4194304.0 / 70224.0;

} // namespace vemmo

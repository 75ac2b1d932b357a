/*
 * Builds a complete VGM file in memory from a song's register writes. The header is laid down as
 * zeros first, then each frame adds its writes and a wait, and the header's sizes and offsets are
 * filled in as they become known. Waits are differences of running sample totals, so rounding
 * never adds up over a song. The texts follow the end-of-data command as a GD3 tag, and the file
 * size is written last because it covers them too.
 */
#include "sound/vgm_file.h"

#include "sound/gb_apu.h"
#include "util/text.h"

namespace vemmo {

namespace {

constexpr std::size_t headerSize = 0x100;
constexpr std::uint8_t gameBoyWrite = 0xB3;
constexpr std::uint8_t endOfData = 0x66;

// Little-endian, so 0x161 is stored as 61 01 00 00. The four bytes must already exist.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

void append32(std::string& bytes, std::uint32_t value) {
    bytes.append(4, '\0');
    put32(bytes, bytes.size() - 4, value);
}

// The shortest commands for a wait: 0x62 and 0x63 are a 60 and a 50 Hz frame, 0x70-0x7F 1-16
// samples, 0x61 any count up to 65535.
void appendWait(std::string& bytes, std::uint64_t samples) {
    // A wait of 739 becomes 0x61 E3 02. 65551 takes two commands, 65535 and then 16 as 0x7F, and 0
    // writes nothing.
    while (samples > 0) {
        if (samples <= 16) {
            bytes.push_back(static_cast<char>(0x70 + samples - 1));
            return;
        }
        if (samples == 735 || samples == 882) {
            bytes.push_back(static_cast<char>(samples == 735 ? 0x62 : 0x63));
            return;
        }
        const std::uint64_t wait = samples > 0xFFFF ? 0xFFFF : samples;
        bytes.push_back(0x61);
        bytes.push_back(static_cast<char>(wait & 0xFF));
        bytes.push_back(static_cast<char>(wait >> 8 & 0xFF));
        samples -= wait;
    }
}

// A GD3 text: UTF-16 little-endian, ended by a 0.
void appendGd3Text(std::string& bytes, const std::string& text) {
    for (const char byte : text) {
        const char32_t c = windows1252Character(static_cast<unsigned char>(byte));
        // A 0 inside the text would end it early and shift the texts after it, so it is replaced.
        const char32_t shown = c == 0 ? U'?' : c;
        bytes.push_back(static_cast<char>(shown & 0xFF));
        bytes.push_back(static_cast<char>(shown >> 8 & 0xFF));
    }
    bytes.append(2, '\0');
}

std::string gd3Tag(const VgmTags& tags) {
    std::string texts;
    // English and Japanese forms of track, game, system and author; then date, creator, notes.
    for (const std::string* text :
         {&tags.title, static_cast<const std::string*>(nullptr), &tags.game,
          static_cast<const std::string*>(nullptr), &tags.system,
          static_cast<const std::string*>(nullptr), &tags.author,
          static_cast<const std::string*>(nullptr), static_cast<const std::string*>(nullptr),
          &tags.creator, &tags.notes}) {
        // Readers find a text by its place, so a missing one still writes its terminator.
        appendGd3Text(texts, text != nullptr ? *text : std::string());
    }
    std::string tag = "Gd3 ";
    append32(tag, 0x100);
    append32(tag, static_cast<std::uint32_t>(texts.size()));
    return tag + texts;
}

} // namespace

std::uint64_t vgmSamplesBeforeFrame(std::uint64_t frame) {
    // Multiplying before dividing keeps the fraction: frames 1 to 3 end at 738, 1476 and 2215, so
    // the third wait is 739.
    return frame * vgmSampleRate * static_cast<std::uint64_t>(gbCyclesPerFrame) /
           static_cast<std::uint64_t>(gbClockHz);
}

std::string gbVgmFile(const GbVgmSong& song) {
    std::string bytes(headerSize, '\0');
    bytes.replace(0, 4, "Vgm ");
    put32(bytes, 0x08, vgmVersion);
    // Offsets in this header count from their own field: 0x100 - 0x34 = 0xCC leads to the first
    // command.
    put32(bytes, 0x34, static_cast<std::uint32_t>(headerSize - 0x34));
    put32(bytes, 0x80, static_cast<std::uint32_t>(gbClockHz));

    std::optional<std::size_t> loopOffset;
    for (std::size_t frame = 0; frame < song.frames.size(); ++frame) {
        // Marked before the frame's writes, so a repeat makes them again. A loop frame past the
        // last leaves both loop fields 0.
        if (song.loopFrame && *song.loopFrame == frame) {
            loopOffset = bytes.size();
        }
        for (const GbRegisterWrite& write : song.frames[frame]) {
            // The chip's registers are numbered from NR10.
            bytes.push_back(static_cast<char>(gameBoyWrite));
            bytes.push_back(static_cast<char>(write.address - NR10));
            bytes.push_back(static_cast<char>(write.value));
        }
        appendWait(bytes, vgmSamplesBeforeFrame(frame + 1) - vgmSamplesBeforeFrame(frame));
    }
    bytes.push_back(static_cast<char>(endOfData));

    const std::uint64_t total = vgmSamplesBeforeFrame(song.frames.size());
    put32(bytes, 0x18, static_cast<std::uint32_t>(total));
    if (loopOffset) {
        put32(bytes, 0x1C, static_cast<std::uint32_t>(*loopOffset - 0x1C));
        put32(bytes, 0x20,
              static_cast<std::uint32_t>(total - vgmSamplesBeforeFrame(*song.loopFrame)));
    }
    // Taken before the tag is appended, when the end of the data is where the tag will start.
    put32(bytes, 0x14, static_cast<std::uint32_t>(bytes.size() - 0x14));
    bytes += gd3Tag(song.tags);
    put32(bytes, 0x04, static_cast<std::uint32_t>(bytes.size() - 4));
    return bytes;
}

} // namespace vemmo

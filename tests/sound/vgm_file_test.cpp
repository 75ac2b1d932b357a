// The VGM file read back as a player reads it: the header's fields, one chip write per register
// write in order, waits that keep the cartridge's frame rate over any length, the loop point and
// the GD3 texts; replayed into the chip, the file sounds.
#include "sound/gb_apu.h"
#include "sound/vgm_file.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

// Reads the value low byte first, folding from the highest byte down: bytes 00 01 00 00 give
// 0x100. A position past the end makes at() throw, so a file cut short fails the test instead of
// yielding garbage.
std::uint32_t read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned cast, a byte of 0x80 or more could be negative as a char and would
        // set all the bits above it.
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

// What a player does with the data: the chip writes and the waits, in order.
struct Event {
    bool isWait = false;
    // Counted at 44100 Hz and meaningful when isWait is set; otherwise `write` holds the event.
    std::uint32_t samples = 0;
    GbRegisterWrite write;
    // Where the command byte lies in the file, which the loop test compares with the header's loop
    // offset.
    std::size_t offset = 0;
};

// Walks the data by command length until the 0x66 end command. An unknown command fails the test
// and ends the walk, since without its length the next command can't be found.
std::vector<Event> readCommands(const std::string& bytes) {
    std::vector<Event> events;
    // Offsets in this format count from their own field, so a stored 0xCC here means data at
    // 0x100.
    std::size_t at = 0x34 + read32(bytes, 0x34);
    while (at < bytes.size()) {
        const auto command = static_cast<unsigned char>(bytes[at]);
        // Takes `at` by reference, so arguments must be read before `at` moves on; arg(1) is the
        // first byte after the command.
        const auto arg = [&](std::size_t i) {
            return static_cast<unsigned char>(bytes.at(at + i));
        };
        Event event;
        event.offset = at;
        if (command == 0x66) {
            break;
        }
        if (command == 0xB3) {
            // The file numbers the chip's registers from 0xFF10; adding 0x10 gives the low address
            // byte the NR constants use, so 0x03 becomes 0x13, NR13.
            event.write = {static_cast<std::uint8_t>(arg(1) + 0x10), arg(2)};
            at += 3;
        } else if (command == 0x61) {
            event.isWait = true;
            // A 16-bit count, low byte first: E2 02 is 0x2E2, or 738 samples.
            event.samples = arg(1) | arg(2) << 8;
            at += 3;
        } else if (command == 0x62 || command == 0x63) {
            event.isWait = true;
            // The one-byte waits for a 60th and a 50th of a second: 44100 / 60 = 735 and 44100 /
            // 50 = 882.
            event.samples = command == 0x62 ? 735 : 882;
            at += 1;
        } else if (command >= 0x70 && command <= 0x7F) {
            event.isWait = true;
            event.samples = command - 0x70 + 1;
            at += 1;
        } else {
            ADD_FAILURE() << "unknown command " << static_cast<int>(command) << " at " << at;
            break;
        }
        events.push_back(event);
    }
    return events;
}

// Returns the tag's texts as one string with their terminating zeros kept, so that empty texts
// still show. The length check also requires the tag to be the last thing in the file.
std::u16string gd3Texts(const std::string& bytes) {
    const std::size_t tag = 0x14 + read32(bytes, 0x14);
    EXPECT_EQ(bytes.substr(tag, 4), "Gd3 ");
    EXPECT_EQ(read32(bytes, tag + 4), 0x100u);
    const std::uint32_t length = read32(bytes, tag + 8);
    EXPECT_EQ(tag + 12 + length, bytes.size());
    std::u16string texts;
    for (std::size_t i = tag + 12; i + 1 < bytes.size(); i += 2) {
        texts.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return texts;
}

// A note on pulse channel 2 in frame 0, silence from frame `restFrame` on.
GbVgmSong noteThenRest(std::size_t frames, std::size_t restFrame) {
    // `restFrame` must lie below `frames` and above 0, where it would replace the setup writes.
    // The pitch is 0x6D6 = 1750, so 131072 / (2048 - 1750) is about 440 Hz. The rest triggers the
    // channel again because a new starting volume, here 0, takes effect on a trigger.
    GbVgmSong song;
    song.frames.resize(frames);
    song.frames[0] = {{NR52, 0x80}, {NR50, 0x77}, {NR51, 0xFF}, {NR21, 0xBF},
                      {NR22, 0xF0}, {NR23, 0xD6}, {NR24, 0x86}};
    song.frames[restFrame] = {{NR21, 0x00}, {NR22, 0x08}, {NR23, 0x00}, {NR24, 0x80}};
    return song;
}

TEST(VgmFile, TheHeaderNamesTheVersionTheGameBoyClockAndWhereEverythingLies) {
    GbVgmSong song = noteThenRest(120, 60);
    song.loopFrame = 30;
    const std::string bytes = gbVgmFile(song);
    EXPECT_EQ(bytes.substr(0, 4), "Vgm ");
    // The length field leaves out the four bytes before it.
    EXPECT_EQ(read32(bytes, 0x04), bytes.size() - 4);
    EXPECT_EQ(read32(bytes, 0x08), 0x161u);
    EXPECT_EQ(read32(bytes, 0x80), 4194304u);
    EXPECT_EQ(read32(bytes, 0x34) + 0x34, 0x100u);
    EXPECT_EQ(read32(bytes, 0x18), vgmSamplesBeforeFrame(120));
    // Every other chip's clock stays 0.
    for (std::size_t field : {0x0C, 0x10, 0x2C, 0x30, 0x38, 0x40, 0x44, 0x48, 0x4C, 0x84}) {
        EXPECT_EQ(read32(bytes, field), 0u) << field;
    }
}

TEST(VgmFile, EachWriteIsOneChipCommandAndTheWaitsKeepTheFrameRateExact) {
    // An hour of frames, a write in each: 215,019 frames.
    const std::size_t frames = 215019;
    GbVgmSong song;
    song.frames.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        song.frames[f] = {{NR13, static_cast<std::uint8_t>(f)}, {waveRam + 15, 0x5A}};
    }
    const std::string bytes = gbVgmFile(song);
    const std::vector<Event> events = readCommands(bytes);
    std::uint64_t samples = 0;
    std::size_t frame = 0;
    std::size_t writesInFrame = 0;
    for (const Event& event : events) {
        if (event.isWait) {
            ASSERT_EQ(writesInFrame, 2u) << frame;
            samples += event.samples;
            // Compares the running total, not the single wait, so rounding can't build up. A frame
            // is about 738.35 samples: the floors 738, 1476 and 2215 give waits of 738, 738 and
            // 739. Waits of 738 alone would fall some 1.7 seconds short over the hour.
            ASSERT_EQ(samples, vgmSamplesBeforeFrame(frame + 1)) << frame;
            ASSERT_TRUE(event.samples == 738 || event.samples == 739) << event.samples;
            ++frame;
            writesInFrame = 0;
            continue;
        }
        const GbRegisterWrite expected = song.frames[frame][writesInFrame++];
        ASSERT_EQ(event.write, expected) << frame;
    }
    EXPECT_EQ(frame, frames);
    // 59.7275 frames a second, to the sample after an hour.
    EXPECT_EQ(samples, static_cast<std::uint64_t>(std::floor(frames * 44100.0 * 70224 / 4194304)));
    EXPECT_NEAR(static_cast<double>(samples) / 44100, 3600, 0.02);
}

TEST(VgmFile, TheLoopPointIsTheLoopFramesFirstCommand) {
    for (std::size_t loop : {std::size_t{0}, std::size_t{45}, std::size_t{119}}) {
        GbVgmSong song = noteThenRest(120, 60);
        // Frames 45 and 119 are otherwise empty, so this gives them a write to loop to. Its value
        // equals the end command's byte, which a reader must skip as an argument.
        song.frames[loop].push_back({NR50, 0x66});
        song.loopFrame = loop;
        const std::string bytes = gbVgmFile(song);
        const std::uint32_t offset = read32(bytes, 0x1C) + 0x1C;
        std::size_t frame = 0;
        std::optional<std::size_t> firstOfLoop;
        for (const Event& event : readCommands(bytes)) {
            // Checked before the wait advances `frame`, so the first event seen in the loop frame
            // is the one kept.
            if (frame == loop && !firstOfLoop) {
                firstOfLoop = event.offset;
            }
            frame += event.isWait ? 1 : 0;
        }
        ASSERT_TRUE(firstOfLoop);
        EXPECT_EQ(offset, *firstOfLoop) << loop;
        EXPECT_EQ(read32(bytes, 0x20), vgmSamplesBeforeFrame(120) - vgmSamplesBeforeFrame(loop));
    }
    // A song that ends has no loop.
    const std::string once = gbVgmFile(noteThenRest(120, 60));
    EXPECT_EQ(read32(once, 0x1C), 0u);
    EXPECT_EQ(read32(once, 0x20), 0u);
}

TEST(VgmFile, TheGd3TagCarriesTheTitlesAsUtf16) {
    GbVgmSong song = noteThenRest(10, 5);
    // These bytes are Windows-1252: 0x93 and 0x94 are curly quotes there, but control characters
    // in Latin-1.
    song.tags.title = "Caf\xE9 \x93Theme\x94";
    song.tags.game = "Vemmo Demo Cartridge (GBC)";
    const std::u16string texts = gd3Texts(gbVgmFile(song));
    // Eleven texts, each ended by a zero, empty ones included. The zeros are added as single
    // characters because a literal appended as a pointer would stop at its first zero.
    const std::u16string expected = std::u16string(u"Caf\u00E9 \u201CTheme\u201D") + u'\0' + u'\0' +
                                    u"Vemmo Demo Cartridge (GBC)" + u'\0' + u'\0' +
                                    u"Nintendo Game Boy Color" + u'\0' + u'\0' + u'\0' + u'\0' +
                                    u'\0' + u"Vemmo" + u'\0' + u'\0';
    EXPECT_EQ(texts, expected);
}

TEST(VgmFile, ReplayedIntoTheChipTheNoteSoundsUntilItsRest) {
    const std::string bytes = gbVgmFile(noteThenRest(120, 60));
    GbApu apu(44100);
    std::vector<float> out;
    for (const Event& event : readCommands(bytes)) {
        if (event.isWait) {
            // Widened first because 738 x 4194304 is about 3.1 billion, beyond a signed 32-bit
            // integer. The division drops the fraction: 738 samples become 70190 cycles.
            runGbApu(apu, static_cast<std::int64_t>(event.samples) * gbClockHz / 44100);
            takeGbApuSamples(apu, out);
        } else {
            writeGbApu(apu, event.write.address, event.write.value);
        }
    }
    takeGbApuSamples(apu, out, true);
    // Root mean square of the left side alone, over stereo pairs `from` up to but not including
    // `to`.
    const auto loudness = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += static_cast<double>(out[2 * i]) * out[2 * i];
        }
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    const std::size_t restSample = vgmSamplesBeforeFrame(60);
    // The windows start 4410 samples, a tenth of a second, after the note and after the rest,
    // leaving the changes themselves out.
    EXPECT_GT(loudness(4410, restSample - 100), 0.2);
    EXPECT_LT(loudness(restSample + 4410, out.size() / 2), 0.01);
}

TEST(VgmFile, ReplayedFrameByFrameItSoundsAsTheDirectRenderOfTheSameWrites) {
    // A busy song: notes on every channel, changing every few frames, for ten seconds.
    GbVgmSong song;
    song.frames.resize(600);
    song.frames[0] = {{NR52, 0x80}, {NR50, 0x77}, {NR51, 0xFF}, {NR30, 0x80}};
    for (int i = 0; i < 16; ++i) {
        song.frames[0].push_back(
            {static_cast<std::uint8_t>(waveRam + i), static_cast<std::uint8_t>(i * 17)});
    }
    for (std::size_t f = 1; f < song.frames.size(); f += 7) {
        // Stays within 1200 to 1999, so it fits the chip's 11-bit frequency. Frame 1 gives 1237 =
        // 0x4D5: low byte 0xD5, and high byte 0x84 with the trigger bit set.
        const auto x = static_cast<std::uint16_t>(1200 + (f * 37) % 800);
        const auto low = static_cast<std::uint8_t>(x & 0xFF);
        const auto high = static_cast<std::uint8_t>(0x80 | x >> 8);
        song.frames[f] = {{NR11, 0x80}, {NR12, 0xF3},
                          {NR13, low},  {NR14, high},
                          {NR22, 0xA5}, {NR23, low},
                          {NR24, high}, {NR32, 0x20},
                          {NR33, low},  {NR34, high},
                          {NR42, 0xF1}, {NR43, 0x35},
                          {NR44, 0x80}, {NR51, static_cast<std::uint8_t>(f % 2 ? 0xFF : 0xF5)}};
    }
    constexpr int rate = 44100;
    // The direct render: each frame's writes at its start, a frame of the chip's clock after.
    GbApu direct(rate);
    std::vector<float> expected;
    for (const GbFrameWrites& frame : song.frames) {
        for (const GbRegisterWrite& w : frame) {
            writeGbApu(direct, w.address, w.value);
        }
        runGbApu(direct, gbCyclesPerFrame);
        takeGbApuSamples(direct, expected);
    }
    takeGbApuSamples(direct, expected, true);
    // The replay: the file's writes, and at each wait the frame it closes (the waits' sample
    // counts are the frames' own, as EachWriteIsOneChipCommand... checks).
    GbApu replay(rate);
    std::vector<float> heard;
    for (const Event& event : readCommands(gbVgmFile(song))) {
        if (!event.isWait) {
            writeGbApu(replay, event.write.address, event.write.value);
            continue;
        }
        // Runs a whole frame of cycles rather than converting event.samples, whose rounding would
        // shift later writes and break the exact comparison below.
        runGbApu(replay, gbCyclesPerFrame);
        takeGbApuSamples(replay, heard);
    }
    takeGbApuSamples(replay, heard, true);
    ASSERT_EQ(heard.size(), expected.size());
    // Exact float equality is fair here because both chips get the same writes, runs and takes in
    // the same order.
    EXPECT_EQ(heard, expected);
    double power = 0;
    for (const float sample : expected) {
        power += static_cast<double>(sample) * sample;
    }
    // Two silent renders would also be equal, so the song must be shown to sound.
    EXPECT_GT(power, 0.0);
}

} // namespace
} // namespace vemmo

/*
 * Turns a song number into recorded sound chip writes and those into stereo samples.
 * consoleSongStart resolves the table entry to a bank and header offset; readConsoleSong starts
 * the frame player there and keeps one list of register writes per frame until the music ends, the
 * loop has been played often enough or the frame limit is met. renderConsoleSong replays these
 * lists through a chip of its own, so a song can be read once and rendered at several rates. Frame
 * 0 has to stay first, because it carries the initialisation the later writes build on.
 */
#include "ui/commands/console_sound.h"

#include "gb/gb_frame_player.h"
#include "gb/gb_song_setup.h"
#include "sound/gb_apu.h"
#include "util/number_text.h"

#include <algorithm>
#include <unordered_map>

namespace vemmo {

std::optional<ConsoleSongStart> consoleSongStart(const RomImage& rom, std::int32_t songTable,
                                                 std::int32_t songNumber, std::string& problem) {
    // An entry is three bytes: the bank, then the address with its low byte first. The sum is made
    // in 64 bits so that a large song number cannot overflow it.
    const std::int64_t entry = std::int64_t{songTable} + 3 * std::int64_t{songNumber};
    const std::int32_t bank = readByte(rom, entry);
    const std::int32_t address = readByte(rom, entry + 1) | readByte(rom, entry + 2) << 8;
    if (address < 0x4000 || address > 0x7FFF) {
        problem = "Song &H" + hexText(songNumber) + " has no song header.";
        return std::nullopt;
    }
    // The address lies in the switchable window 0x4000 to 0x7FFF, so bank 2 with address 0x4123
    // gives file offset 0x8000 + 0x123 = 0x8123.
    return ConsoleSongStart{bank, bank * 0x4000 + (address - 0x4000)};
}

std::optional<ConsoleSong> readConsoleSong(const RomImage& rom, const ConsoleSongRequest& request,
                                           std::string& problem) {
    const auto start = consoleSongStart(rom, request.songTable, request.songNumber, problem);
    if (!start) {
        return std::nullopt;
    }
    GbFramePlayer player;
    player.stereo = request.stereo;
    ConsoleSong song;
    song.frames.emplace_back();
    initialiseGbFramePlayer(player, song.frames.back());
    if (!startGbFrameSong(player, rom, start->bank, start->headerOffset)) {
        problem = "Song &H" + hexText(request.songNumber) + " has no channels.";
        return std::nullopt;
    }
    // Frame index (in song.frames) of each state met at a frame's start.
    std::unordered_map<std::uint64_t, std::size_t> seen;
    std::optional<std::size_t> end;
    while (song.frames.size() < consoleSongFrameLimit && (!end || song.frames.size() < *end)) {
        if (!song.loopFrame) {
            // try_emplace keeps the first index stored for a state, so a failed insertion yields
            // the frame where the loop begins.
            const auto [found, fresh] =
                seen.try_emplace(gbFramePlayerFingerprint(player), song.frames.size());
            if (!fresh) {
                song.loopFrame = found->second;
                song.loopFrames = song.frames.size() - found->second;
                const int passes = std::clamp(request.loopLimit, 1, 255);
                // A state first met at 101 and again at 401 gives a loop of 300 frames; two passes
                // end at 701, plus the extra frames. The continue below tests this end before
                // another frame is played, since one pass may already be complete.
                end = found->second + song.loopFrames * static_cast<std::size_t>(passes) +
                      request.extraFrames;
                seen.clear();
                continue;
            }
        }
        song.frames.emplace_back();
        playGbFrame(player, song.frames.back());
        if (!gbFrameMusicPlaying(player)) {
            break;
        }
    }
    return song;
}

void fadeOutStereo(std::vector<float>& samples, std::size_t frames) {
    const std::size_t total = samples.size() / 2;
    const std::size_t fade = std::min(total, frames);
    for (std::size_t i = 0; i < fade; ++i) {
        // Five frames get the gains 1, 0.75, 0.5, 0.25 and 0. A single frame goes straight to 0,
        // which avoids a division by zero.
        const float gain =
            fade > 1 ? static_cast<float>(fade - 1 - i) / static_cast<float>(fade - 1) : 0.0f;
        samples[2 * (total - fade + i)] *= gain;
        samples[2 * (total - fade + i) + 1] *= gain;
    }
}

std::vector<float> renderConsoleSong(const ConsoleSong& song, int sampleRate, double fadeSeconds) {
    GbApu apu(sampleRate);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(static_cast<double>(song.frames.size()) /
                                         consoleFrameRate * sampleRate * 2) +
                1024);
    for (std::size_t f = 0; f < song.frames.size(); ++f) {
        for (const GbRegisterWrite& write : song.frames[f]) {
            writeGbApu(apu, write.address, write.value);
        }
        runGbApu(apu, gbCyclesPerFrame);
        takeGbApuSamples(apu, out);
        if (f == 0) {
            // The initialisation turns every DAC on at its resting level: a step the output's
            // capacitor takes a few milliseconds to remove. A console that has been on a while
            // has settled long before its song starts, so the render starts settled too.
            runGbApu(apu, gbClockHz / 4);
            out.clear();
            takeGbApuSamples(apu, out);
            out.clear();
        }
    }
    takeGbApuSamples(apu, out, true);
    for (float& sample : out) {
        sample *= consoleOutputGain;
    }
    // A negative fade counts as none; it must not reach the unsigned conversion.
    fadeOutStereo(out, static_cast<std::size_t>(std::max(0.0, fadeSeconds) * sampleRate));
    return out;
}

} // namespace vemmo

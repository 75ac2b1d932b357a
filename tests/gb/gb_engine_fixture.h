// The bench of the GB engine tests: a program with a recording MIDI device and a fake host, a
// ROM built from a song description, and the MIDI and display it produces, as readable texts.
#pragma once

#include "fixtures/engine_sessions.h"
#include "fixtures/fake_host.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/temp_paths.h"
#include "gb/gb_song_setup.h"
#include "gb/gb_track.h"
#include "ui/model/program.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vemmo::testing_support {

// A MIDI message as hexadecimal bytes: "90 48 44"; program changes have two bytes.
inline std::string midiText(std::uint32_t packed) {
    const int status = static_cast<int>(packed & 0xFF);
    const int data1 = static_cast<int>((packed >> 8) & 0xFF);
    const int data2 = static_cast<int>((packed >> 16) & 0xFF);
    char text[16];
    if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
        std::snprintf(text, sizeof text, "%02X %02X", status, data1);
    } else if (status >= 0xF0) {
        std::snprintf(text, sizeof text, "%02X", status);
    } else {
        std::snprintf(text, sizeof text, "%02X %02X %02X", status, data1, data2);
    }
    return text;
}

using MidiTexts = std::vector<std::string>;

class GbEngineTest : public ::testing::Test {
protected:
    Program program;
    FakeHost host;
    RecordingMidiDevice* device = nullptr;
    std::filesystem::path folder = testTempDir();

    void SetUp() override {
        auto recorder = std::make_unique<RecordingMidiDevice>();
        device = recorder.get();
        program.setMidiDevice(std::move(recorder));
        program.host = &host;
        program.programFolder = folder.string() + "/";
        program.request.songTableOffset = 0x100;
        program.request.songNumber = 0;
        program.request.statusFolder = program.programFolder;
    }

    // Writes the ROM and points the session at it.
    void useRom(const GbRomPlan& plan) {
        program.rom.path = writeGbRom(plan, folder / "song.gbc").string();
        program.request.romPath = program.rom.path;
    }

    // A song of one bank whose channels hold `streams`, set up and ready for its first tick;
    // the set-up's messages and boxes are cleared.
    SongStart startSong(std::vector<GbBytes> streams, std::vector<GbBlockPlan> blocks = {}) {
        GbSongPlan song;
        for (GbBytes& stream : streams) {
            song.channels.push_back({std::move(stream)});
        }
        song.blocks = std::move(blocks);
        return startSong(song);
    }

    SongStart startSong(const GbSongPlan& song) {
        GbRomPlan plan;
        plan.songs = {song};
        useRom(plan);
        const SongStart start = setUpGbSong(program, gb());
        device->messages.clear();
        host.messages.clear();
        return start;
    }

    // Runs `count` ticks of the song's channels as the session would, and returns the MIDI
    // messages of those ticks.
    MidiTexts runTicks(int count) {
        const std::size_t before = device->messages.size();
        for (int i = 0; i < count; ++i) {
            stepGbTracks(program, gb());
            ++program.session.tick;
        }
        MidiTexts texts;
        for (std::size_t i = before; i < device->messages.size(); ++i) {
            texts.push_back(midiText(device->messages[i]));
        }
        return texts;
    }

    // The messages tick by tick: "t: message" for each message sent in tick t.
    MidiTexts runTimedTicks(int count) {
        MidiTexts texts;
        for (int i = 0; i < count; ++i) {
            const int tick = program.session.tick;
            for (const std::string& message : runTicks(1)) {
                texts.push_back(std::to_string(tick) + ": " + message);
            }
        }
        return texts;
    }

    // The note-ons among them whose status byte begins with `status`: "9" for every channel's,
    // "90" for those of channel 0.
    MidiTexts runTimedNoteOns(int count, const std::string& status = "9") {
        MidiTexts noteOns;
        for (const std::string& message : runTimedTicks(count)) {
            const std::string sent = message.substr(message.find(": ") + 2);
            if (sent.rfind(status, 0) == 0 && sent[0] == '9') {
                noteOns.push_back(message);
            }
        }
        return noteOns;
    }

    TrackState& track(int slot) { return program.tracks[static_cast<std::size_t>(slot)]; }
    GbChannelState& channel(int slot) { return gb().channels[static_cast<std::size_t>(slot)]; }
    // The state of the program's GB engine.
    GbEngineState& gb() { return gbEngineState(program); }
    TrackDisplayRow& row(int slot) { return program.display.rows[static_cast<std::size_t>(slot)]; }
    // File offset of channel `slot`'s first byte in the default song.
    std::int32_t channelStart(int slot) const { return gbFileOffset(1, 0x4100 + 0x100 * slot); }
};

} // namespace vemmo::testing_support

// A program wired to a scripted host, a recording MIDI device and a recording audio output, with
// its own folder for the status files, as the command tests need it.
#pragma once

#include "fixtures/fake_host.h"
#include "fixtures/recording_audio_output.h"
#include "fixtures/temp_paths.h"
#include "ui/model/program.h"

#include <memory>
#include <string>

namespace vemmo::testing_support {

struct CommandFixture {
    CommandFixture() {
        program.host = &host;
        program.programFolder = testTempDir().string() + "/";
        auto recorder = std::make_unique<RecordingMidiDevice>();
        device = recorder.get();
        program.setMidiDevice(std::move(recorder));
        program.openAudio = [recording = audio](int, std::string&) -> std::unique_ptr<AudioOutput> {
            return std::make_unique<RecordingAudioOutput>(recording);
        };
    }

    FakeHost host;
    Program program;
    RecordingMidiDevice* device = nullptr;
    // What the console's sound of GB songs wrote.
    std::shared_ptr<AudioRecording> audio = std::make_shared<AudioRecording>();
};

} // namespace vemmo::testing_support

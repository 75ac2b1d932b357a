// A program wired to a scripted host and a recording MIDI device, with its own folder for the
// status files, as the command tests need it.
#pragma once

#include "fixtures/fake_host.h"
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
    }

    FakeHost host;
    Program program;
    RecordingMidiDevice* device = nullptr;
};

} // namespace vemmo::testing_support

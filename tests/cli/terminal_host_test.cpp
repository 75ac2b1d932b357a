/*
 * Tests playing from a terminal: what typed keys do to the session, which random numbers the
 * console host hands out, and how an interrupt ends a song. The interrupt test runs the whole play
 * command with a recording device in place of a MIDI port, while a second thread raises the
 * signal. Afterwards it reads the recorded messages to see how the port was left.
 */
#include "cli/console_host.h"
#include "cli/play_command.h"
#include "cli/play_game_fixture.h"
#include "cli/terminal_host.h"
#include "ui/model/catalog_loading.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sstream>
#include <thread>

namespace vemmo {
namespace {

TEST(PlayKeys, SpeedKeysAsInTheWindowAndQStops) {
    Program program;
    program.session.tempo = 70;
    cli::onPlayKey(program, '>');
    // The tempo goes from 70 to 140 and back, and the '+' and '_' that follow must cancel each
    // other out.
    EXPECT_EQ(program.session.tempo, 140);
    cli::onPlayKey(program, ',');
    EXPECT_EQ(program.session.tempo, 70);
    cli::onPlayKey(program, '+');
    cli::onPlayKey(program, '_');
    EXPECT_EQ(program.session.tempo, 70);
    EXPECT_FALSE(program.session.stopRequested);
    cli::onPlayKey(program, 'q');
    EXPECT_TRUE(program.session.stopRequested);
    EXPECT_TRUE(program.session.manualStop);
}

TEST(ConsoleHostRandom, DrawsTheGeneratorsSequenceUnseededAndAnotherOnceSeeded) {
    std::ostringstream messages;
    cli::ConsoleHost host(messages);
    // The standard fixes the default seed and the sequence of this generator, so a second unseeded
    // one predicts the host's values. Dividing by 4294967296, which is 2 to the 32nd, keeps even
    // the largest output just below 1.
    std::mt19937 expected;
    double first = 0;
    for (int i = 0; i < 1000; ++i) {
        const double value = host.random();
        EXPECT_EQ(value, static_cast<double>(expected()) / 4294967296.0) << i;
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        if (i == 0) {
            first = value;
        }
    }
    // Seeded from the clock, a fresh host no longer starts where an unseeded one does.
    cli::ConsoleHost seeded(messages);
    seeded.seedRandomFromTime();
    EXPECT_NE(seeded.random(), first);
}

using TerminalHostTest = testing_support::PlayGame;

TEST_F(TerminalHostTest, StopSignalEndsTheSongWithEveryChannelSilencedAndThePortClosed) {
    auto program = std::make_unique<Program>();
    std::ostringstream messages;
    std::ostringstream screen;
    auto recorder = std::make_unique<RecordingMidiDevice>();
    // Kept before ownership moves to the program, and usable for as long as the program keeps the
    // device.
    RecordingMidiDevice* device = recorder.get();
    program->setMidiDevice(std::move(recorder));
    cli::TerminalHost host(messages, screen, *program, false, false);
    program->host = &host;
    program->programFolder = folder.string() + "/";
    loadCatalog(*program);

    // The play call below blocks this thread, so the signal has to come from another one. By
    // default SIGINT ends the process, so a handler must be in place when the 200 ms are over.
    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::raise(SIGINT);
    });
    cli::PlayOptions options;
    options.romPath = romPath;
    options.song = "1";
    options.loops = "0";
    const int status = cli::playFromCommandLine(*program, options);
    interrupter.join();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(host.interrupted());
    EXPECT_FALSE(program->window.Timer1);
    EXPECT_FALSE(device->isOpen);
    EXPECT_EQ(device->closeCount, 1);
    // The last 48 messages: controllers 120, 121 and 123 on each of the 16 channels.
    ASSERT_GE(device->messages.size(), 48u);
    const std::size_t first = device->messages.size() - 48;
    for (int channel = 0; channel < 16; ++channel) {
        const std::size_t at = first + 3 * static_cast<std::size_t>(channel);
        // The status is the lowest byte, then the controller, then the value: 0x0078B0 is
        // controller 120 with value 0 on channel 0, and adding 15 gives status 0xBF for the last
        // channel.
        EXPECT_EQ(device->messages[at], 0x0078B0u + channel);
        EXPECT_EQ(device->messages[at + 1], 0x0079B0u + channel);
        EXPECT_EQ(device->messages[at + 2], 0x007BB0u + channel);
    }
    EXPECT_EQ(messages.str(), "");
}

} // namespace
} // namespace vemmo

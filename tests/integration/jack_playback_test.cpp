// Real-time playback into a real software synthesizer on a machine without sound hardware: a JACK
// server on its dummy backend, FluidSynth as a JACK MIDI client that dumps every event it
// receives, and a GBA song played through the default output the device layer picks there.
#include "fixtures/gba_session_rig.h"
#include "session/session_loop.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vemmo {
namespace {

using testing_support::GbaRig;
using testing_support::oneSong;
using testing_support::TrackBytes;
using namespace std::chrono_literals;

std::optional<std::string> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `done` every 20 ms until it holds or `limit` has passed.
template <typename Condition> bool waitFor(Condition done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A child process with its output in a log file, stopped and reaped however the test ends.
// Given a `quitCommand`, its standard input is a pipe that receives the command to end it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, std::filesystem::path log,
                 std::optional<std::string> quitCommand = std::nullopt)
        : log_(std::move(log)), quitCommand_(std::move(quitCommand)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int input[2] = {-1, -1};
        if (quitCommand_ && ::pipe2(input, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
            stdin_ = input[1];
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (input[0] >= 0) {
            ::close(input[0]);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    bool running() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }

    // The exit code once the process has ended by itself; -1 for a signal.
    std::optional<int> exitCode() const { return exitCode_; }

    // Asks politely first (the quit command, else SIGTERM), then kills.
    void stop() {
        if (stdin_ >= 0) {
            const std::string command = *quitCommand_ + "\n";
            [[maybe_unused]] const auto written = ::write(stdin_, command.data(), command.size());
            ::close(stdin_);
            stdin_ = -1;
            if (waitFor([&] { return !running(); }, 3000ms)) {
                return;
            }
        }
        if (running()) {
            ::kill(pid_, SIGTERM);
        }
        if (!waitFor([&] { return !running(); }, 3000ms) && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::string output() const { return fileText(log_); }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    int stdin_ = -1;
    std::filesystem::path log_;
    std::optional<std::string> quitCommand_;
};

// A host on the steady clock whose yields sleep until their deadline, as a window's would.
struct RealTimeHost : testing_support::FakeHost {
    std::uint32_t clockMs() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void yield(std::optional<std::uint32_t> deadlineMs) override {
        ++yieldCount;
        if (deadlineMs) {
            const auto remaining = static_cast<std::int32_t>(*deadlineMs - clockMs());
            if (remaining > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
            }
        }
    }
};

// Channel, key and velocity.
using NoteOn = std::tuple<int, int, int>;

std::vector<NoteOn> noteOnsSent(const std::vector<std::uint32_t>& messages) {
    std::vector<NoteOn> notes;
    for (const std::uint32_t packed : messages) {
        const auto bytes = testing_support::unpackMessage(packed);
        if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0) {
            notes.emplace_back(bytes[0] & 0x0F, bytes[1], bytes[2]);
        }
    }
    return notes;
}

// The events FluidSynth's dump shows as it received them, such as "event_pre_noteon 0 60 100".
std::vector<std::vector<int>> dumpedEvents(const std::string& dump, const std::string& kind) {
    std::vector<std::vector<int>> events;
    std::stringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream words(line);
        std::string word;
        words >> word;
        if (word != "event_pre_" + kind) {
            continue;
        }
        std::vector<int> numbers;
        for (int number = 0; words >> number;) {
            numbers.push_back(number);
        }
        events.push_back(numbers);
    }
    return events;
}

std::vector<NoteOn> noteOnsReceived(const std::string& dump) {
    std::vector<NoteOn> notes;
    for (const auto& event : dumpedEvents(dump, "noteon")) {
        if (event.size() == 3) {
            notes.emplace_back(event[0], event[1], event[2]);
        }
    }
    return notes;
}

// Channels that received "all notes off" (controller 123).
std::vector<int> channelsSilenced(const std::string& dump) {
    std::vector<int> channels;
    for (const auto& event : dumpedEvents(dump, "cc")) {
        if (event.size() == 3 && event[1] == 123) {
            channels.push_back(event[0]);
        }
    }
    return channels;
}

// The JACK library keeps its metadata in a Berkeley DB that prints straight to standard error
// ("BDB0126 mmap: ...") when several JACK processes open it at the same moment, as side-by-side
// test runs do; the library's error hooks do not catch it.
std::string withoutDatabaseNotes(const std::string& text) {
    std::string kept;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("BDB", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

// A melody and a bass line of about two seconds at the starting tempo.
testing_support::GbaRomPlan smallSong() {
    const TrackBytes melody{0xD0, 60,  100,  0x98, 0xD0, 62,  100,  0x98, 0xD0,
                            64,   100, 0x98, 0xD0, 67,   110, 0x98, 0xB1};
    const TrackBytes bass{0xD0, 48, 80, 0x98, 0x98, 0xD0, 55, 80, 0x98, 0x98, 0xB1};
    return oneSong({melody, bass});
}

TEST(JackPlayback, FluidSynthReceivesEveryNoteOfASongPlayedInRealTime) {
    const auto jackd = findOnPath("jackd");
    const auto jackWait = findOnPath("jack_wait");
    const auto fluidsynth = findOnPath("fluidsynth");
    const auto stdbuf = findOnPath("stdbuf");
    if (!jackd || !jackWait || !fluidsynth || !stdbuf) {
        GTEST_SKIP() << "needs jackd and jack_wait (Debian's jackd2), fluidsynth and stdbuf";
    }
    // The synthesizer may have quit before its quit command arrives.
    std::signal(SIGPIPE, SIG_IGN);
    // JACK names of this run alone, as test runs may go on side by side.
    const std::string run = std::to_string(::getpid());
    const std::string server = "vemmo-test-" + run;
    const std::string synthName = "vemmo-fluid-" + run;
    // Every JACK client of this test, its own included, talks to this server.
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::unsetenv("JACK_NO_START_SERVER");

    // Before the server runs, listing the ports says nothing and starts no server; from then on
    // no JACK client of this process or its children starts one.
    testing::internal::CaptureStderr();
    const auto before = listMidiOutputPorts(synthName);
    EXPECT_EQ(withoutDatabaseNotes(testing::internal::GetCapturedStderr()), "");
    for (const auto& listed : before) {
        EXPECT_NE(listed.api, MidiPortApi::Jack) << listed.name;
    }
    ASSERT_NE(std::getenv("JACK_NO_START_SERVER"), nullptr);

    // Both rigs share the test's folder, which the second empties; the logs go there after it.
    GbaRig dry;
    GbaRig live;
    dry.load(smallSong());
    live.load(smallSong());
    const std::filesystem::path folder = live.folder;

    // What the song sends, from a run without a clock.
    dry.program->midiOut.open(-1);
    testing_support::runGbaSession(*dry.program);
    const std::vector<NoteOn> expected = noteOnsSent(dry.device->messages);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(std::get<1>(expected[0]), 60);
    EXPECT_EQ(std::get<1>(expected[1]), 48);

    {
        ChildProcess check({*jackWait, "--check", "--name", "vemmo-check-" + run},
                           folder / "jack_check.log");
        waitFor([&] { return !check.running(); }, 3000ms);
        EXPECT_NE(check.output().find("not running"), std::string::npos) << check.output();
    }

    ChildProcess jackServer(
        {*jackd, "--no-realtime", "--name", server, "-d", "dummy", "-r", "48000", "-p", "1024"},
        folder / "jackd.log");
    ChildProcess waiter({*jackWait, "--wait", "--timeout", "5", "--name", "vemmo-wait-" + run},
                        folder / "jack_wait.log");
    waitFor([&] { return !waiter.running() || !jackServer.running(); }, 6000ms);
    if (!jackServer.running() || waiter.exitCode() != 0) {
        GTEST_SKIP() << "the JACK server did not start:\n" << jackServer.output();
    }

    std::vector<std::string> synthArgs{*stdbuf,
                                       "-oL",
                                       *fluidsynth,
                                       "--audio-driver=jack",
                                       "--midi-driver=jack",
                                       "--dump",
                                       "--sample-rate=48000",
                                       "--reverb=0",
                                       "--chorus=0",
                                       "-o",
                                       "midi.jack.id=" + synthName,
                                       "-o",
                                       "audio.jack.id=" + synthName};
    const std::filesystem::path soundFont = "/usr/share/sounds/sf2/default-GM.sf2";
    if (std::filesystem::exists(soundFont)) {
        synthArgs.push_back(soundFont.string());
    }
    ChildProcess synth(synthArgs, folder / "fluidsynth.log", "quit");

    // The synthesizer's port, as the device layer lists it; the setting names it, so that a
    // machine with other ports still picks this one.
    std::optional<MidiPortInfo> port;
    waitFor(
        [&] {
            for (const auto& listed : listMidiOutputPorts(synthName)) {
                if (listed.isDefault && listed.name.find(synthName) != std::string::npos) {
                    port = listed;
                }
            }
            return port.has_value() || !synth.running();
        },
        8000ms);
    ASSERT_TRUE(port.has_value()) << "FluidSynth's MIDI input was not listed:\n" << synth.output();
    EXPECT_EQ(port->api, MidiPortApi::Jack);
    // The port is there before the synthesizer runs; its shell greets once every driver does.
    ASSERT_TRUE(
        waitFor([&] { return synth.output().find("Type 'help'") != std::string::npos; }, 8000ms))
        << "FluidSynth did not come up:\n"
        << synth.output();

    RealTimeHost host;
    live.program->host = &host;
    live.program->setMidiDevice(makeDefaultMidiDevice(synthName));
    ASSERT_EQ(live.program->midiDevice->name(), port->name);
    live.program->midiOut.open(-1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testing_support::runGbaSession(*live.program), std::nullopt);
    const auto played = std::chrono::steady_clock::now() - start;
    EXPECT_GT(played, 1000ms) << "the song was not paced in real time";
    EXPECT_LT(played, 5000ms);
    // Our JACK client leaves before the server does.
    live.program->setMidiDevice(std::make_unique<NullMidiDevice>());

    // The session's clean-up silences every channel last; once channel 15 has it, all is there.
    waitFor(
        [&] {
            const auto silenced = channelsSilenced(synth.output());
            return !silenced.empty() && silenced.back() == 15;
        },
        3000ms);
    synth.stop();
    const std::string dump = synth.output();
    EXPECT_EQ(noteOnsReceived(dump), expected) << dump;
    EXPECT_EQ(channelsSilenced(dump).size(), 16u) << "the close did not reach every channel";
}

} // namespace
} // namespace vemmo

/*
 * Plays songs by way of the play command at two levels. The first fixtures call
 * `cli::playFromCommandLine` inside the test, on a Program with a fake host and recording outputs,
 * and then look at the window's state, the messages and what the devices received. The last one
 * runs the built vemmo-cli as a process of its own, to check exit codes, standard error and the
 * answer to signals. All of them stand on `PlayGame`, which writes the catalogue and the ROM, so
 * each SetUp calls its parent's before using those files.
 */
#include "cli/play_command.h"
#include "cli/play_game_fixture.h"
#include "fixtures/cli_runner.h"
#include "fixtures/fake_host.h"
#include "fixtures/gb_rom_builder.h"
#include "fixtures/recording_audio_output.h"
#include "ui/model/catalog_loading.h"
#include "util/text_file.h"

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::FakeHost;

class PlayCommand : public testing_support::PlayGame {
protected:
    void SetUp() override {
        // This has to come first: it sets `folder` and writes the catalogue that `makeProgram` and
        // `loadCatalog` use below.
        PlayGame::SetUp();
        program = testing_support::makeProgram(host, folder);
        auto recorder = std::make_unique<RecordingMidiDevice>();
        // The plain pointer is taken before the move, since the recorder passes to the program and
        // `recorder` is empty afterwards.
        device = recorder.get();
        program->setMidiDevice(std::move(recorder));
        loadCatalog(*program);
    }

    // Declared before `program` and so destroyed after it: the host outlives the Program made with
    // it.
    FakeHost host;
    std::unique_ptr<Program> program;
    // Not owned; valid only as long as `program` keeps the device it was given in SetUp.
    RecordingMidiDevice* device = nullptr;
};

TEST_F(PlayCommand, PlaysTheChosenSongOnceAsPlayDoes) {
    cli::PlayOptions options;
    options.romPath = romPath;
    options.song = "0x1";
    // Song 1 jumps back to its start without end, so it is the loop limit that lets the call below
    // return.
    options.loops = "3";
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 0);
    // The number typed as 0x1 reaches the window in its own notation, &H1.
    EXPECT_EQ(program->window.tstart, "&H1");
    EXPECT_EQ(program->display.song.loop, "3");
    // The call returns only after playing is over: the timer is off, and the device was opened
    // once and closed again.
    EXPECT_FALSE(program->window.Timer1);
    EXPECT_EQ(device->openCount, 1);
    EXPECT_FALSE(device->isOpen);
    EXPECT_TRUE(host.messages.empty());
    // Both status files, beside the program as the window writes them.
    std::string error;
    EXPECT_EQ(readWholeFile((folder / "vemmo.stt").string(), error),
              "1.60|" + romPath + "|AXVE|1|Test Game|Loop & Loop\r\n");
    EXPECT_TRUE(readWholeFile((folder / "vemmo.xtt").string(), error)) << error;
}

TEST_F(PlayCommand, WithoutASongNumberPlaysTheFirstSongOfTheList) {
    cli::PlayOptions options;
    options.romPath = romPath;
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 0);
    EXPECT_EQ(program->window.tstart, "&H0");
    // Song 0 ends by itself, and the tick count left behind shows that it was played through.
    EXPECT_EQ(program->session.tick, 25);
}

TEST_F(PlayCommand, ASongOfALaterGroupIsPlayedUnderItsOwnTitle) {
    // SetUp has already loaded the catalogue, so this relies on the song list being read later,
    // when the game is opened.
    testing_support::writeDataFile(folder, "test.lst",
                                   crlfLines({"Short ones", "0000 Short", "END", "Loops",
                                              "0001 Loop & Loop", "END", "ENDFILE"}));
    cli::PlayOptions options;
    options.romPath = romPath;
    options.song = "0001";
    options.loops = "1";
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 0);
    // Groups count from 0, so 1 is "Loops". The song was found by its number although the first
    // group does not hold it.
    EXPECT_EQ(program->window.listGroups.index, 1);
    std::string error;
    EXPECT_EQ(readWholeFile((folder / "vemmo.stt").string(), error),
              "1.60|" + romPath + "|AXVE|1|Test Game|Loop & Loop\r\n");
}

TEST_F(PlayCommand, ASongOutsideTheRomIsRefusedBeforeAnythingPlays) {
    cli::PlayOptions options;
    options.romPath = romPath;
    // The ROM has songs 0 and 1, so 2 is the first number past the end.
    options.song = "0002";
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Song &H2 is outside this ROM's songs &H0 to &H1.");
    EXPECT_EQ(device->openCount, 0);
}

TEST_F(PlayCommand, ARefusedOrUnloadableStartFails) {
    cli::PlayOptions options;
    options.romPath = romPath;
    options.loops = "300";
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Invalid Loop Limit");

    options.romPath = (folder / "missing.gba").string();
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 1);
    // Neither of the two failed starts got as far as opening the device.
    EXPECT_EQ(device->openCount, 0);
}

// A GB song the catalogue does not know, played with --engine gb and --table: the first square
// pans to the left side only (which only --stereo honours), then plays C and D for 16 ticks each.
class PlayGbSong : public PlayCommand {
protected:
    void SetUp() override {
        PlayCommand::SetUp();
        testing_support::GbSongPlan song;
        song.channels = {{{0xEF, 0x10, 0xD8, 0x01, 0xF0, 0x1F, 0x3F, 0xFF}}};
        testing_support::GbRomPlan plan;
        plan.songs = {song};
        gbPath = (folder / "song.gbc").string();
        testing_support::writeGbRom(plan, gbPath);
        // The program opens this recording output instead of a real one. The lambda holds its own
        // share of the recording, so the samples can still be read once the output is gone.
        program->openAudio = [recording = audio](int, std::string&) {
            return std::unique_ptr<AudioOutput>(
                std::make_unique<testing_support::RecordingAudioOutput>(recording));
        };
        options.romPath = gbPath;
        options.engine = "gb";
        options.table = "0x100";
        options.song = "0";
    }

    // Jumps in one side of what the audio output got: two each period of a square wave.
    int edges(int side) const {
        const std::vector<float>& samples = audio->samples;
        int count = 0;
        bool inJump = false;
        // Left and right samples alternate, so index i - 2 is the previous sample of the same
        // side, and the first one that has a predecessor is 2 + side. With fewer samples the loop
        // does not run and the count is 0.
        for (std::size_t i = 2 + static_cast<std::size_t>(side); i < samples.size(); i += 2) {
            const bool jump = std::abs(samples[i] - samples[i - 2]) > 0.02f;
            // A slope spread over several samples counts once. For 0, 0.1, 0.2, 0.2, 0 the
            // differences are 0.1, 0.1, 0 and -0.2: the first two are one jump, the last another,
            // which makes 2.
            count += jump && !inJump;
            inJump = jump;
        }
        return count;
    }

    std::string gbPath;
    cli::PlayOptions options;
    std::shared_ptr<testing_support::AudioRecording> audio =
        std::make_shared<testing_support::AudioRecording>();
};

TEST_F(PlayGbSong, PlaysThroughTheSoundChipByDefaultInMonoAndTheChosenPortKeepsItsMidi) {
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 0);
    EXPECT_EQ(program->window.sound, SoundChoice::Console);
    EXPECT_EQ(audio->opened, 1);
    EXPECT_EQ(audio->drained, 1);
    // The cartridge's mono default: the panning command is read and left alone.
    EXPECT_GT(edges(0), 100);
    EXPECT_GT(edges(1), 100);
    // The lowest byte of a message is its MIDI status, and the mask drops the channel: 0x95
    // becomes 0x90, a note on. So notes still reach the chosen port while the chip plays.
    EXPECT_NE(std::count_if(device->messages.begin(), device->messages.end(),
                            [](std::uint32_t m) { return (m & 0xF0) == 0x90; }),
              0);
}

TEST_F(PlayGbSong, StereoHonoursThePanningCommand) {
    options.stereo = true;
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 0);
    EXPECT_GT(edges(0), 100);
    // The right side may hold a few stray jumps, but far fewer than the more than 100 that a
    // played tone gives.
    EXPECT_LT(edges(1), 10);
}

TEST_F(PlayGbSong, GeneralMidiLeavesTheChipAloneAndTheSoundFontIsRefused) {
    options.sound = "gm";
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 0);
    EXPECT_EQ(audio->opened, 0);
    EXPECT_EQ(program->window.sound, SoundChoice::GeneralMidi);

    options.sound = "soundfont";
    EXPECT_EQ(cli::playFromCommandLine(*program, options), 1);
    // A single message after two calls also shows that the General MIDI run before gave none.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Game instruments for GB cartridges: the GB engine does not have them yet.");
    EXPECT_EQ(audio->opened, 0);
}

class PlayCli : public testing_support::PlayGame {
protected:
    // Without a port of that name the default rule finds no output: the song plays silently.
    testing_support::CliRun cli(std::vector<std::string> arguments) {
        // `--data` belongs to the program, not to the command, so it goes before `play`, and the
        // test's own arguments follow.
        arguments.insert(arguments.begin(), {"--data", dataFolder, "play"});
        return testing_support::runProgram(VEMMO_BINARY_DIR "/bin/vemmo-cli", arguments, folder,
                                           {"VEMMO_MIDI_PORT=no such port"});
    }
};

TEST_F(PlayCli, PlaysASongToItsEndAndShowsWhereItStopped) {
    const auto run = cli({romPath, "--song", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole text is compared, order included. The song ends without looping, hence 0 loops of
    // the default limit of 2.
    EXPECT_EQ(run.err, "Output: none\n"
                       "There is no sound: no MIDI output port was found.\n"
                       "Stopped\n"
                       "time 0:00   beat 1      loop 0/2     tempo 70\n"
                       "  1    note -              voice 0    vol 100\n");
    EXPECT_EQ(run.out, "") << "standard output carries results only";
    EXPECT_EQ(cli({romPath, "--song", "0", "--quiet"}).err, "") << "--quiet: nothing but errors";
}

// Starts vemmo-cli with `arguments`, its standard error on a pipe; once that output holds
// `cue`, sends `signal` (as Ctrl+C does), then reads the rest. Gives the exit status (-1 when the
// cue never came within a minute or the program did not end normally) and the output.
std::pair<int, std::string> signalWhenShown(const std::vector<std::string>& arguments,
                                            const std::string& cue, int signal) {
    int out[2];
    if (pipe(out) != 0) {
        return {-1, "no pipe"};
    }
    std::vector<std::string> words = {VEMMO_BINARY_DIR "/bin/vemmo-cli"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `words`, so they are gathered only after the last
    // insertion, which could have moved those strings. `execv` needs the closing null pointer.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard error becomes the pipe, and both original ends are closed, so the pipe ends
        // when the program does. `_exit` is reached only if `execv` fails; it leaves at once,
        // without running the test program's own exit handlers in the child.
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its writing end, or `read` would never report the end of the output.
    close(out[1]);
    std::string text;
    bool signalled = false;
    char buffer[4096];
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        // The minute counts anew for each wait, so it limits silence rather than the whole run.
        if (poll(&ready, 1, 60000) <= 0) {
            break;
        }
        const ssize_t count = read(out[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        // The cue is looked for in everything read so far, since it may arrive split over two
        // reads. The flag makes sure that the signal is sent only once.
        if (!signalled && text.find(cue) != std::string::npos) {
            kill(pid, signal);
            signalled = true;
        }
    }
    close(out[0]);
    if (!signalled) {
        // Without the cue the program may still be running, and `waitpid` below would wait for it;
        // SIGKILL cannot be caught or ignored.
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that the signal itself ended has not exited normally and gives -1, so 130 can only
    // come from one that handled the signal and chose that status.
    const bool normal = signalled && WIFEXITED(status);
    return {normal ? WEXITSTATUS(status) : -1, text};
}

TEST_F(PlayCli, InterruptStopsCleanlyAndExitsWithTheSignalsStatus) {
    // The interrupt comes once the program has named its output, when the song is about to
    // start: from then on Ctrl+C and SIGTERM stop it cleanly.
    for (const int signal : {SIGINT, SIGTERM}) {
        // Set in the test's own environment, because the started program inherits it through
        // `fork` and `execv`; it is removed again after the loop.
        setenv("VEMMO_MIDI_PORT", "no such port", 1);
        const auto [status, out] =
            signalWhenShown({"--data", dataFolder, "play", romPath, "--song", "1", "--loops", "0"},
                            "Output: ", signal);
        // SIGINT is 2 and SIGTERM is 15, so the statuses expected are 130 and 143.
        EXPECT_EQ(status, 128 + signal) << "130 after Ctrl+C\n" << out;
        EXPECT_NE(out.find("Stopped\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Interrupted: all notes off, port closed.\n"), std::string::npos) << out;
    }
    unsetenv("VEMMO_MIDI_PORT");
}

TEST_F(PlayCli, TheConsolesSoundOfAGbaSongIsNotThereYetAndItPlaysGeneralMidi) {
    const auto run = cli({romPath, "--song", "0", "--sound", "console"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Only what comes before the closing status is compared here, as the notes on the choice of
    // sound are the matter of this test.
    EXPECT_EQ(run.err.substr(0, run.err.find("Stopped")),
              "The console's own sound plays GB songs, not yet GBA songs; this one plays "
              "with General MIDI.\n"
              "Output: none\n"
              "There is no sound: no MIDI output port was found.\n");

    const auto both = cli({romPath, "--song", "0", "--sound", "console", "--instruments", "game"});
    // Options that contradict each other give 2, unlike a song or ROM that is refused, which gives
    // 1.
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("--instruments game"), std::string::npos) << both.err;
}

TEST_F(PlayCli, RefusalsFailWithTheMessage) {
    const auto run = cli({romPath, "--song", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Vemmo: Song &H2 is outside this ROM's songs &H0 to &H1.\n")
        << "the song is refused before any output is chosen and named";
}

} // namespace
} // namespace vemmo

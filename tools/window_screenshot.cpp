// vemmo-window-screenshot ROM SONG FILE.png: loads the ROM as Load ROM does, plays song number
// SONG with the Play command for a few seconds and saves a picture of the window in mid-song, for
// the documentation. The catalogue is the one beside the program. Run it under Xvfb:
//   xvfb-run -a build/bin/vemmo-window-screenshot build/demo/vemmo-demo.gba 1 docs/screenshot.png
#include "ui/commands/playback_commands.h"
#include "ui/commands/window_events.h"
#include "ui/model/program.h"
#include "ui/model/rom_loading.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"
#include "ui/qt/text_codec.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int playMs = 6000;

} // namespace

int main(int argc, char** argv) {
    using namespace vemmo;
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: vemmo-window-screenshot ROM SONG FILE.png\n");
        return 2;
    }
    // The full path, as the open dialog gives it.
    const std::string romPath = std::filesystem::absolute(argv[1]).string();
    const std::string songNumber = argv[2];
    const QString output = QString::fromLocal8Bit(argv[3]);

    auto program = std::make_unique<Program>();
    QtHost host;
    program->host = &host;
    MainWindow window(*program, commandHandlers(*program));
    host.attachWindow(&window);
    window.show();
    startUp(*program, pathBytes(QCoreApplication::applicationFilePath()));
    if (const auto refusal = loadRom(*program, romPath)) {
        std::fprintf(stderr, "vemmo-window-screenshot: %s\n", refusal->text.c_str());
        return 1;
    }
    // The song typed into the song number box; one track silenced by its box, as a user may
    // leave it; no loop limit.
    program->window.tstart = songNumber;
    program->display.rows[5].enabled = false;
    program->window.tLoops.assign(1, '0');
    // Silent, as the picture needs: the MIDI goes to the program's null device, and a GB song
    // asks no audio output for the chip (none under Xvfb, whose warning box would hold Play).
    program->window.sound = SoundChoice::GeneralMidi;

    bool saved = false;
    QTimer::singleShot(playMs, [&] {
        window.render();
        saved = window.grab().save(output);
        stop(*program);
    });
    // Play runs the song until the timer above stops it.
    play(*program);
    if (!saved) {
        std::fprintf(stderr, "vemmo-window-screenshot: no picture written to %s\n", argv[3]);
        return 1;
    }
    return 0;
}

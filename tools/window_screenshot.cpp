// vemmo-window-screenshot FILE.png: loads the demo song's ROM as Load ROM does, plays it with the
// Play command for a few seconds and saves a picture of the window in mid-song, for the
// documentation. Run it under Xvfb: xvfb-run -a build/bin/vemmo-window-screenshot FILE.png
#include "fixtures/data_folder_builder.h"
#include "fixtures/window_demo_song.h"
#include "program.h"
#include "ui/commands/playback_commands.h"
#include "ui/commands/window_events.h"
#include "ui/model/rom_loading.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using namespace vemmo;
using testing_support::crlfLines;
using testing_support::writeDataFile;

constexpr int playMs = 5000;

std::filesystem::path writeDemoProgramFolder() {
    const auto folder = std::filesystem::temp_directory_path() / "vemmo_window_screenshot";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    writeDataFile(folder, "vemmo.lst",
                  crlfLines({"VMDE, Vemmo Demo Adventure, sapphire, vmdemo, vmdemo, &H200, 0, &H0",
                             "ENDFILE"}));
    writeDataFile(
        folder, "vmdemo.lst",
        crlfLines({"Towns & Villages", "0000 Night Market & Lanterns", "0001 Harbour at Dawn",
                   "0002 Clock Tower", "END", "Field", "0003 Over the Hills", "END", "ENDFILE"}));
    // The strings an octave lower, with a fifth above every note.
    writeDataFile(folder, "vmdemo.map",
                  crlfLines({"inst", "48", "48", "-12", "7", "0", "0", "0", "ENDFILE"}));
    testing_support::writeWindowDemoRom(folder / "vemmo-demo.gba");
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemmo-window-screenshot FILE.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const auto folder = writeDemoProgramFolder();

    auto program = std::make_unique<Program>();
    QtHost host;
    program->host = &host;
    MainWindow window(*program, commandHandlers(*program));
    host.attachWindow(&window);
    window.show();
    startUp(*program, (folder / "vemmo").string());
    if (const auto refusal = loadRom(*program, (folder / "vemmo-demo.gba").string())) {
        std::fprintf(stderr, "vemmo-window-screenshot: %s\n", refusal->text.c_str());
        return 1;
    }
    // One track silenced by its box, as a user may leave it; no loop limit.
    program->window.rows[6].enabled = false;
    program->window.tLoops.assign(1, '0');

    bool saved = false;
    QTimer::singleShot(playMs, [&] {
        window.render();
        saved = window.grab().save(output);
        stop(*program);
    });
    // Play runs the song until the timer above stops it.
    play(*program);
    std::filesystem::remove_all(folder);
    if (!saved) {
        std::fprintf(stderr, "vemmo-window-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// vemmo: the desktop window. main() owns the program's state, gives the window its handlers and
// runs Qt's event loop; a playback session runs inside the handler that started it.
#include "midi/midi_device.h"
#include "ui/commands/window_events.h"
#include "ui/model/program.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"
#include "ui/qt/rom_argument.h"
#include "ui/qt/text_codec.h"
#include "util/version.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// --help and --version are answered before Qt starts, so that they work without a display (a
// terminal over ssh, help2man at build time).
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: vemmo [OPTIONS]\n"
                        "Vemmo: play and convert the sequenced music of GBA and GBC ROMs in a "
                        "window.\n\n"
                        "Options:\n"
                        "  -h,--help    Print this help message and exit\n"
                        "  --version    Print the program's version and build\n\n"
                        "Qt's own options (-platform, -style, ...) are taken as well. For the "
                        "command line, see vemmo-cli.\n");
            return 0;
        }
        if (argument == "--version") {
            std::printf("Vemmo %d.%d\nbuild %s (%s, %s)\n", vemmo::versionMajor,
                        vemmo::versionMinor, vemmo::versionText, vemmo::buildCommit,
                        vemmo::buildDate);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = answerWithoutWindow(argc, argv)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemmo"));

    // On the heap: the program's tables are too large for a stack.
    auto program = std::make_unique<vemmo::Program>();
    auto output = vemmo::chooseDefaultMidiDevice(vemmo::midiPortSetting());
    program->setMidiDevice(std::move(output.device));
    vemmo::QtHost host;
    program->host = &host;
    {
        vemmo::MainWindow window(*program, vemmo::commandHandlers(*program));
        host.attachWindow(&window);
        window.show();
        vemmo::startUp(*program, vemmo::pathBytes(QCoreApplication::applicationFilePath()));
        window.render();
        program->window.silenceNotice = output.silenceReason;
        if (vemmo::openRomArgument(*program, QCoreApplication::arguments())) {
            window.render();
        }
        QApplication::exec();
        host.attachWindow(nullptr);
    }
    program->host = nullptr;
    return 0;
}

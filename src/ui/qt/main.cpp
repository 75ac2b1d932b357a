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

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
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
        if (!output.silenceReason.empty()) {
            vemmo::MessageBox silence;
            silence.text = output.silenceReason;
            silence.icon = vemmo::MessageIcon::Warning;
            host.showMessage(silence);
        }
        if (vemmo::openRomArgument(*program, QCoreApplication::arguments())) {
            window.render();
        }
        QApplication::exec();
        host.attachWindow(nullptr);
    }
    program->host = nullptr;
    return 0;
}

// vemmo: the desktop window. main() owns the program's state, gives the window its handlers and
// runs Qt's event loop; a playback session runs inside the handler that started it.
#include "midi/midi_device.h"
#include "program.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"
#include "ui/qt/text_codec.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemmo"));

    vemmo::Program program;
    program.programFolder = vemmo::pathBytes(QCoreApplication::applicationDirPath()) + "/";
    program.setMidiDevice(vemmo::makeDefaultMidiDevice(vemmo::midiPortSetting()));

    vemmo::QtHost host;
    program.host = &host;
    vemmo::MainWindow window(program, vemmo::commandHandlers(program));
    host.attachWindow(&window);
    window.show();
    const int status = QApplication::exec();
    host.attachWindow(nullptr);
    program.host = nullptr;
    return status;
}

// The window tests need a QApplication; they run without a display unless one is asked for.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The window reads the user's own data folder at start-up; the tests never read the
    // developer's (a test that wants one sets its own).
    qputenv("XDG_DATA_HOME", VEMMO_BINARY_DIR "/test-user-data");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

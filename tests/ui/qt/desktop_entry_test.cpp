// The desktop entry: a file manager opens ROMs with the window, which takes the file as `vemmo
// ROM`.
#include <QMimeDatabase>
#include <QString>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace vemmo {
namespace {

std::map<std::string, std::string> desktopEntryKeys() {
    std::ifstream in(QT_TESTCASE_SOURCEDIR "/../packaging/vemmo.desktop");
    EXPECT_TRUE(in.good());
    std::map<std::string, std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

TEST(DesktopEntry, PassesTheOpenedFileToTheWindow) {
    auto keys = desktopEntryKeys();
    EXPECT_EQ(keys["Exec"], "vemmo %f");
    EXPECT_EQ(keys["Type"], "Application");
}

// The types the system's MIME database gives ROM files by their names, so that the entry is
// offered for each of them.
TEST(DesktopEntry, NamesTheMimeTypeOfEveryRomKind) {
    const std::string mimeTypes = ";" + desktopEntryKeys()["MimeType"];
    const QMimeDatabase database;
    for (const char* file : {"game.gba", "game.gb", "game.gbc"}) {
        const QString type =
            database.mimeTypeForFile(QLatin1String(file), QMimeDatabase::MatchExtension).name();
        EXPECT_NE(type, QStringLiteral("application/octet-stream")) << file;
        EXPECT_NE(mimeTypes.find(";" + type.toStdString() + ";"), std::string::npos)
            << file << " is " << type.toStdString();
    }
}

} // namespace
} // namespace vemmo

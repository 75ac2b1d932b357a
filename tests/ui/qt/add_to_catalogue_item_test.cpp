// Options -> "Add to Catalogue" in the window as a user meets it: offered only while the image on
// show is one whose song table was found automatically, never for no image or a catalogued one.
#include "fixtures/data_folder_builder.h"
#include "fixtures/rom_header_code.h"
#include "fixtures/temp_paths.h"
#include "make_demo/cartridge.h"
#include "ui/commands/window_events.h"
#include "ui/qt/command_wiring.h"
#include "ui/qt/main_window.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace vemmo {
namespace {

struct Demo {
    const char* name;
    const char* cartridge;
    const char* extension;
    // The code the shipped catalogue lists the demo under.
    const char* catalogued;
};

const Demo demos[] = {
    {"Gba", "/tools/demo/gba/cartridge.txt", "gba", "VMDA"},
    {"Gbc", "/tools/demo/gbc/cartridge.txt", "gbc", "VMDC"},
};

class AddToCatalogueItem : public ::testing::TestWithParam<Demo> {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        std::filesystem::copy(std::string(VEMMO_SOURCE_DIR) + "/data", folder / "data");
        // The user's own data folder is the test's, never the real one of whoever runs it.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            oldDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", (folder / "own").c_str(), 1);
        program = testing_support::makeProgram(host, folder);
        startUp(*program, (folder / "vemmo").string());
        ASSERT_EQ(program->userDataFolder, (folder / "own" / "vemmo").string() + "/");
        window = std::make_unique<MainWindow>(*program, commandHandlers(*program));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override {
        oldDataHome ? ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1)
                    : ::unsetenv("XDG_DATA_HOME");
    }

    // The demo cartridge under `code`, its header check mended, written beside the data folder.
    std::string demoWithCode(const std::string& code) const {
        auto bytes =
            demo::buildCartridge(std::string(VEMMO_SOURCE_DIR) + GetParam().cartridge).bytes;
        if (std::string(GetParam().extension) == "gba") {
            testing_support::setGbaHeaderCode(bytes, code);
        } else {
            testing_support::setGbHeaderCode(bytes, code);
        }
        const auto path = folder / (code + "." + GetParam().extension);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // File -> Load ROM by its shortcut, the dialog answered with `path`.
    void load(const std::string& path) {
        host.openFileAnswers.push_back(path);
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(host.messages.empty()) << host.messages[0].text;
        ASSERT_EQ(window->findChild<QLineEdit*>(QStringLiteral("tFile"))->text().toStdString(),
                  path);
    }

    QAction* item() const {
        auto* found = window->findChild<QAction*>(QStringLiteral("mAddToCatalogue"));
        EXPECT_NE(found, nullptr);
        return found;
    }

    std::filesystem::path folder;
    std::optional<std::string> oldDataHome;
    testing_support::FakeHost host;
    std::unique_ptr<Program> program;
    std::unique_ptr<MainWindow> window;
};

TEST_P(AddToCatalogueItem, IsOfferedOnlyForAnImageLoadedByDetection) {
    EXPECT_FALSE(item()->isEnabled()) << "no image";

    const std::string catalogued = demoWithCode(GetParam().catalogued);
    load(catalogued);
    EXPECT_FALSE(item()->isEnabled()) << "catalogued";

    load(demoWithCode("ZQXJ"));
    EXPECT_TRUE(item()->isEnabled()) << "found by detection";

    load(catalogued);
    EXPECT_FALSE(item()->isEnabled()) << "catalogued again";
}

TEST_P(AddToCatalogueItem, IsWithdrawnOnceTheImageIsAdded) {
    load(demoWithCode("ZQXJ"));
    ASSERT_TRUE(item()->isEnabled());
    item()->trigger();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Add to Catalogue");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information) << host.messages[0].text;
    // The image now loads through its own new entry in the user's folder: nothing is left to add.
    EXPECT_TRUE(std::filesystem::exists(folder / "own" / "vemmo" / "vemmo.lst"));
    EXPECT_FALSE(item()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Demos, AddToCatalogueItem, ::testing::ValuesIn(demos),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vemmo

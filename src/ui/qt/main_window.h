// The main window: the upper area with the ROM fields, selectors and buttons, the display panel,
// and the menu bar. It draws the window state of a Program and forwards every click, key, menu
// item, timer tick and close request to the handlers it was given.
#pragma once

#include "ui/model/window_state.h"
#include "ui/qt/window_handlers.h"

#include <QMainWindow>
#include <QTimer>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vemmo {

struct Program;
class DisplayPanel;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(Program& program, WindowHandlers handlers, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Brings every control in line with the window state; cheap when little has changed.
    void render();

    DisplayPanel& displayPanel() const { return *panel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUpperArea(QWidget* client);
    void buildMenus();
    void buildOutputMenu();
    void buildSoundMenu();
    void connectPanel();
    void forward(const std::function<void()>& handler);
    bool isMenuShortcut(const QKeyEvent& key) const;
    void previewKey(const QKeyEvent& key);

    Program& program_;
    WindowHandlers handlers_;

    QLineEdit* romTitle_ = nullptr;
    QLineEdit* romPath_ = nullptr;
    QComboBox* groups_ = nullptr;
    QComboBox* songs_ = nullptr;
    QPushButton* prevSong_ = nullptr;
    QPushButton* nextSong_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* songMinus_ = nullptr;
    QPushButton* songPlus_ = nullptr;
    QLineEdit* songNumber_ = nullptr;
    DisplayPanel* panel_ = nullptr;

    QAction* stopItem_ = nullptr;
    QAction* ignoreMapItem_ = nullptr;
    struct SoundItem {
        SoundChoice sound;
        QAction* action;
    };
    std::vector<SoundItem> soundItems_;
    QAction* stereoItem_ = nullptr;
    QAction* noteNumbersItem_ = nullptr;
    QAction* channelPositionsItem_ = nullptr;
    QAction* autoAdvanceItem_ = nullptr;
    QAction* songListAdvanceItem_ = nullptr;
    QAction* shuffleItem_ = nullptr;
    QAction* addToCatalogueItem_ = nullptr;
    std::vector<QAction*> shortcutItems_;

    QTimer restartTimer_;

    // What the upper area shows now.
    std::string shownRomTitle_;
    std::string shownRomPath_;
    std::string shownSongNumber_;
    std::vector<std::string> shownGroups_;
    std::vector<std::string> shownSongs_;
};

} // namespace vemmo

// The platform edge of a running program: the millisecond clock, the event queue, message boxes
// and the random generator. The Qt window, the command line and the tests each provide one.
#pragma once

#include "session/song_layout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemmo {

enum class MessageIcon { None, Information, Warning, Critical };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageBox {
    std::string text;
    std::string title = "Vemmo";
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // The button that Enter chooses; the first one when not given.
    std::optional<MessageAnswer> defaultAnswer;
    // Where a fault in a data file lies (file and line), shown below the fixed text; empty for
    // most boxes.
    std::string detail;
};

// An open or save file dialog. `filters` are pairs of a description and its patterns, such as
// {"GBA ROM (*.gba)", "*.gba"}.
struct FileDialog {
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;
    std::string initialFolder;
    std::string initialName;
};

// A modal input box with one line of text.
struct InputBox {
    std::string prompt;
    std::string title = "Vemmo";
    std::string initialText;
};

class Host {
public:
    virtual ~Host() = default;

    // Milliseconds since an arbitrary origin, wrapping at 2^32 like a system tick counter.
    virtual std::uint32_t clockMs() = 0;
    // Runs pending events of the window (every other command handler runs in here). With a
    // deadline, it may block until the clock reads `deadlineMs` or an event arrives, so that a
    // waiting tick does not spin; it returns early whenever an event was handled.
    virtual void yield(std::optional<std::uint32_t> deadlineMs) = 0;
    // A modal message box; returns the button the user chose.
    virtual MessageAnswer showMessage(const MessageBox& box) = 0;
    // The path the user chose, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> chooseOpenFile(const FileDialog& dialog) = 0;
    virtual std::optional<std::string> chooseSaveFile(const FileDialog& dialog) = 0;
    // The text entered, or nothing when the box was cancelled.
    virtual std::optional<std::string> askText(const InputBox& box) = 0;
    // Next value of the pseudo-random generator, in [0, 1).
    virtual double random() = 0;
    // Seeds the generator from the time of day.
    virtual void seedRandomFromTime() = 0;
    // Ends the program once the running command has returned; a session calls it after its
    // clean-up when the window was closed while the song played.
    virtual void quitProgram() {}
    // A song's layout, which its set-up shows when the request asks for it: by default one box
    // that lists it all. A front end may show it its own way (the command line writes its lines).
    virtual void showSongLayout(const SongLayout& layout) {
        MessageBox box;
        box.text = songLayoutText(layout);
        box.title = songLayoutTitle;
        showMessage(box);
    }
    static constexpr const char* songLayoutTitle = "Channel Positions";
};

} // namespace vemmo

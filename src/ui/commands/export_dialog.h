// The window's side of "Export Song to .MID": where the save dialog starts, the file name it
// proposes, the ".mid" added to a name without one, and the file named in the success message.
#pragma once

#include "session/host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vemmo {

struct Program;

// The text of the message box that reports a finished export.
inline constexpr const char* exportSuccessText = "MIDI File Successfully Written";

// Title "Export to MIDI File" and the MIDI filter, starting in the folder of the last export, or
// in the ROM's folder before the first, and proposing "<title>.mid" for `songNumber` (its number,
// "015E.mid", for a song the list does not name).
FileDialog exportDialog(const Program& program, std::int32_t songNumber);

// The name the export proposes for `songNumber`.
std::string proposedExportName(const Program& program, std::int32_t songNumber);

// The chosen path with ".mid" added when it ends in neither ".mid" nor ".midi" (in any case).
// When the name with ".mid" is an existing file, which the dialog did not ask about, the user is
// asked whether to replace it; nothing is returned when the answer is No. Remembers the folder
// for the next export.
std::optional<std::string> completeExportPath(Program& program, const std::string& chosen);

// While it lives, the program's host adds the exported file's path below the success message:
// the session that shows the message knows no file name. Everything else reaches the program's
// own host unchanged, which is put back when this ends.
class ExportReportHost final : public Host {
public:
    ExportReportHost(Program& program, std::string path);
    ~ExportReportHost() override;
    ExportReportHost(const ExportReportHost&) = delete;
    ExportReportHost& operator=(const ExportReportHost&) = delete;

    std::uint32_t clockMs() override { return host_.clockMs(); }
    void yield(std::optional<std::uint32_t> deadlineMs) override { host_.yield(deadlineMs); }
    MessageAnswer showMessage(const MessageBox& box) override;
    std::optional<std::string> chooseOpenFile(const FileDialog& dialog) override {
        return host_.chooseOpenFile(dialog);
    }
    std::optional<std::string> chooseSaveFile(const FileDialog& dialog) override {
        return host_.chooseSaveFile(dialog);
    }
    std::optional<std::string> askText(const InputBox& box) override { return host_.askText(box); }
    double random() override { return host_.random(); }
    void seedRandomFromTime() override { host_.seedRandomFromTime(); }
    void quitProgram() override { host_.quitProgram(); }
    void showSongLayout(const SongLayout& layout) override { host_.showSongLayout(layout); }

private:
    Program& program_;
    Host& host_;
    std::string path_;
};

} // namespace vemmo

/*
 * Prepares the save dialog for an exported song, completes the path the user chose and adds that
 * path to the message shown at the end. The window state carries the last export folder from
 * completeExportPath to the next exportDialog. ExportReportHost stands in for the program's host
 * while it lives and passes on what it does not change.
 */
#include "ui/commands/export_dialog.h"

#include "ui/commands/batch_export.h"
#include "ui/model/program.h"
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace vemmo {

namespace {

constexpr std::string_view midiExtension = ".mid";
constexpr std::size_t longestFileName = 255;

// Keeps a closing slash, so "/roms/a.gba" gives "/roms/"; a bare file name gives an empty string.
std::string folderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string() : folder.string() + "/";
}

bool endsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, which a plain char can
               // hold for bytes above 0x7F.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::string proposedExportName(const Program& program, std::int32_t songNumber) {
    const auto& titles = program.songList.songTitles;
    std::string title;
    if (songNumber >= 0 && songNumber < static_cast<std::int32_t>(titles.size())) {
        // The title may take 255 - 4 = 251 characters, which leaves room for the extension.
        title =
            fileNamePart(trimBlanks(titles[songNumber]), longestFileName - midiExtension.size());
    }
    if (title.empty()) {
        return batchFileName({songNumber, ""});
    }
    return title + std::string(midiExtension);
}

FileDialog exportDialog(const Program& program, std::int32_t songNumber) {
    const WindowState& window = program.window;
    FileDialog dialog;
    dialog.title = "Export to MIDI File";
    dialog.filters = {{"MIDI Files (*.mid)", "*.mid"}, {"All Files (*.*)", "*.*"}};
    dialog.initialFolder =
        window.lastExportFolder.empty() ? folderOf(window.tFile) : window.lastExportFolder;
    dialog.initialName = proposedExportName(program, songNumber);
    return dialog;
}

std::optional<std::string> completeExportPath(Program& program, const std::string& chosen) {
    // The folder is remembered before the question below, so it stays even when the user answers
    // No.
    program.window.lastExportFolder = folderOf(chosen);
    if (endsWithNoCase(chosen, midiExtension) || endsWithNoCase(chosen, ".midi")) {
        return chosen;
    }
    std::string path = chosen + std::string(midiExtension);
    std::error_code error;
    // With the error code the check does not throw; a path that cannot be examined counts as not
    // existing and no question is asked.
    if (std::filesystem::exists(path, error)) {
        MessageBox box;
        box.text = path + " already exists.\nDo you want to replace it?";
        box.title = "Export to MIDI File";
        box.icon = MessageIcon::Warning;
        box.buttons = MessageButtons::YesNo;
        box.defaultAnswer = MessageAnswer::No;
        if (program.host->showMessage(box) != MessageAnswer::Yes) {
            return std::nullopt;
        }
    }
    return path;
}

// host_ is bound to the current host before the body replaces the pointer, so program.host must
// not be null here. Nested objects of this class have to end in reverse order, or the wrong host
// is put back.
ExportReportHost::ExportReportHost(Program& program, std::string path)
    : program_(program), host_(*program.host), path_(std::move(path)) {
    program_.host = this;
}

ExportReportHost::~ExportReportHost() {
    program_.host = &host_;
}

MessageAnswer ExportReportHost::showMessage(const MessageBox& box) {
    // The box that ends an export comes after the session's clean-up: Stop has nothing left to
    // stop, and the window drawn behind the box must not offer it.
    if (!program_.session.playing) {
        program_.window.enabled.command3Stop = false;
        program_.window.enabled.mStop = false;
    }
    // The success message is recognised by its exact text; a box that already has a detail keeps
    // it.
    if (box.text != exportSuccessText || !box.detail.empty()) {
        return host_.showMessage(box);
    }
    MessageBox named = box;
    named.detail = path_;
    return host_.showMessage(named);
}

} // namespace vemmo

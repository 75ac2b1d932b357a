#include "ui/commands/rom_commands.h"

#include "ui/commands/playback_commands.h"
#include "ui/model/program.h"
#include "ui/model/rom_loading.h"

#include <filesystem>
#include <system_error>

namespace vemmo {

namespace {

std::string absolutePath(const std::string& path) {
    // With the error_code overload a failure does not throw; the path is then used as it was
    // given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string folderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // "/roms/a.gba" gives "/roms/"; a bare file name gives "" rather than "/", which would mean
    // the root.
    return folder.empty() ? std::string() : folder.string() + "/";
}

} // namespace

void loadRomFromDialog(Program& program) {
    const auto path = program.host->chooseOpenFile(loadRomDialog(program));
    if (!path || path->empty()) {
        return;
    }
    openRom(program, *path);
}

void openRom(Program& program, const std::string& path) {
    const std::string rom = absolutePath(path);
    // Remembered even for a ROM that is refused: the user went to that folder to find it.
    program.window.lastRomFolder = folderOf(rom);
    if (const auto refusal = loadRom(program, rom)) {
        program.host->showMessage(*refusal);
        return;
    }
    // Nothing of the last ROM's song stays on screen: its rows and fields belong to that game.
    clearSongDisplay(program.display);
    std::string title = std::move(program.display.song.title);
    program.display.song = {};
    program.display.song.title = std::move(title);
}

} // namespace vemmo

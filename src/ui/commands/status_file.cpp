// The status line is written whole through a temporary file, so a reader never sees half a line.
#include "ui/commands/status_file.h"

#include "ui/model/catalog_loading.h"
#include "util/number_text.h"
#include "util/text.h"
#include "util/text_file.h"
#include "util/version.h"

namespace vemmo {

std::string nowPlayingStatusLine(const Program& program, std::int32_t songNumber) {
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    // Minor and revision are joined without a dot: 1, 6 and 0 give "1.60".
    const std::string version = std::to_string(versionMajor) + "." + std::to_string(versionMinor) +
                                std::to_string(versionRevision);
    std::string title;
    // A number outside the song list leaves the title empty, but its separator is still written,
    // so the line keeps its six fields.
    if (songNumber >= 0 &&
        songNumber < static_cast<std::int32_t>(program.songList.songTitles.size())) {
        title = program.songList.songTitles[songNumber];
    }
    return version + "|" + program.window.tFile + "|" + entry.code + "|" + hexText(songNumber) +
           "|" + trimBlanks(program.window.gameName) + "|" + trimBlanks(title) + "\r\n";
}

bool writeNowPlayingStatus(Program& program, std::int32_t songNumber) {
    const std::string path = statusFolder(program) + "vemmo.stt";
    std::string error;
    // A reference into the window state, so the last reported problem is remembered from one song
    // start to the next.
    std::string& shown = program.window.shownNowPlayingProblem;
    if (writeWholeFile(path, nowPlayingStatusLine(program, songNumber), error)) {
        shown.clear();
        return true;
    }
    // The same reason twice in a row is shown once. Failures A, A, B give two boxes; A, a success,
    // then A also give two, since the success cleared the memory.
    if (error == shown) {
        return false;
    }
    shown = error;
    MessageBox box;
    box.text = "The status file could not be written.\n" + error;
    box.icon = MessageIcon::Warning;
    program.host->showMessage(box);
    return false;
}

} // namespace vemmo

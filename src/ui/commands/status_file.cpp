// The status line is written whole through a temporary file, so a reader never sees half a line.
#include "ui/commands/status_file.h"

#include "ui/model/catalog_loading.h"
#include "util/number_text.h"
#include "util/text.h"
#include "util/text_file.h"
#include "util/version.h"

namespace vemmo {

// Copies what the line needs out of the window, so the result stays as it is when another ROM or
// song list is loaded. With no current entry the code comes from the record in slot 0.
NowPlayingSong nowPlayingSong(const Program& program, std::int32_t songNumber) {
    NowPlayingSong song;
    song.romPath = program.window.tFile;
    song.code = currentCatalogEntry(program).code;
    song.gameName = program.window.gameName;
    // A number outside the list, such as -1, or 40 in a list of 40 titles, leaves the title empty
    // instead of indexing outside the vector; the line then ends in a bare "|" before its CR LF.
    if (songNumber >= 0 &&
        songNumber < static_cast<std::int32_t>(program.songList.songTitles.size())) {
        song.title = program.songList.songTitles[songNumber];
    }
    return song;
}

std::string nowPlayingStatusLine(const NowPlayingSong& song, std::int32_t songNumber) {
    // Minor and revision are joined without a dot: 1, 6 and 0 give "1.60".
    const std::string version = std::to_string(versionMajor) + "." + std::to_string(versionMinor) +
                                std::to_string(versionRevision);
    return version + "|" + song.romPath + "|" + song.code + "|" + hexText(songNumber) + "|" +
           trimBlanks(song.gameName) + "|" + trimBlanks(song.title) + "\r\n";
}

std::string nowPlayingStatusLine(const Program& program, std::int32_t songNumber) {
    return nowPlayingStatusLine(nowPlayingSong(program, songNumber), songNumber);
}

bool writeNowPlayingStatus(Program& program, std::int32_t songNumber) {
    return writeNowPlayingStatus(program, nowPlayingSong(program, songNumber), songNumber);
}

bool writeNowPlayingStatus(Program& program, const NowPlayingSong& song, std::int32_t songNumber) {
    const std::string path = statusFolder(program) + "vemmo.stt";
    std::string error;
    std::string& shown = program.window.shownNowPlayingProblem;
    if (writeStatusFile(path, nowPlayingStatusLine(song, songNumber), error)) {
        // Forgetting the last problem on success lets the same one be reported again: failing,
        // failing, written, failing shows a box for the first and the last failure.
        shown.clear();
        return true;
    }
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

// Exporting every song of a game at once, one MIDI file each, on several workers: each worker is
// a program of its own that exports its share of the songs with exportSongFile.
#pragma once

#include "ui/commands/song_export.h"
#include "ui/commands/status_file.h"
#include "ui/model/program.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

struct BatchSong {
    std::int32_t number = 0;
    // As the song list names it; empty for a song of the catalogue entry's range.
    std::string title;
    // The SoundFont bank of the song's voice table, for an export with the game's instruments.
    int instrumentBank = 0;
    // A placeholder of the song table: skipped, no file, neither written nor failed.
    bool empty = false;
};

// The songs a whole-game export writes: each song of the loaded game's song list once, group by
// group in file order, titled as its group names it where it first appears; when the list
// names no song, every number of the catalogue entry's song range, untitled. The current table's
// placeholders are marked `empty`. Every group is selected in turn, so the group selector is left
// on the last one.
std::vector<BatchSong> batchSongs(Program& program);

// A title (single-byte Windows-1252 text) as part of a file name: in UTF-8, with every character
// that a file system refuses (controls and < > : " / \ | ? *) replaced by "_", and cut at
// `maxBytes` bytes without splitting a character.
std::string fileNamePart(std::string_view title, std::size_t maxBytes);

// "015E - Title.mid", or "015E.mid" for an untitled song. The name fits the 255 bytes that
// file systems allow.
std::string batchFileName(const BatchSong& song);

// The file path of `song` in `folder`; the name is UTF-8 on every system.
std::filesystem::path batchFilePath(const std::filesystem::path& folder, const BatchSong& song);

// Gives every song of a batch the state of a program that has just started, so that a file does
// not depend on which songs its worker exported before it: each file is the one a single
// export of the song writes.
void startBatchSong(Program& program);

struct BatchExportRequest {
    // Everything but the song: the ROM, the song table, the loop limit and the engine.
    ExportRequest song;
    // The game's name; a song's track name is the name, " - " and its title.
    std::string gameName;
    std::vector<BatchSong> songs;
    std::filesystem::path outputFolder;
    // Workers that export at once; 1 exports on the calling thread.
    int jobs = 1;
    // The ROM's pages mapped into memory instead of the file read whole (rom/rom_mapping.h),
    // as a short process wants it. The window reads its ROM whole, so that a ROM rebuilt while
    // the window exports from it does not change under the songs.
    bool mapRom = false;
    // When set, the songs' starts write the now-playing status file vemmo.stt with these fields
    // and the song's title, as the start of a single export does: the first and the last song's
    // start and, in between, a start whenever a tenth of a second has passed since the last
    // write (a game's songs start hundreds a second). None: no status file is written.
    std::optional<NowPlayingSong> nowPlaying;
    // Asked at every tick of every song and before each song (from the workers' threads): once
    // it answers true, the songs being written stop and their files are removed, and no further
    // song starts. None: the batch runs to its end.
    std::function<bool()> cancelled;
};

struct BatchSongResult {
    BatchSong song;
    std::filesystem::path path;
    bool written = false;
    // The song is a placeholder, so no file was written and none was due.
    bool skipped = false;
    // Why the file was not written.
    std::string failure;
    // The problems shown while the song was exported, such as a map file that could not be
    // read; boxes that only inform (the success, for one) are not among them.
    std::vector<std::string> notes;
};

struct BatchExportResult {
    // What kept the whole batch from starting (an unreadable ROM, an output folder that cannot
    // be made); then no song was attempted.
    std::string failure;
    // In the order of the request's songs.
    std::vector<BatchSongResult> songs;
    int written = 0;
    int failed = 0;
    int skipped = 0;
};

// Called after each song, in the order the songs finish, one call at a time; `finished` counts
// the songs done so far.
using BatchProgress = std::function<void(const BatchSongResult& result, int finished, int total)>;

// Exports the songs on `request.jobs` workers. Each worker is a program set up like `model`
// (its folders, instrument map file and the options that shape the MIDI); the ROM is read once
// and shared. Nothing is shown through the model's host: every message goes into the result.
BatchExportResult runBatchExport(const Program& model, const BatchExportRequest& request,
                                 const BatchProgress& progress = {});

} // namespace vemmo

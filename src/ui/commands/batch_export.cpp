// The batch takes its songs from the selectors as the window shows them, and hands them to
// workers one at a time, so that long and short songs spread evenly over the workers. A worker
// owns its whole program; the workers share only the ROM's bytes, which nobody writes.
#include "ui/commands/batch_export.h"

#include "catalog/song_list.h"
#include "rom/rom_mapping.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/selectors.h"
#include "ui/model/song_lists.h"
#include "util/text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace vemmo {

namespace {

constexpr std::size_t longestFileName = 255;
constexpr std::string_view fileExtension = ".mid";

bool isRefusedInFileName(unsigned char c) {
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

struct ShownMessage {
    std::string text;
    MessageIcon icon = MessageIcon::None;
};

// The platform edge of a worker: nobody watches, so every message is kept for the summary.
class BatchHost : public Host {
public:
    std::vector<ShownMessage> messages;

    std::uint32_t clockMs() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    // An export paces nothing, and a worker has no events to run; a cancelled batch stops the
    // song, which then counts as failed and leaves no file.
    void yield(std::optional<std::uint32_t>) override {
        if (cancelled != nullptr && *cancelled && (*cancelled)() && player != nullptr &&
            player->session.failure.empty()) {
            player->session.failure = interruptedText;
            player->session.stopRequested = true;
        }
    }
    MessageAnswer showMessage(const MessageBox& box) override {
        // Boxes without an icon only inform (the success, the Game Boy channel starts): the
        // summary leaves them out, so they are not kept.
        if (box.icon != MessageIcon::None) {
            messages.push_back(
                {box.detail.empty() ? box.text : box.text + "\n" + box.detail, box.icon});
        }
        return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    std::optional<std::string> chooseOpenFile(const FileDialog&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const FileDialog&) override { return std::nullopt; }
    std::optional<std::string> askText(const InputBox&) override { return std::nullopt; }
    double random() override { return static_cast<double>(generator()) / 4294967296.0; }
    void seedRandomFromTime() override {}

    const std::function<bool()>* cancelled = nullptr;
    Player* player = nullptr;
    static constexpr const char* interruptedText = "The export was interrupted.";

private:
    std::mt19937 generator;
};

// The songs of a whole game start hundreds a second, and each write of the status file creates and
// renames a file (0.1 ms, as long as a short song's whole export): a song's start rewrites it only
// when this long has passed since the last write, and the last song's start always does. A reader
// that polls the file sees no difference.
constexpr std::int64_t nowPlayingIntervalMs = 100;

class NowPlayingPace {
public:
    // Whether this song's start writes the file; a start that writes claims the interval.
    bool claim(bool lastSong) {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        std::int64_t last = last_.load();
        if (lastSong) {
            last_.store(now);
            return true;
        }
        while (now - last >= nowPlayingIntervalMs) {
            if (last_.compare_exchange_weak(last, now)) {
                return true;
            }
        }
        return false;
    }

private:
    // Long enough ago that the first song writes.
    std::atomic<std::int64_t> last_{std::numeric_limits<std::int64_t>::min() / 2};
};

struct Worker {
    BatchHost host;
    std::unique_ptr<Program> program = std::make_unique<Program>();
};

// A worker's program, set up like the model wherever the MIDI of an export depends on it.
// The lines of the model's instrument map, read once for every song's set-up; none when the
// set-ups read no map.
std::shared_ptr<const InstrumentMapText> readBatchInstrumentMap(const Program& model) {
    if (model.window.cIMAP || model.instrumentMap.instrumentMapPath.empty()) {
        return nullptr;
    }
    return std::make_shared<const InstrumentMapText>(
        readInstrumentMapText(model.instrumentMap.instrumentMapPath));
}

std::unique_ptr<Worker> makeWorker(const Program& model, std::shared_ptr<const RomFile> rom,
                                   std::shared_ptr<const InstrumentMapText> map) {
    auto worker = std::make_unique<Worker>();
    Program& program = *worker->program;
    program.host = &worker->host;
    program.programFolder = model.programFolder;
    program.dataFolderOverride = model.dataFolderOverride;
    program.instrumentMap.instrumentMapPath = model.instrumentMap.instrumentMapPath;
    program.window.cIMAP = model.window.cIMAP;
    program.window.cGBMode = model.window.cGBMode;
    program.display.cM = model.display.cM;
    for (std::size_t r = 0; r < program.display.rows.size(); ++r) {
        program.display.rows[r].enabled = model.display.rows[r].enabled;
    }
    program.rom.sharedFile = std::move(rom);
    program.instrumentMapText = std::move(map);
    // Nobody looks at a worker's display.
    program.displayShown = false;
    program.songStatusFileWritten = false;
    return worker;
}

BatchSongResult exportBatchSong(Worker& worker, const BatchExportRequest& request,
                                const BatchSong& song, bool announce) {
    BatchSongResult result;
    result.song = song;
    result.path = batchFilePath(request.outputFolder, song);
    Program& program = *worker.program;
    worker.host.messages.clear();
    try {
        startBatchSong(program);
        ExportRequest export_ = request.song;
        export_.songNumber = song.number;
        export_.instrumentBank = song.instrumentBank;
        export_.outputPath = result.path.string();
        export_.trackName = songTrackName(request.gameName, song.title);
        if (request.nowPlaying && announce) {
            NowPlayingSong playing = *request.nowPlaying;
            playing.title = song.title;
            writeNowPlayingStatus(program, playing, song.number);
        }
        const ExportResult exported = exportSongFile(program, export_);
        result.written = exported.ok;
        result.failure = exported.message;
    } catch (const std::exception& error) {
        // Out of memory and the like: this song fails, the batch goes on.
        result.written = false;
        result.failure = std::string("The song could not be exported: ") + error.what();
    }
    // The boxes kept tell of a problem.
    for (ShownMessage& message : worker.host.messages) {
        if (message.text != result.failure) {
            result.notes.push_back(std::move(message.text));
        }
    }
    return result;
}

} // namespace

std::vector<BatchSong> batchSongs(Program& program) {
    std::vector<BatchSong> songs;
    std::vector<bool> listed(songNumbers, false);
    for (const ListedSong& song : listedSongs(program)) {
        if (song.number < 0 || song.number >= songNumbers ||
            listed[static_cast<std::size_t>(song.number)]) {
            continue;
        }
        listed[static_cast<std::size_t>(song.number)] = true;
        songs.push_back({song.number, song.title, 0, song.empty});
    }
    if (songs.empty()) {
        const RomCatalogEntry& entry = currentCatalogEntry(program);
        const std::int32_t first = std::max(entry.firstSong, 0);
        const std::int32_t last = std::min(entry.lastSong, songNumbers - 1);
        for (std::int32_t number = first; number <= last; ++number) {
            songs.push_back({number, "", 0, isEmptySong(program, number)});
        }
    }
    return songs;
}

std::string fileNamePart(std::string_view title, std::size_t maxBytes) {
    // A title already in UTF-8 stays as it is (read as single-byte text, each of its characters
    // would become two or three); any other is Windows-1252, its unassigned bytes as "?".
    const std::string text = terminalText(title);
    const std::string_view characters = text;
    std::string part;
    part.reserve(std::min(text.size(), maxBytes));
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view character =
            length == 1 && isRefusedInFileName(lead) ? "_" : characters.substr(at, length);
        if (part.size() + character.size() > maxBytes) {
            break;
        }
        part += character;
        at += length;
    }
    return part;
}

std::string batchFileName(const BatchSong& song) {
    const std::string number = padHex(song.number, 4);
    const std::size_t room = longestFileName - number.size() - 3 - fileExtension.size();
    const std::string title = fileNamePart(song.title, room);
    return number + (title.empty() ? "" : " - " + title) + std::string(fileExtension);
}

std::filesystem::path batchFilePath(const std::filesystem::path& folder, const BatchSong& song) {
    const std::string name = batchFileName(song);
    return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

void startBatchSong(Program& program) {
    // Copied from one fresh record rather than from a fresh array, which is built and zeroed
    // first, and only into the slots the songs before have set up: no other has changed.
    static const TrackState freshTrack{};
    for (std::size_t slot = 0; slot < program.tracks.size(); ++slot) {
        if ((program.slotsSetUp >> slot) & 1) {
            program.tracks[slot] = freshTrack;
        }
    }
    program.slotsSetUp = 0;
    program.drumChannelProgram = 0;
    program.engines.forgetCarriedState(program);
    program.session = PlaybackSession{};
}

BatchExportResult runBatchExport(const Program& model, const BatchExportRequest& request,
                                 const BatchProgress& progress) {
    BatchExportResult batch;
    std::error_code folderError;
    std::filesystem::create_directories(request.outputFolder, folderError);
    if (folderError) {
        batch.failure = "The folder " + request.outputFolder.string() +
                        " could not be made: " + folderError.message();
        return batch;
    }
    std::string romError;
    const int jobs = std::max(1, std::min(request.jobs, static_cast<int>(request.songs.size())));
    // The workers' threads read the ROM's parts side by side before they start, unless it is
    // mapped.
    const std::shared_ptr<const RomFile> rom =
        request.mapRom ? mapRomFile(request.song.romPath, romError)
                       : readRomFile(request.song.romPath, romError, jobs);
    if (rom == nullptr) {
        batch.failure = "The ROM could not be read: " + romError;
        return batch;
    }

    // Read once for every song: the file is the same for all of them, as the ROM is.
    const std::shared_ptr<const InstrumentMapText> mapReading = readBatchInstrumentMap(model);

    const int total = static_cast<int>(request.songs.size());
    batch.songs.resize(request.songs.size());
    std::atomic<std::size_t> next{0};
    NowPlayingPace nowPlaying;
    std::mutex reporting;
    int finished = 0;
    auto work = [&](Worker& worker) {
        worker.host.cancelled = &request.cancelled;
        worker.host.player = worker.program.get();
        for (std::size_t i = next++; i < request.songs.size(); i = next++) {
            if (request.cancelled && request.cancelled()) {
                batch.songs[i].song = request.songs[i];
                batch.songs[i].path = batchFilePath(request.outputFolder, request.songs[i]);
                batch.songs[i].failure = BatchHost::interruptedText;
                continue;
            }
            if (request.songs[i].empty) {
                batch.songs[i].song = request.songs[i];
                batch.songs[i].path = batchFilePath(request.outputFolder, request.songs[i]);
                batch.songs[i].skipped = true;
            } else {
                const bool announce =
                    request.nowPlaying && nowPlaying.claim(i + 1 == request.songs.size());
                batch.songs[i] = exportBatchSong(worker, request, request.songs[i], announce);
            }
            const std::lock_guard<std::mutex> lock(reporting);
            ++finished;
            if (progress) {
                progress(batch.songs[i], finished, total);
            }
        }
    };

    // Each thread builds its own worker, so that the building is not a serial part of the batch;
    // the model is only read meanwhile.
    std::string workerFailure;
    auto runWorker = [&] {
        try {
            const std::unique_ptr<Worker> worker = makeWorker(model, rom, mapReading);
            work(*worker);
        } catch (const std::exception& error) {
            // A worker that cannot be built leaves its songs to the others.
            const std::lock_guard<std::mutex> lock(reporting);
            workerFailure = error.what();
        }
    };
    if (jobs == 1) {
        runWorker();
    } else {
        std::vector<std::jthread> threads;
        for (int w = 0; w < jobs; ++w) {
            threads.emplace_back(runWorker);
        }
    }

    for (std::size_t i = 0; i < batch.songs.size(); ++i) {
        BatchSongResult& song = batch.songs[i];
        if (song.path.empty()) {
            // No worker came to it: every worker failed to be built.
            song.song = request.songs[i];
            song.path = batchFilePath(request.outputFolder, song.song);
            song.failure = "The song could not be exported: " + workerFailure;
        }
        ++(song.written ? batch.written : song.skipped ? batch.skipped : batch.failed);
    }
    return batch;
}

} // namespace vemmo

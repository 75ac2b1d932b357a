// A song ends after the tick in which a stop request or the loop limit was met, or without any
// tick when it cannot be played; every way out of a session runs through here.
#include "session/song_end.h"

#include "session/player.h"

#include <utility>

namespace vemmo {

namespace {

void showMessage(Player& player, std::string text, MessageIcon icon) {
    MessageBox box;
    box.text = std::move(text);
    box.icon = icon;
    player.host->showMessage(box);
}

} // namespace

void cleanUpSession(Player& player) {
    closeRom(player.rom);
    player.midiOut.sendStop();
    player.midiOut.close();
    player.session.playing = false;
    player.display.song.title = "Stopped";
}

std::optional<std::string> finishExportFile(Player& player) {
    SmfWriter& writer = player.smfWriter;
    const std::string& failure = player.session.failure;
    if (!failure.empty()) {
        // The reason has been shown already; a file cut short is not kept.
        writer.discardFile();
        return failure;
    }
    // Nothing sounds on past the end of the file.
    player.midiOut.releaseSoundingNotes();
    writer.endTrack();
    SmfLayout layout;
    const LoopMark& loop = player.session.loopMark;
    if (loop.found) {
        layout.loop = SmfLoop{loop.startTick, loop.endTick};
    }
    layout.markers = player.request.loopMarkers;
    layout.format = player.request.fileFormat;
    const bool laidOut = needsLayout(layout);
    if (laidOut && layout.format == 1) {
        // Only the tracks of a format-1 file carry the channels' names.
        layout.channelNames = player.session.channelNames;
    }
    std::optional<std::string> problem;
    const auto held = laidOut ? writer.heldFile() : std::nullopt;
    if (held) {
        // A file still held whole is laid out before its one write.
        problem = layOutHeldSmfFile(*held, writer.path(), layout, player.laidOutFile);
        if (!problem && !writer.closeFileWith(player.laidOutFile)) {
            problem = "The MIDI file could not be written: " + writer.error();
        }
    } else if (!writer.closeFile()) {
        problem = "The MIDI file could not be written: " + writer.error();
    } else if (laidOut) {
        // A longer file is read back.
        problem = layOutSmfFile(writer.path(), layout);
    }
    if (problem) {
        writer.discardFile();
        showMessage(player, *problem, MessageIcon::Critical);
        return problem;
    }
    showMessage(player, "MIDI File Successfully Written", MessageIcon::None);
    return std::nullopt;
}

SessionEnd endSession(Player& player) {
    PlaybackSession& session = player.session;
    SessionEnd end;
    if (!session.failure.empty()) {
        end.problem = session.failure;
    }
    // A failed song ends like a stopped one: advancing from it would only fail again.
    if (session.manualStop || player.midiOut.exporting || end.problem) {
        session.manualStop = false;
        if (player.midiOut.exporting) {
            end.problem = finishExportFile(player);
            player.midiOut.exporting = false;
        }
    } else {
        end.endedByItself = true;
    }
    return end;
}

} // namespace vemmo

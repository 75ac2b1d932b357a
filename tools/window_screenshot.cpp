// vemmo-window-screenshot FILE.png: draws the main window with the display of a song in full
// swing and saves it, for the documentation. Run it under Xvfb: xvfb-run -a.
#include "program.h"
#include "ui/model/selectors.h"
#include "ui/qt/main_window.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

namespace {

struct DemoTrack {
    int slot;
    const char* loc;
    const char* rel;
    const char* len;
    const char* voice;
    const char* volume;
    const char* note;
    const char* velocity;
    const char* extra;
    const char* mod;
    const char* pitch;
    const char* pan;
    const char* chan;
    bool sounding;
};

// A song of eleven tracks in mid-play: some notes sounding, a bend, a vibrato, panned voices.
const DemoTrack demoTracks[] = {
    {0, "1F2A4C", "24", "24", "48", "100", "C5/E5/G5", "100/96/96", "0/0/0", "0", "0", "C", "DIR",
     true},
    {1, "1F2B10", "12", "12", "33", "112", "C3", "120", "0", "0", "0", "L16", "DIR", true},
    {2, "1F2C71", "6", "6", "0", "90", "A#5", "88", "3", "12", "5", "R20", "DIR", true},
    {3, "1F2D02", "48", "24", "72", "80", "", "", "", "0", "0", "R8", "SQ1", false},
    {4, "1F2E3A", "3", "3", "127", "127", "F#3", "127", "0", "0", "0", "C", "DIR", true},
    {5, "1F2F55", "2", "3", "126", "110", "D2", "100", "0", "0", "0", "C", "NOI", false},
    {6, "1F3004", "96", "48", "81", "64", "G4/B4", "70/70", "0/0", "0", "-8", "L30", "TRI", true},
    {7, "1F30C8", "24", "12", "52", "96", "", "", "", "0", "0", "C", "SQ2", false},
    {8, "1F3190", "12", "12", "24", "100", "E6", "64", "1", "0", "0", "R40", "DIR", true},
    {10, "1F3250", "8", "8", "128", "120", "C3", "127", "0", "0", "0", "C", "DIR", true},
    {11, "1F32E6", "72", "24", "41", "70", "D4", "80", "0", "0", "0", "L8", "DIR", false},
};

void fillDemoState(vemmo::WindowState& window) {
    using vemmo::TrackCell;
    window.Label23 = "Vemmo Demo Adventure (VMDE)";
    window.tFile = "/home/user/roms/vemmo-demo.gba";
    window.gameName = "Vemmo Demo Adventure";
    window.listGroups.entries = {"1: Field", "2: Towns & Villages", "3: Battle"};
    window.listGroups.index = 1;
    window.listSongs.entries = {"0019: Harbour at Dawn", "001A: Night Market & Lanterns",
                                "001B: Clock Tower"};
    vemmo::selectListSong(window, 1);
    window.song.title = "Playing Song 1A\r\nVemmo Demo Adventure - Night Market & Lanterns";
    window.song.def = "1F00D0";
    window.song.loc = "1F2A00";
    window.song.beat = "37";
    window.song.time = "0:25";
    window.song.priority = "0";
    window.song.spd = "75";
    window.song.loop = "1";
    window.song.frame = "1728";
    window.song.inst = "1F1000";
    window.song.specialEvent = "A.12.FF";
    for (const DemoTrack& t : demoTracks) {
        vemmo::TrackDisplayRow& row = window.rows[t.slot];
        row.setText(TrackCell::Loc, t.loc);
        row.setText(TrackCell::Rel, t.rel);
        row.setText(TrackCell::Len, t.len);
        row.setText(TrackCell::Voic, t.voice);
        row.setText(TrackCell::Vol, t.volume);
        row.setText(TrackCell::Note, t.note);
        row.setText(TrackCell::Velocity, t.velocity);
        row.setText(TrackCell::Extra, t.extra);
        row.setText(TrackCell::Mod, t.mod);
        row.setText(TrackCell::Pitc, t.pitch);
        row.setText(TrackCell::Pan, t.pan);
        row.setText(TrackCell::Chan, t.chan);
        for (TrackCell cell : {TrackCell::Note, TrackCell::Velocity, TrackCell::Extra}) {
            row.setLit(cell, t.sounding);
        }
        row.setLit(TrackCell::Mod, std::string(t.mod) != "0");
        row.setLit(TrackCell::Pitc, std::string(t.pitch) != "0");
        row.setLit(TrackCell::Pan, std::string(t.pan) != "C");
    }
    // The sixth track is silenced: its box is cleared.
    window.rows[5].enabled = false;
    window.enabled.command3Stop = true;
    window.enabled.mStop = true;
    window.enabled.command5Load = false;
    window.enabled.command10 = false;
    window.enabled.tLoops = false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemmo-window-screenshot FILE.png\n");
        return 2;
    }
    vemmo::Program program;
    fillDemoState(program.window);
    vemmo::MainWindow window(program, vemmo::WindowHandlers{});
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "vemmo-window-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

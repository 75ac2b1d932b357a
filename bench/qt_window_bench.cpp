// What the window costs a session: ticks that write the display as the track interpreters do,
// each followed by a yield, with the window attached (redrawn at its normal rate, and at every
// yield) against a headless host. Compare the time per tick of the three.
#include "fixtures/fake_host.h"
#include "program.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"
#include "util/number_text.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using vemmo::TrackCell;

QApplication& application() {
    static int argc = 1;
    static char name[] = "qt_window_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Lives until the process ends.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// One tick of a ten-track song: every track moves its location, and each starts a note every
// sixth tick (lighting it) and releases it three ticks later.
void writeTick(vemmo::WindowState& window, int tick) {
    for (int track = 0; track < 10; ++track) {
        const int slot = track <= 8 ? track : track + 1;
        vemmo::TrackDisplayRow& row = window.rows[slot];
        row.setText(TrackCell::Loc, vemmo::hexText(0x1F2A00 + tick * 3 + track));
        const int phase = (tick + track) % 6;
        if (phase == 0) {
            row.setText(TrackCell::Note, tick % 12 < 6 ? "C5/E5" : "G4");
            row.setText(TrackCell::Velocity, vemmo::hexText(100 + track));
            row.setText(TrackCell::Extra, "0");
            row.setText(TrackCell::Rel, "12");
            row.setText(TrackCell::Len, "6");
        }
        const bool sounding = phase < 3;
        for (TrackCell cell : {TrackCell::Note, TrackCell::Velocity, TrackCell::Extra}) {
            row.setLit(cell, sounding);
        }
    }
    if (tick % 48 == 0) {
        window.song.frame = std::to_string(tick);
        window.song.beat = std::to_string(tick / 48 + 1);
    }
    window.song.loop = "0";
    window.song.spd = "150";
}

void runTicks(benchmark::State& state, vemmo::Program& program, vemmo::Host& host) {
    int tick = 0;
    for (auto _ : state) {
        writeTick(program.window, tick++);
        host.yield(std::nullopt);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ExportTicksHeadless(benchmark::State& state) {
    vemmo::Program program;
    vemmo::testing_support::FakeHost host;
    runTicks(state, program, host);
}
BENCHMARK(BM_ExportTicksHeadless);

struct AttachedWindow {
    AttachedWindow() : window(program, vemmo::WindowHandlers{}) {
        window.show();
        host.attachWindow(&window);
    }
    vemmo::Program program;
    vemmo::MainWindow window;
    vemmo::QtHost host;
};

void BM_ExportTicksWithWindow(benchmark::State& state) {
    application();
    AttachedWindow attached;
    runTicks(state, attached.program, attached.host);
}
BENCHMARK(BM_ExportTicksWithWindow);

// Without the redraw limits: every yield brings the widgets up to date.
void BM_ExportTicksWithWindowUnlimited(benchmark::State& state) {
    application();
    AttachedWindow attached;
    attached.host.setRedrawIntervals(0, 0);
    runTicks(state, attached.program, attached.host);
}
BENCHMARK(BM_ExportTicksWithWindowUnlimited);

// One redraw of a tick's changes: bringing the widgets up to date, then Qt's painting.
void BM_WindowRedraw(benchmark::State& state) {
    application();
    AttachedWindow attached;
    int tick = 0;
    for (auto _ : state) {
        writeTick(attached.program.window, tick++);
        attached.window.render();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowRedraw);

} // namespace

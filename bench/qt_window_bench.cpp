// What the window costs a session: the same export, headless and with the window attached
// (redrawn at its normal rate, and at every yield), side by side. Compare their ticks/s.
#include "fixtures/fake_host.h"
#include "fixtures/window_demo_song.h"
#include "ui/commands/song_export.h"
#include "ui/model/program.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace {

using namespace vemmo;

void startApplication() {
    static int argc = 1;
    static char name[] = "qt_window_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Lives until the process ends.
    static auto* app = new QApplication(argc, argv);
    (void)app;
}

// The desktop host, with nobody there to answer the success box at the end of each export.
class UnattendedQtHost : public QtHost {
public:
    MessageAnswer showMessage(const MessageBox&) override { return MessageAnswer::Ok; }
};

struct DemoExport {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vemmo_qt_bench";
    ExportRequest request;

    DemoExport() {
        std::filesystem::create_directories(folder);
        request.romPath = testing_support::writeWindowDemoRom(folder / "demo.gba").string();
        request.songTableOffset = testing_support::windowDemoSongTable;
        request.loopLimit = 8;
        request.outputPath = (folder / "demo.mid").string();
    }
};

void runExports(benchmark::State& state, Program& program) {
    DemoExport song;
    // The status files go beside the song, not into the working folder.
    program.programFolder = song.folder.string() + "/";
    std::int64_t ticks = 0;
    for (auto _ : state) {
        if (!exportSongFile(program, song.request).ok) {
            state.SkipWithError("the export failed");
            return;
        }
        ticks += program.session.tick;
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

void BM_ExportHeadless(benchmark::State& state) {
    testing_support::FakeHost host;
    auto program = std::make_unique<Program>();
    program->host = &host;
    runExports(state, *program);
}
BENCHMARK(BM_ExportHeadless)->Unit(benchmark::kMillisecond);

void exportWithWindow(benchmark::State& state, bool unlimitedRedraws) {
    startApplication();
    auto program = std::make_unique<Program>();
    MainWindow window(*program, WindowHandlers{});
    window.show();
    UnattendedQtHost host;
    host.attachWindow(&window);
    if (unlimitedRedraws) {
        host.setRedrawIntervals(0, 0);
    }
    program->host = &host;
    runExports(state, *program);
}

void BM_ExportWithWindow(benchmark::State& state) {
    exportWithWindow(state, false);
}
BENCHMARK(BM_ExportWithWindow)->Unit(benchmark::kMillisecond);

void BM_ExportWithWindowRedrawnEveryYield(benchmark::State& state) {
    exportWithWindow(state, true);
}
BENCHMARK(BM_ExportWithWindowRedrawnEveryYield)->Unit(benchmark::kMillisecond);

} // namespace

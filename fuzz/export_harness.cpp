#include "export_harness.h"

#include "fixtures/fake_host.h"
#include "fuzz_support.h"
#include "midi_file_check.h"
#include "ui/commands/song_export.h"
#include "ui/model/program.h"
#include "util/text_file.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace vemmo::fuzzing {

namespace {

// A Program made afresh at each input in the same memory. Under AddressSanitizer a new object of
// its size (170 KB) is a mapping of its own, mapped, faulted in page by page and unmapped again
// at every input; made in place it is just as fresh.
struct ProgramInPlace {
    Program* program;

    ProgramInPlace() : program(std::construct_at(reinterpret_cast<Program*>(storage))) {}
    ProgramInPlace(const ProgramInPlace&) = delete;
    ProgramInPlace& operator=(const ProgramInPlace&) = delete;
    ~ProgramInPlace() { std::destroy_at(program); }

private:
    alignas(Program) static inline std::byte storage[sizeof(Program)];
};

} // namespace

void runExportInput(const std::uint8_t* data, std::size_t size, const std::string& engine) {
    InputReader input{data, size};
    ExportRequest request;
    request.songTableOffset = static_cast<std::int32_t>(input.takeUint32());
    request.songNumber = input.takeUint16();
    const std::uint8_t loopChoice = input.takeByte();
    request.loopLimit = 1 + (loopChoice & 0x7F) % 3;
    const std::uint16_t mapLength = input.takeUint16();
    const std::string_view map = input.takeBytes(mapLength);
    request.engine = engine;
    request.trackName = "Fuzz - Song";
    request.romPath = writeScratchFile(engine == "pkmngbc" ? "song.gbc" : "song.gba", input.rest());
    request.outputPath = (scratchFolder() / "song.mid").string();
    std::filesystem::remove(request.outputPath);

    // A fresh program for every input: some state (the drum channel's program, the GB
    // channels' speed and octave, the last bank) rightly carries over from song to song, and an
    // input must not depend on the one before it.
    testing_support::FakeHost host;
    const ProgramInPlace made;
    Program* const program = made.program;
    program->host = &host;
    // The window's export fills the track display as it goes; the command line's does not.
    program->displayShown = (loopChoice & 0x80) != 0;
    program->programFolder = scratchFolder().string() + "/";
    if (mapLength != 0) {
        program->instrumentMap.instrumentMapPath = writeScratchFile("game.map", map);
    }
    program->commandsPerTickLimit = harnessCommandsPerTickLimit;
    program->exportTickLimit = harnessTickLimit;
    program->exportByteLimit = harnessTrackByteLimit;

    const ExportResult result = exportSongFile(*program, request);

    require(!program->midiOut.exporting && !program->session.playing, "the session was left on");
    require(!program->rom.isOpen, "the ROM was left open");
    require(program->session.tick <= harnessTickLimit, "an export ran past its tick limit");
    const std::string tickLimitText = "The song did not end within " +
                                      std::to_string(harnessTickLimit) +
                                      " ticks; the export stopped there.";
    const std::string byteLimitLead = "The song's MIDI file reached ";
    bool tickLimitShown = false;
    bool byteLimitShown = false;
    for (const MessageBox& box : host.messages) {
        tickLimitShown = tickLimitShown || box.text == tickLimitText;
        byteLimitShown = byteLimitShown || box.text.starts_with(byteLimitLead);
    }
    require(tickLimitShown == (program->session.tick == harnessTickLimit),
            "the tick limit's message does not match where the export stopped");
    require(!(tickLimitShown && byteLimitShown), "both limits were reported");
    // The limit is checked after every tick; only the end event (at most 8 bytes) follows it.
    const std::int32_t trackBytes = program->smfWriter.trackLength;
    require(!byteLimitShown || trackBytes >= harnessTrackByteLimit,
            "the size limit was reported below the limit");
    require(byteLimitShown || tickLimitShown || trackBytes < harnessTrackByteLimit + 8,
            "an export passed the size limit without stopping");
    std::string error;
    const std::optional<std::string> written = readWholeFile(request.outputPath, error);
    if (result.ok) {
        require(written.has_value(), "a successful export left no file");
        if (const auto problem = midiFileProblem(*written)) {
            std::fprintf(stderr, "the exported file is broken: %s\n", problem->c_str());
            require(false, "a successful export wrote a broken file");
        }
    } else {
        require(!result.message.empty(), "a failed export did not say why");
        require(!written.has_value(), "a failed export left its file behind");
    }
}

} // namespace vemmo::fuzzing

// The window's state without any toolkit: the track and song display cells, the fields, the
// selectors, the options and the enabled state of the controls. The engines and the commands
// write here; a front end (the Qt window, the command line) renders it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

// The cells of a track display row, by header caption.
enum class TrackCell {
    Trk,      // track number, fixed at start-up
    Loc,      // command position
    Rel,      // note gate length
    Len,      // wait length
    Voic,     // voice number
    Vol,      // volume
    Note,     // note names of the chord, joined by "/"
    Velocity, // velocities, joined by "/"
    Extra,    // "?": third note arguments, joined by "/"
    Mod,      // modulation
    Pitc,     // pitch bend
    Pan,      // pan
    Chan,     // voice kind text
};
inline constexpr int trackCellCount = 13;

// Makes a number cell's text from the number it shows.
using CellFormat = void (*)(std::string& text, std::int32_t value);

struct TrackDisplayRow {
    // Only Note, Velocity, Extra, Mod, Pitc and Pan are ever lit.
    std::array<bool, trackCellCount> lit{};
    // The check box Check1(r): a cleared box silences the track's next chords.
    bool enabled = true;

    // The cell's text. A number written with setNumber is formatted here, at the first read
    // after it was written: the engines write some cells at every tick, a window reads them a
    // few times a second.
    const std::string& text(TrackCell cell) const {
        const auto c = static_cast<std::size_t>(cell);
        if (formats_[c] != nullptr || sources_[c].text != nullptr) {
            makeText(c);
        }
        return texts_[c];
    }
    void setText(TrackCell cell, std::string value) {
        const auto c = static_cast<std::size_t>(cell);
        texts_[c] = std::move(value);
        forgetPending(c);
    }
    // Shows `value` as `format` makes it, once the text is read.
    void setNumber(TrackCell cell, std::int32_t value, CellFormat format) {
        const auto c = static_cast<std::size_t>(cell);
        numbers_[c] = value;
        formats_[c] = format;
    }
    // Shows the `length` characters at `text`, copied once the text is read. The writer keeps
    // them as they are until it writes the cell again (an engine's chord texts, read between
    // ticks).
    void setTextSource(TrackCell cell, const char* text, std::size_t length) {
        const auto c = static_cast<std::size_t>(cell);
        sources_[c] = {text, length};
        formats_[c] = nullptr;
    }
    // The cell's text, to be written in place; a text not yet made is dropped.
    std::string& textToWrite(TrackCell cell) {
        const auto c = static_cast<std::size_t>(cell);
        forgetPending(c);
        return texts_[c];
    }
    // Empties every cell.
    void clearTexts() {
        texts_ = {};
        formats_ = {};
        sources_ = {};
    }
    bool isLit(TrackCell cell) const { return lit[static_cast<int>(cell)]; }
    void setLit(TrackCell cell, bool value) { lit[static_cast<int>(cell)] = value; }

private:
    struct TextSource {
        const char* text = nullptr;
        std::size_t length = 0;
    };
    // The text is made from the number when a format is pending, else copied from the source
    // when one is; whichever was written last is the one pending.
    void makeText(std::size_t c) const {
        if (formats_[c] != nullptr) {
            formats_[c](texts_[c], numbers_[c]);
        } else {
            texts_[c].assign(sources_[c].text, sources_[c].length);
        }
        forgetPending(c);
    }
    void forgetPending(std::size_t c) const {
        formats_[c] = nullptr;
        sources_[c].text = nullptr;
    }

    mutable std::array<std::string, trackCellCount> texts_{};
    // What was written since the cell's text was last made: a number and its format, or a text
    // to copy; neither when the text is up to date.
    mutable std::array<CellFormat, trackCellCount> formats_{};
    std::array<std::int32_t, trackCellCount> numbers_{};
    mutable std::array<TextSource, trackCellCount> sources_{};
};

inline constexpr int trackRowCount = 16;

// The song-level fields of the display panel.
struct SongDisplay {
    std::string title; // two lines, joined by "\n"
    std::string def;
    std::string loc;
    std::string beat;
    std::string time;
    std::string priority;
    std::string spd;
    std::string loop;
    std::string frame;
    std::string inst;
    std::string specialEvent;
};

// A drop-down list without free text. `index` is -1 when nothing is selected.
struct Selector {
    std::vector<std::string> entries;
    int index = -1;
};

// Controls whose enabled state the commands change.
struct EnabledControls {
    bool command3Stop = false; // Command3 "Stop"
    bool mStop = false;        // menu item "&Stop"
    bool command5Load = true;  // Command5 "Load ROM . . ."
    bool command10 = true;     // Command10 "Supported ROMs"
    bool command11Prev = true; // Command11 "<"
    bool command13Play = true; // Command13 "Play"
    bool sD = true;            // sD "-"
    bool tLoops = true;        // loop limit field
};

// The prompts of the ROM path field tFile: before any load, and after a failed one.
inline constexpr const char* startupRomPrompt = "To open a ROM use File -> Load ROM . . . (Ctrl+L)";
inline constexpr const char* failedLoadRomPrompt = "To open a ROM use \"Load ROM . . .\" -->";

struct WindowState {
    std::array<TrackDisplayRow, trackRowCount> rows{};
    SongDisplay song;

    std::string tFile = startupRomPrompt;
    std::string Label23 = "No ROM Loaded";
    std::string gameName;
    std::string romCode;
    std::string ttable;
    std::string tSt2;
    std::string tend;
    std::string tstart;
    std::string tLoops = "2";
    std::string tmidi;

    Selector listGroups;
    Selector listSongs;

    bool cIMAP = false;
    bool cM = false;
    bool cGBMode = false;
    bool cAuto = true;
    bool auto1 = false;
    bool auto2 = true;
    bool cRand = false;
    bool cD = false;
    bool Check2 = true;

    // The restart timer: armed, it runs its handler once the current command has returned.
    bool Timer1 = false;
    // An export chosen while a song played: Timer1 runs it once that song has ended.
    bool exportPending = false;
    // The last failure to write vemmo.stt that was shown; the same failure is not shown again
    // at every song start.
    std::string shownNowPlayingProblem;
    // Where the open and save dialogs start: the folder of the last ROM chosen and of the last
    // export; empty until there was one.
    std::string lastRomFolder;
    std::string lastExportFolder;

    EnabledControls enabled;
};

// Clears every cell of the rows and sets the fixed track numbers: row r shows r + 1 for rows 0-8
// and r for rows 10-15; the hidden row 9 shows 10.
void resetTrackDisplay(WindowState& window);

} // namespace vemmo

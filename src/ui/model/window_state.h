// The window's state without any toolkit: the track and song display cells, the fields, the
// selectors, the options and the enabled state of the controls. The engines and the commands
// write here; a front end (the Qt window, the command line) renders it.
#pragma once

#include <array>
#include <climits>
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

struct TrackDisplayRow {
    std::array<std::string, trackCellCount> texts{};
    // Only Note, Velocity, Extra, Mod, Pitc and Pan are ever lit.
    std::array<bool, trackCellCount> lit{};
    // The check box Check1(r): a cleared box silences the track's next chords.
    bool enabled = true;
    // The number a cell's text was made from (setNumberText), so that the engines, which write
    // some cells at every tick, skip formatting a number the cell already shows. Any other write
    // of the text forgets it; an empty text never counts as showing a number.
    static constexpr std::int64_t noNumber = INT64_MIN;
    std::array<std::int64_t, trackCellCount> numbers = [] {
        std::array<std::int64_t, trackCellCount> none{};
        none.fill(noNumber);
        return none;
    }();

    const std::string& text(TrackCell cell) const { return texts[static_cast<int>(cell)]; }
    void setText(TrackCell cell, std::string value) {
        texts[static_cast<int>(cell)] = std::move(value);
        numbers[static_cast<int>(cell)] = noNumber;
    }
    bool showsNumber(TrackCell cell, std::int64_t value) const {
        return numbers[static_cast<int>(cell)] == value && !texts[static_cast<int>(cell)].empty();
    }
    // Writes `text`, the text of `value`, in place: no allocation once the cell has held a text
    // as long.
    void setNumberText(TrackCell cell, std::int64_t value, std::string_view text) {
        std::string& shown = texts[static_cast<int>(cell)];
        // Cleared and appended rather than assigned: the text never overlaps the cell's own.
        shown.clear();
        shown.append(text);
        numbers[static_cast<int>(cell)] = value;
    }
    bool isLit(TrackCell cell) const { return lit[static_cast<int>(cell)]; }
    void setLit(TrackCell cell, bool value) { lit[static_cast<int>(cell)] = value; }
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

    EnabledControls enabled;
};

// Clears every cell of the rows and sets the fixed track numbers: row r shows r + 1 for rows 0-8
// and r for rows 10-15; the hidden row 9 shows 10.
void resetTrackDisplay(WindowState& window);

} // namespace vemmo

// The loop-limit dialog lets through whatever number the answer starts with up to 256, so Play
// and Export check the limit again before they use it.
#include "ui/commands/option_commands.h"

#include "util/number_text.h"
#include "util/version.h"

namespace vemmo {

namespace {

constexpr double loopLimitDialogMaximum = 256;
constexpr const char* defaultLoopLimit = "2";

} // namespace

// songRequestWithOptions copies this field into each request it builds, so a change reaches the
// next request.
void toggleIgnoreMap(WindowState& window) {
    window.cIMAP = !window.cIMAP;
}

void toggleNoteNumbers(SessionDisplay& display) {
    display.cM = !display.cM;
}

// finishSessionCommand reads cAuto after the session has ended, so a change made during a song
// still counts for that song.
void toggleAutoAdvance(WindowState& window) {
    window.cAuto = !window.cAuto;
}

// The new state is worked out before either field is written, and both are set from it, so exactly
// one of them is true afterwards. From auto2 true, byList becomes false, which leaves auto2 false
// and auto1 true.
void toggleSongListAdvance(WindowState& window) {
    const bool byList = !songListAdvanceChecked(window);
    window.auto2 = byList;
    window.auto1 = !byList;
}

bool songListAdvanceChecked(const WindowState& window) {
    return window.auto2;
}

void toggleChannelPositions(WindowState& window) {
    window.showChannelPositions = !window.showChannelPositions;
}

void toggleShuffle(WindowState& window) {
    // The flip comes first because both buttons take their state from the new value.
    window.cRand = !window.cRand;
    window.enabled.sD = !window.cRand;
    window.enabled.command11Prev = !window.cRand;
}

void setLoopLimit(Program& program) {
    InputBox box;
    box.prompt = "Enter Loop Limit (1 to 256) (Type in \"0\" for infinite)";
    box.title = "Set Loop Limit";
    box.initialText = program.window.tLoops;
    const std::optional<std::string> answer = program.host->askText(box);
    if (!answer || answer->empty()) {
        return;
    }
    const double limit = readLeadingNumber(*answer);
    // An answer of 300 shows the message and stores "2", not the nearest permitted number.
    if (limit > loopLimitDialogMaximum) {
        MessageBox message;
        message.text = "Too many loops, setting limit to default of 2.";
        message.icon = MessageIcon::Critical;
        program.host->showMessage(message);
        program.window.tLoops = defaultLoopLimit;
        return;
    }
    // The text is made from the number that was read, so words typed after it do not reach tLoops.
    program.window.tLoops = shortDecimalText(limit);
}

std::string aboutText() {
    // The std::to_string result makes the whole chain a std::string from left to right, which is
    // what lets the neighbouring literals be joined with +.
    return "Vemmo " + std::to_string(versionMajor) + "." + std::to_string(versionMinor) +
           ", by the Vemmo project\n" + "DOR ADUD Edude Darava to MIDI converter\n" + "Released " +
           buildDate;
}

void showAbout(Program& program) {
    MessageBox box;
    box.text = aboutText();
    box.icon = MessageIcon::Information;
    program.host->showMessage(box);
}

} // namespace vemmo

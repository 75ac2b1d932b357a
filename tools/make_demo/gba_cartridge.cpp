// The GBA demo cartridge: a header with a code of our own, the song table, one instrument table
// and the songs' headers and track streams, written the way the GBA sound engine reads them.
#include "make_demo/cartridge.h"
#include "make_demo/gba_instruments.h"
#include "make_demo/song_assembly.h"
#include "util/number_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace vemmo::demo {

namespace {

// Turns the parsed lines of a demo cartridge into a complete ROM image. Cartridge lines become
// drum names, voice types and instrument settings, then the header, the song table and the voice
// table are laid out at fixed places. Each block of a song goes through a GbaStreamWriter of its
// own, which appends bytes, timing items and pointer fixups to one stream of the song's shared
// SongCode. The finished song is checked for timing, linked to its final address and appended, and
// its table entry is filled in. Bad input ends the build with a SourceError that carries the place
// in the source.
constexpr std::size_t headerEnd = 0xC0;
// Added to an offset in the image to get the address the console sees, so offset 0x200 is stored
// as 0x08000200.
constexpr std::uint32_t busBase = 0x08000000;
constexpr std::size_t voiceCount = 128;
constexpr std::size_t voiceRecordSize = 12;
constexpr int maxTracks = 15;

// The lengths the wait commands 0x80-0xB0 stand for; the note commands 0xD0-0xFF take the
// first 48 of them.
constexpr std::array<int, 49> lengthValues = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28,
                                              30, 32, 36, 40, 42, 44, 48, 52, 54, 56, 60, 64, 66,
                                              68, 72, 76, 78, 80, 84, 88, 90, 92, 96};
// Index 48, the length 96, has a wait command but no note command, so the longest note is entry
// 47, which is 92.
constexpr std::size_t noteLengthCount = 48;
constexpr int longestNote = lengthValues[noteLengthCount - 1];

// Running status values: what a data byte repeats after each controller command.
constexpr int statusKey = 0;
// The status values are only compared for equality, so they must differ from each other.
constexpr int statusVolume = 4;
constexpr int statusBend = 5;
constexpr int statusPan = 6;
constexpr int statusVoice = 0xBD;
constexpr int statusModulation = 0xC4;

struct VoiceKind {
    const char* name;
    std::uint8_t type;
};

// The type byte of each kind of instrument-table record.
constexpr VoiceKind voiceKinds[] = {
    {"sampled", 0x00}, {"fixed", 0x08}, {"keysplit", 0x40}, {"drumkit", 0x80}, {"square1", 0x01},
    {"square2", 0x02}, {"wave", 0x03},  {"noise", 0x04},    {"sweep", 0x09},
};

// A length missing from the table gives 49, one past the last index. The "note" line relies on
// this: 25 gives 49 and 96 gives 48, and both fail its test against 48.
std::size_t lengthIndex(int length) {
    return static_cast<std::size_t>(std::find(lengthValues.begin(), lengthValues.end(), length) -
                                    lengthValues.begin());
}

// The longest note command that fits into `length`.
int noteGateFor(int length) {
    // The table ascends, so the last entry that still fits wins: a length of 50 gives 48, and 26
    // gives 24.
    int gate = 0;
    for (std::size_t i = 0; i < noteLengthCount; ++i) {
        if (lengthValues[i] <= length) {
            gate = lengthValues[i];
        }
    }
    return gate;
}

// Gives the four bytes of a bus address, lowest byte first: offset 0x1234 becomes 0x08001234,
// stored as 34 12 00 08. The limit keeps the offset within 24 bits, so the top byte stays 08.
std::vector<std::uint8_t> gbaPointer(std::size_t offset, const SourcePlace& place) {
    if (offset >= 0x1000000) {
        throw SourceError(place, "the image is larger than a pointer reaches (16 MB)");
    }
    const auto address = static_cast<std::uint32_t>(busBase + offset);
    return {static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>((address >> 8) & 0xFF),
            static_cast<std::uint8_t>((address >> 16) & 0xFF),
            static_cast<std::uint8_t>((address >> 24) & 0xFF)};
}

// The name only goes into the feature list. The default stands for 0xC4, the one command in
// controllerCommands without a case of its own.
std::string controllerName(int command) {
    switch (command) {
    case 0xBD:
        return "voice";
    case 0xBE:
        return "volume";
    case 0xBF:
        return "pan";
    case 0xC0:
        return "bend";
    default:
        return "mod";
    }
}

// Writes one stream of GBA track commands. It keeps what the interpreter is known to hold at
// each point (running status, note length, velocity, third argument), so that a repeated
// command is written as its bare data byte, as the game's own tools write them; at a label or
// after a call nothing is known, and everything is written out in full.
class GbaStreamWriter {
public:
    // Song and cartridge are held by reference and must outlive the writer. The stream is held as
    // an index and looked up on each use.
    GbaStreamWriter(SongCode& song, std::size_t stream, const CartridgeSource& cartridge)
        : song_(song), stream_(stream), cartridge_(cartridge) {}

    void writeLine(const SourceLine& line);

private:
    Stream& stream() { return song_.streams[stream_]; }
    // Drops what the interpreter is assumed to hold, so the next controller or played note brings
    // its command byte again, and the next played key its velocity if one is set. The settings
    // from "v", "x" and the play length stay, because they are what the source asked for and not
    // what the interpreter holds.
    void forget() {
        runningStatus_.reset();
        noteLength_.reset();
        velocity_.reset();
        extra_.reset();
        keyOpen_ = false;
    }
    // Records waits, bar lines, mode changes and jumps beside the bytes, so that timing can be
    // followed without decoding the stream.
    void item(TimeItem::Kind kind, int value, const std::string& label, const SourcePlace& place) {
        stream().items.push_back({kind, value, label, place});
    }
    // The commands passed here are 0x80 or above, so they cannot be taken for an argument of the
    // key before them, and the key is closed. The running status is left alone; callers that
    // change it set it themselves.
    void commandByte(int byte) {
        stream().bytes.push_back(static_cast<std::uint8_t>(byte));
        keyOpen_ = false;
    }
    // The arguments of a key must not come through here, since the check would refuse them; key()
    // appends them directly.
    void dataByte(int value, const SourcePlace& place) {
        if (keyOpen_) {
            throw SourceError(place, "a data byte right after a key would be read as the key's "
                                     "velocity or third argument");
        }
        stream().bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The fixup must be noted before the four placeholder bytes go in, because it holds the
    // position of the first of them.
    void pointerTo(const std::string& label, const SourcePlace& place) {
        stream().fixups.push_back({stream().bytes.size(), label, place});
        stream().bytes.insert(stream().bytes.end(), 4, 0);
    }

    // A controller command, or its bare value when the running status already repeats it.
    void controller(int command, int status, int value, const SourcePlace& place) {
        const std::string name = controllerName(command);
        // An open key forces the full command even when the status matches, because the bare value
        // would be read as the key's argument. Otherwise volume 100 followed by volume 90 is
        // written as BE 64 5A.
        if (runningStatus_ == status && !keyOpen_) {
            dataByte(value, place);
            feature("repeated " + name);
        } else {
            commandByte(command);
            dataByte(value, place);
            feature(name);
        }
        runningStatus_ = status;
    }
    void feature(const std::string& name) { song_.features.insert(name); }
    void wait(int length, const SourcePlace& place);
    // The gate must be one of the first 48 table lengths. A gate of 24 has index 24 and is written
    // as 0xE8.
    void noteCommand(int gate) {
        feature("note");
        commandByte(0xD0 + static_cast<int>(lengthIndex(gate)));
        runningStatus_ = statusKey;
        noteLength_ = gate;
    }
    // A key byte with the velocity and third argument it needs to bring.
    void key(int key, std::optional<int> velocity, std::optional<int> extra,
             const SourcePlace& place);
    void keyWithSettings(int key, const SourcePlace& place);
    void playNote(const std::vector<int>& keys, int length, const SourcePlace& place);
    void play(const SourceLine& line, std::size_t first);
    int keyOf(const std::string& word, const SourcePlace& place) const;
    std::vector<int> chordOf(const std::string& word, const SourcePlace& place) const;
    void controllerValues(const SourceLine& line, int command, int status, std::size_t first);
    int controllerValue(int command, const std::string& word, const SourcePlace& place) const;

    SongCode& song_;
    std::size_t stream_;
    const CartridgeSource& cartridge_;

    // Empty means unknown, which is not the same as statusKey with its value 0. After forget() a
    // comparison with any status therefore fails and the command is written out.
    std::optional<int> runningStatus_;
    std::optional<int> noteLength_;
    std::optional<int> velocity_;
    std::optional<int> extra_;
    // The last byte is a key that has not brought both its velocity and its third argument, so a
    // data byte now would be taken for one of them.
    bool keyOpen_ = false;

    // What "v" and "x" in play lines asked for; they hold until changed.
    std::optional<int> velocitySetting_;
    // Unlike extra_, which follows what has been written to the stream, this is what the source
    // wants. keyWithSettings() compares the two and writes the argument only when they differ.
    std::optional<int> extraSetting_;
    // Zero means that no length has been given yet; play() refuses lengths of 0 or less, so the
    // source cannot set it to that.
    int playLength_ = 0;
};

void GbaStreamWriter::wait(int length, const SourcePlace& place) {
    if (length < 0) {
        throw SourceError(place, "a wait cannot be negative");
    }
    // Longer waits than the longest wait command are several waits in a row.
    do {
        // Each round takes the longest table length that fits: 100 becomes 96 and 4, and 26
        // becomes 24 and 2. A length of 0 still passes once and writes the wait command 0x80,
        // which is why the test stands at the end of the loop.
        int part = 0;
        for (int value : lengthValues) {
            if (value <= length) {
                part = value;
            }
        }
        commandByte(0x80 + static_cast<int>(lengthIndex(part)));
        feature(part == 0 ? "wait 0" : part <= 24 ? "wait 1-24" : "wait 28-96");
        item(TimeItem::Kind::Units, part, "", place);
        length -= part;
    } while (length > 0);
}

void GbaStreamWriter::key(int key, std::optional<int> velocity, std::optional<int> extra,
                          const SourcePlace& place) {
    if (key < 0 || key > 127) {
        throw SourceError(place, "the key " + std::to_string(key) + " lies outside 0 to 127");
    }
    if (extra && !velocity) {
        throw SourceError(place, "a third argument needs a velocity before it");
    }
    // The key must go through dataByte() before keyOpen_ is set, or it would be refused as an
    // argument of itself. A key still open from before is refused here.
    dataByte(key, place);
    keyOpen_ = true;
    feature(extra      ? "key with velocity and third argument"
            : velocity ? "key with velocity"
                       : "key alone");
    // A velocity alone leaves the key open, since a third argument could still follow; only the
    // third argument closes it. Key 60 with velocity 100 is written as 3C 64 and stays open, and
    // with a third argument of 5 as 3C 64 05 and is closed.
    if (velocity) {
        stream().bytes.push_back(static_cast<std::uint8_t>(*velocity));
        velocity_ = *velocity;
    }
    if (extra) {
        stream().bytes.push_back(static_cast<std::uint8_t>(*extra));
        extra_ = *extra;
        keyOpen_ = false;
    }
}

void GbaStreamWriter::keyWithSettings(int keyValue, const SourcePlace& place) {
    // An argument is due only if the source has set one and the stream is not known to hold the
    // same value. After forget() the known value is empty, so a setting counts as changed and is
    // written again.
    const bool extraNeeded = extraSetting_ && extra_ != extraSetting_;
    const bool velocityNeeded = (velocitySetting_ && velocity_ != velocitySetting_) || extraNeeded;
    std::optional<int> velocity;
    if (velocityNeeded) {
        // A third argument is written behind a velocity, which then repeats the one in force.
        velocity = velocitySetting_ ? velocitySetting_ : velocity_;
        if (!velocity) {
            throw SourceError(place, "give a velocity (v...) before the third argument");
        }
    }
    key(keyValue, velocity, extraNeeded ? extraSetting_ : std::nullopt, place);
}

void GbaStreamWriter::playNote(const std::vector<int>& keys, int length, const SourcePlace& place) {
    // The longest gate is 92, so a length of 96 takes this way: the tie command and the key, the
    // wait of 96, then the end of the tie.
    if (length > longestNote) {
        // Longer than any note command: the keys are tied over the waits and let go at the end.
        for (int k : keys) {
            feature("tie");
            commandByte(0xCF);
            runningStatus_ = statusKey;
            keyWithSettings(k, place);
        }
        wait(length, place);
        feature("end of tie");
        commandByte(0xCE);
        return;
    }
    // The gate may be shorter than the note, and the wait still covers the full length: a length
    // of 26 sounds with gate 24 and waits 24 and 2.
    const int gate = noteGateFor(length);
    // With gate 24 and velocity 100, the chord of keys 60 and 62 becomes E8 3C 64 E8 3E, because
    // the first key is left open. If a third argument of 5 is set too, the first key is closed and
    // the second follows bare: E8 3C 64 05 3E.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A key alone repeats the last note command, unless the key before it still waits for
        // its arguments (the chord's other keys then get note commands of their own).
        if (runningStatus_ != statusKey || noteLength_ != gate || keyOpen_) {
            noteCommand(gate);
        } else {
            feature("repeated key");
        }
        keyWithSettings(keys[i], place);
    }
    wait(length, place);
}

// Drum names are looked up first, so a drum named like a note takes its place. The range of the
// key is not tested here but in key().
int GbaStreamWriter::keyOf(const std::string& word, const SourcePlace& place) const {
    if (auto drum = cartridge_.drums.find(word); drum != cartridge_.drums.end()) {
        return drum->second;
    }
    if (auto key = parseNoteKey(word)) {
        return *key;
    }
    throw SourceError(place, "\"" + word + "\" is neither a note nor a drum name");
}

std::vector<int> GbaStreamWriter::chordOf(const std::string& word, const SourcePlace& place) const {
    std::vector<int> keys;
    std::size_t start = 0;
    // The test is "<=" so that a plus at the very end still yields an empty last part, which goes
    // to keyOf() like any other word instead of being dropped.
    while (start <= word.size()) {
        std::size_t plus = word.find('+', start);
        if (plus == std::string::npos) {
            plus = word.size();
        }
        keys.push_back(keyOf(word.substr(start, plus - start), place));
        start = plus + 1;
    }
    return keys;
}

// Words take effect from left to right. Length, velocity and third argument are kept in members,
// so they carry over to later play lines of the same block. The order of the tests matters: bar
// lines, rests and lengths are recognised before names, so a drum called "r" cannot be reached
// from here.
void GbaStreamWriter::play(const SourceLine& line, std::size_t first) {
    const SourcePlace& place = line.place;
    for (std::size_t i = first; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        if (word == "|") {
            item(TimeItem::Kind::BarLine, 0, "", place);
        } else if (word == "r") {
            if (playLength_ == 0) {
                throw SourceError(place, "give a length before the first rest");
            }
            wait(playLength_, place);
        } else if (auto length = parseLengthWord(word)) {
            if (*length <= 0) {
                throw SourceError(place, "a note length must be above 0");
            }
            // Only sets the length for the notes and rests that follow; nothing is written yet.
            playLength_ = *length;
        } else if (word.size() > 1 && word[0] == 'v' &&
                   std::isdigit(static_cast<unsigned char>(word[1]))) {
            // The digit after the letter is required so that drum names that merely begin with "v"
            // or "x" still reach chordOf().
            velocitySetting_ = parseIntegerIn(place, word.substr(1), 0, 127);
        } else if (word.size() > 1 && word[0] == 'x' &&
                   std::isdigit(static_cast<unsigned char>(word[1]))) {
            extraSetting_ = parseIntegerIn(place, word.substr(1), 0, 127);
        } else {
            if (playLength_ == 0) {
                throw SourceError(place, "give a length before the first note");
            }
            playNote(chordOf(word, place), playLength_, place);
        }
    }
}

int GbaStreamWriter::controllerValue(int command, const std::string& word,
                                     const SourcePlace& place) const {
    if (command == 0xC0) {
        // Moves the signed bend into the range of a data byte: -64 becomes 0, the centre 0 becomes
        // 64 and 63 becomes 127.
        return 64 + parseIntegerIn(place, word, -64, 63);
    }
    if (command == 0xBF) {
        // Pan as the display shows it: C, L1 to L64, R1 to R63, or 0 to 127.
        if (word == "C") {
            return 64;
        }
        if (word.size() > 1 && (word[0] == 'L' || word[0] == 'R')) {
            // The left side reaches one step further because the centre is 64: L64 gives 0, L1
            // gives 63, R1 gives 65 and R63 gives 127.
            const int side = parseIntegerIn(place, word.substr(1), 1, word[0] == 'L' ? 64 : 63);
            return word[0] == 'L' ? 64 - side : 64 + side;
        }
    }
    return parseIntegerIn(place, word, 0, 127);
}

void GbaStreamWriter::controllerValues(const SourceLine& line, int command, int status,
                                       std::size_t first) {
    // This must come before the loop, which would otherwise write nothing for a line without
    // values and raise no error.
    if (line.words.size() <= first) {
        throw SourceError(line.place, "\"" + line.words[0] + "\" needs a value");
    }
    for (std::size_t i = first; i < line.words.size(); ++i) {
        controller(command, status, controllerValue(command, line.words[i], line.place),
                   line.place);
    }
}

// Ties the word in the source to its command byte and to the running status that the command
// leaves behind.
struct ControllerCommand {
    const char* word;
    int command;
    int status;
};

constexpr ControllerCommand controllerCommands[] = {
    {"voice", 0xBD, statusVoice}, {"volume", 0xBE, statusVolume},  {"pan", 0xBF, statusPan},
    {"bend", 0xC0, statusBend},   {"mod", 0xC4, statusModulation},
};

// The pointer leads into a constant table and stays valid. Null means that the word is no
// controller, and writeLine() then goes on to its other commands.
const ControllerCommand* findController(const std::string& word) {
    for (const auto& candidate : controllerCommands) {
        if (word == candidate.word) {
            return &candidate;
        }
    }
    return nullptr;
}

// The caller must have checked that the word exists. The range is left to the users: wait()
// refuses negative lengths, and "note" refuses those without a note command.
int lengthArgument(const SourceLine& line, std::size_t index) {
    const auto length = parseLengthWord(line.words[index]);
    if (!length) {
        throw SourceError(line.place, "\"" + line.words[index] + "\" is no length");
    }
    return *length;
}

// The optional "vN" and "xN" words after a key.
void keyArguments(const SourceLine& line, std::size_t first, std::optional<int>& velocity,
                  std::optional<int>& extra) {
    // The words may come in either order, since key() writes the velocity first in any case, and a
    // repeated word replaces the earlier value. No digit test is needed as in play(), because no
    // names can stand here.
    for (std::size_t i = first; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        if (word.size() > 1 && word[0] == 'v') {
            velocity = parseIntegerIn(line.place, word.substr(1), 0, 127);
        } else if (word.size() > 1 && word[0] == 'x') {
            extra = parseIntegerIn(line.place, word.substr(1), 0, 127);
        } else {
            throw SourceError(line.place, "after the key come only vN (velocity) and xN (third "
                                          "argument), not \"" +
                                              word + "\"");
        }
    }
}

// Expects a line with at least one word. Commands that write a label, a jump or a call also drop
// the known state, so their order relative to the notes decides what is written in full.
void GbaStreamWriter::writeLine(const SourceLine& line) {
    const std::string& word = line.words[0];
    const SourcePlace& place = line.place;
    if (isLabelLine(line)) {
        // The last character is the label's mark and is cut off. The state is forgotten because a
        // jump or call may arrive here with other values than the lines above left.
        song_.defineLabel(stream_, word.substr(0, word.size() - 1), place);
        forget();
    } else if (word == "play") {
        play(line, 1);
    } else if (word == "|") {
        play(line, 0);
    } else if (const ControllerCommand* control = findController(word)) {
        controllerValues(line, control->command, control->status, 1);
    } else if (word == "ramp") {
        // ramp CONTROLLER LENGTH v1 v2 ...: each value, then a wait of the length.
        if (line.words.size() < 4) {
            throw SourceError(place, "ramp takes a controller, a length and values");
        }
        const ControllerCommand* control = findController(line.words[1]);
        // Voice is the one controller in the table that is left out. "ramp volume 12 100 90 80"
        // gives BE 64 8C 5A 8C 50 8C: the waits leave the running status alone, so only the first
        // value needs its command.
        if (control == nullptr || control->command == 0xBD) {
            throw SourceError(place, "ramp works on volume, pan, bend or mod");
        }
        const int length = lengthArgument(line, 2);
        for (std::size_t i = 3; i < line.words.size(); ++i) {
            controller(control->command, control->status,
                       controllerValue(control->command, line.words[i], place), place);
            wait(length, place);
        }
    } else if (word == "wait") {
        expectWordCount(line, 1, 1);
        wait(lengthArgument(line, 1), place);
    } else if (word == "note") {
        // note LENGTH KEY [vN [xN]]: a note command and its key, without a wait.
        if (line.words.size() < 3) {
            throw SourceError(place, "note takes a length and a key");
        }
        const int length = lengthArgument(line, 1);
        if (lengthIndex(length) >= noteLengthCount) {
            throw SourceError(place, "no note command lasts " + std::to_string(length));
        }
        std::optional<int> velocity, extra;
        keyArguments(line, 3, velocity, extra);
        noteCommand(length);
        key(keyOf(line.words[2], place), velocity, extra, place);
    } else if (word == "key") {
        // key KEY [vN [xN]]: a bare key byte, repeating the last note command.
        if (line.words.size() < 2) {
            throw SourceError(place, "key takes a key");
        }
        // After a label, a call or a controller the status is no longer statusKey, so a bare key
        // is refused there.
        if (runningStatus_ != statusKey) {
            throw SourceError(place, "a bare key needs a note command before it");
        }
        std::optional<int> velocity, extra;
        keyArguments(line, 2, velocity, extra);
        key(keyOf(line.words[1], place), velocity, extra, place);
    } else if (word == "tie") {
        // tie KEY [vN]: the key sounds from the next wait until "eot".
        if (line.words.size() < 2) {
            throw SourceError(place, "tie takes a key");
        }
        std::optional<int> velocity, extra;
        keyArguments(line, 2, velocity, extra);
        feature("tie");
        commandByte(0xCF);
        runningStatus_ = statusKey;
        key(keyOf(line.words[1], place), velocity, extra, place);
    } else if (word == "eot") {
        expectWordCount(line, 0, 0);
        feature("end of tie");
        commandByte(0xCE);
    } else if (word == "tempo") {
        // The tempo command holds half the beats per minute.
        expectWordCount(line, 1, 1);
        const int bpm = parseIntegerIn(place, line.words[1], 2, 510);
        // An odd tempo would lose its half in the division below. The range 2 to 510 gives bytes 1
        // to 255, for example 75 for 150 beats.
        if (bpm % 2 != 0) {
            throw SourceError(place, "the GBA tempo runs in steps of 2 beats per minute");
        }
        commandByte(0xBB);
        dataByte(bpm / 2, place);
        feature("tempo");
    } else if (word == "keyshift") {
        expectWordCount(line, 1, 1);
        feature("key shift");
        commandByte(0xBC);
        // Negative shifts are stored in two's complement, so -1 becomes 0xFF.
        dataByte(parseIntegerIn(place, line.words[1], -127, 127) & 0xFF, place);
    } else if (word == "waitmode") {
        expectWordCount(line, 1, 1);
        const int mode = parseIntegerIn(place, line.words[1], 0, 127);
        feature("wait mode");
        commandByte(0xCD);
        dataByte(mode, place);
        // This value equals none of the status constants, so the next controller or played note is
        // written with its command.
        runningStatus_ = 0xCD;
        item(TimeItem::Kind::Scale, mode, "", place);
    } else if (word == "bendrange" || word == "vibrato") {
        expectWordCount(line, 1, 1);
        feature(word == "bendrange" ? "bend range" : "vibrato rate");
        commandByte(word == "bendrange" ? 0xC1 : 0xC2);
        dataByte(parseIntegerIn(place, line.words[1], 0, 127), place);
    } else if (word == "event") {
        expectWordCount(line, 3, 3);
        feature("special event");
        commandByte(0xB9);
        for (std::size_t i = 1; i <= 3; ++i) {
            // These bytes may go up to 255 and are appended directly; the command byte before them
            // has already closed any open key.
            stream().bytes.push_back(
                static_cast<std::uint8_t>(parseIntegerIn(place, line.words[i], 0, 255)));
        }
    } else if (word == "jump" || word == "call") {
        expectWordCount(line, 1, 1);
        feature(word);
        commandByte(word == "jump" ? 0xB2 : 0xB3);
        // The pointer must directly follow the command byte. The target may lie in a stream or at
        // a label not yet written, so only its name is kept until the song is linked.
        pointerTo(line.words[1], place);
        item(word == "jump" ? TimeItem::Kind::Jump : TimeItem::Kind::Call, 0, line.words[1], place);
        forget();
    } else if (word == "return") {
        expectWordCount(line, 0, 0);
        feature("return");
        commandByte(0xB4);
        item(TimeItem::Kind::Return, 0, "", place);
    } else if (word == "end") {
        expectWordCount(line, 0, 0);
        feature("end");
        commandByte(0xB1);
        item(TimeItem::Kind::End, 0, "", place);
    } else {
        throw SourceError(place, "\"" + word + "\" is no GBA track command");
    }
}

// A kind that is not in the table is read as a plain type number from 0 to 255. The caller must
// have checked that the line has at least three words.
std::uint8_t voiceType(const SourceLine& line) {
    const std::string& kind = line.words[2];
    for (const auto& candidate : voiceKinds) {
        if (kind == candidate.name) {
            return candidate.type;
        }
    }
    return static_cast<std::uint8_t>(parseIntegerIn(line.place, kind, 0, 255));
}

// Writes over existing bytes without growing the image, ending the text or checking its length, so
// the caller must make sure that it fits.
void putText(std::vector<std::uint8_t>& image, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// Stores the lowest byte first, as the console reads it: 0xEA00002E becomes 2E 00 00 EA. The image
// must already reach four bytes past the place.
void putWord(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Rounds the size up with zeros: 13 becomes 16, and 16 stays as it is.
void alignTo4(std::vector<std::uint8_t>& image) {
    image.resize((image.size() + 3) / 4 * 4, 0);
}

} // namespace

// The order of the steps is fixed by the pointers: the song headers hold the address of the voice
// table, and the song table holds the addresses of the song headers, so each place must be known
// before it is written.
BuiltImage buildGbaCartridge(const std::vector<SourceLine>& lines, const SongLoader& loadSong) {
    const CartridgeSource cartridge = readCartridgeSource(lines, 12, [](const SourceLine& line) {
        const auto key = parseNoteKey(line.words[2]);
        if (!key || *key > 127) {
            throw SourceError(line.place, "a GBA drum stands for a key such as C4");
        }
        return *key;
    });

    std::array<std::uint8_t, voiceCount> voiceTypes{};
    std::string maker = "00";
    GbaInstruments instruments;
    instruments.setDrums(cartridge.drums);
    for (const SourceLine& line : cartridge.otherLines) {
        // The instruments get the first look at each line; only lines they do not take are tested
        // as voice or maker lines.
        if (instruments.takeLine(line)) {
            continue;
        }
        if (line.words[0] == "voice") {
            // voice NUMBER KIND [settings...]
            if (line.words.size() < 3) {
                throw SourceError(line.place, "voice takes a number and a kind");
            }
            const int number = parseIntegerIn(line.place, line.words[1], 0, 127);
            // A second line for the same number replaces the type of the first. Numbers without a
            // line keep type 0.
            voiceTypes[static_cast<std::size_t>(number)] = voiceType(line);
            instruments.setVoice(number, GbaInstruments::readVoice(line, 2, voiceType(line)));
        } else if (line.words[0] == "maker") {
            expectWordCount(line, 1, 1);
            if (line.words[1].size() != 2) {
                throw SourceError(line.place, "the maker code is 2 characters");
            }
            maker = line.words[1];
        } else {
            throw SourceError(line.place, "\"" + line.words[0] + "\" is no GBA cartridge line");
        }
    }

    BuiltImage built;
    built.format = "gba";
    built.code = cartridge.code;
    built.songTable = cartridge.songTable;
    std::vector<std::uint8_t>& image = built.bytes;

    // Header: a branch over the header to a loop of its own, the title and codes, and the
    // complement check; the logo area stays empty.
    image.assign(headerEnd + 4, 0);
    // The processor counts a branch from 8 bytes ahead and in words: 8 + 0x2E * 4 = 0xC0.
    putWord(image, 0x00, 0xEA00002E); // b 0xC0
    putText(image, 0xA0, cartridge.title);
    putText(image, 0xAC, cartridge.code);
    putText(image, 0xB0, maker);
    // A fixed value of the GBA header. It lies inside the range summed below, so it must be set
    // first, like the title and codes.
    image[0xB2] = 0x96;
    int sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i) {
        sum += image[i];
    }
    // Chosen so that the sum, this byte and 0x19 add up to 0 in the low byte. A sum of 0xF6 gives
    // 0xF1: 0xF6 + 0x19 + 0xF1 = 0x200.
    image[0xBD] = static_cast<std::uint8_t>((-sum - 0x19) & 0xFF);
    putWord(image, headerEnd, 0xEAFFFFFE); // b .

    // The image is 0xC4 bytes long at this point, so this keeps the table from overlapping the
    // header and the loop.
    if (cartridge.songTable < image.size() || cartridge.songTable % 4 != 0) {
        throw SourceError(cartridge.place, "the song table must start at a multiple of 4 from " +
                                               hexText(static_cast<std::int32_t>(image.size())) +
                                               " (hexadecimal) on");
    }
    // Each song takes 8 bytes: the address of its header and its priority. The gap before the
    // table is filled with zeros, and the entries are filled in as the songs get their places.
    image.resize(cartridge.songTable + 8 * cartridge.songLines.size(), 0);
    alignTo4(image);

    const std::size_t voiceTable = image.size();
    image.resize(voiceTable + voiceCount * voiceRecordSize, 0);
    for (std::size_t v = 0; v < voiceCount; ++v) {
        image[voiceTable + v * voiceRecordSize] = voiceTypes[v];
    }

    for (std::size_t s = 0; s < cartridge.songLines.size(); ++s) {
        const SourceLine& songLine = cartridge.songLines[s];
        const SongSource source =
            readSongSource(loadSong(songLine.words[1], songLine.place), {"priority"});
        int priority = 0;
        if (auto found = source.settings.find("priority"); found != source.settings.end()) {
            expectWordCount(found->second, 1, 1);
            priority = parseIntegerIn(found->second.place, found->second.words[1], 0, 255);
        }
        SongCode code = startSongCode(source);
        int trackCount = 0;
        for (std::size_t b = 0; b < source.blocks.size(); ++b) {
            // A subroutine gets a stream like a track, but no pointer in the song header, so it is
            // not counted.
            trackCount += source.blocks[b].isSubroutine ? 0 : 1;
            // A new writer for each block starts with nothing known and no length, velocity or
            // third argument set; these do not carry over from the block before.
            GbaStreamWriter writer(code, b, cartridge);
            for (const SourceLine& line : source.blocks[b].lines) {
                writer.writeLine(line);
            }
        }
        if (trackCount > maxTracks) {
            throw SourceError(source.place, "a song holds at most 15 tracks");
        }
        checkSongTiming(code,
                        TickRule{2, [](int units, int mode, const SourcePlace&) {
                                     // One unit counts as two ticks, or one and a half in modes
                                     // such as 1 and 13. So 24 units last 48 or 36 ticks, and 3
                                     // units in mode 1 give 4.5, which rounds to the even 4.
                                     const double factor = mode % 12 == 1 ? 0.75 : 1.0;
                                     return static_cast<int>(roundHalfEven(factor * 2.0 * units));
                                 }});

        alignTo4(image);
        const std::size_t header = image.size();
        // The header takes 8 bytes and a 4-byte pointer per track, so three tracks put the code 20
        // bytes after its start.
        const std::size_t codeStart = header + 8 + 4 * static_cast<std::size_t>(trackCount);
        image.resize(codeStart, 0);
        image[header] = static_cast<std::uint8_t>(trackCount);
        image[header + 2] = static_cast<std::uint8_t>(priority);
        putWord(image, header + 4, static_cast<std::uint32_t>(busBase + voiceTable));
        const std::vector<std::size_t> offsets = code.streamOffsets();
        // The first offsets are taken as those of the tracks, so the track blocks must stand
        // before the subroutines in the song.
        for (int t = 0; t < trackCount; ++t) {
            putWord(image, header + 8 + 4 * static_cast<std::size_t>(t),
                    static_cast<std::uint32_t>(busBase + codeStart +
                                               offsets[static_cast<std::size_t>(t)]));
        }
        // Label offsets count from the start of this song's code, so codeStart must be final
        // before linking. The result has to be appended directly behind the header, since the
        // track pointers above already assume that place.
        const std::vector<std::uint8_t> linked =
            linkSong(code, [&](std::size_t offset, const SourcePlace& place) {
                return gbaPointer(codeStart + offset, place);
            });
        image.insert(image.end(), linked.begin(), linked.end());

        const std::size_t entry = cartridge.songTable + 8 * s;
        putWord(image, entry, static_cast<std::uint32_t>(busBase + header));
        image[entry + 4] = static_cast<std::uint8_t>(priority);
        built.songs.push_back({source.title, header, trackCount});
        built.features.insert(code.features.begin(), code.features.end());
    }
    // The instruments' data follows the songs, so that the songs keep their places.
    instruments.write(image, voiceTable);
    alignTo4(image);
    // Called only for its size check; the bytes are dropped. The addresses stored with putWord()
    // were not checked, but they lie below the final size and so are covered here.
    gbaPointer(image.size(), cartridge.place);
    return built;
}

} // namespace vemmo::demo

// The engine frame by frame, with its quirks kept: durations that wrap, one return address and
// one loop counter per slot, the slide's borrow error, raw high bytes in NRx4, vibrato on the low
// byte alone, drums shared by the music and the effects noise slots.
#include "gb/gb_frame_player.h"

#include "sound/gb_apu.h"

namespace vemmo {

namespace {

// Minus the square period of C to B in the lowest octave, then the same an octave up; entries
// 25-30 are the bytes that follow the table in the cartridge (the first of wave 0), which slide
// targets with a high pitch nibble reach.
constexpr std::array<std::int16_t, 31> frequencyTable{0,
                                                      -2004,
                                                      -1891,
                                                      -1785,
                                                      -1685,
                                                      -1590,
                                                      -1501,
                                                      -1417,
                                                      -1337,
                                                      -1262,
                                                      -1192,
                                                      -1125,
                                                      -1062,
                                                      -1002,
                                                      -946,
                                                      -893,
                                                      -843,
                                                      -795,
                                                      -751,
                                                      -709,
                                                      -669,
                                                      -631,
                                                      -596,
                                                      -563,
                                                      -531,
                                                      0x4602,
                                                      static_cast<std::int16_t>(0xCE8A),
                                                      static_cast<std::int16_t>(0xFEFF),
                                                      static_cast<std::int16_t>(0xDCED),
                                                      static_cast<std::int16_t>(0xA9CB),
                                                      0x6587};

using WaveBytes = std::array<std::uint8_t, 16>;
// Each byte packs two 4-bit samples, high nibble first, so a row is one 32-step wave cycle. The
// row is picked by the low nibble of a wave slot's envelope and copied to wave RAM at each note
// start.
constexpr std::array<WaveBytes, 10> waveInstruments{{
    {0x02, 0x46, 0x8A, 0xCE, 0xFF, 0xFE, 0xED, 0xDC, 0xCB, 0xA9, 0x87, 0x65, 0x44, 0x33, 0x22,
     0x11},
    {0x02, 0x46, 0x8A, 0xCE, 0xEF, 0xFF, 0xFE, 0xEE, 0xDD, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x22,
     0x11},
    {0x13, 0x69, 0xBD, 0xEE, 0xEE, 0xFF, 0xFF, 0xED, 0xDE, 0xFF, 0xFF, 0xEE, 0xEE, 0xDB, 0x96,
     0x31},
    {0x02, 0x46, 0x8A, 0xCD, 0xEF, 0xFE, 0xDE, 0xFF, 0xEE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32,
     0x10},
    {0x01, 0x23, 0x45, 0x67, 0x8A, 0xCD, 0xEE, 0xF7, 0x7F, 0xEE, 0xDC, 0xA8, 0x76, 0x54, 0x32,
     0x10},
    {0x00, 0x11, 0x22, 0x33, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xEE, 0xCC, 0xAA, 0x88, 0xAA, 0xCC,
     0xEE},
    {0x02, 0x46, 0x8A, 0xCE, 0xCB, 0xA9, 0x87, 0x65, 0xFF, 0xFE, 0xED, 0xDC, 0x44, 0x33, 0x22,
     0x11},
    {0xC0, 0xA9, 0x87, 0xF5, 0xFF, 0xFE, 0xED, 0xDC, 0x44, 0x33, 0x22, 0xF1, 0x02, 0x46, 0x8A,
     0xCE},
    {0x44, 0x33, 0x22, 0x1F, 0x00, 0x46, 0x8A, 0xCE, 0xF8, 0xFE, 0xED, 0xDC, 0xCB, 0xA9, 0x87,
     0x65},
    {0x11, 0x00, 0x00, 0x08, 0x00, 0x13, 0x57, 0x9A, 0xB4, 0xBA, 0xA9, 0x98, 0x87, 0x65, 0x43,
     0x21},
}};

// A noise instrument's entries: length (low nibble), NR42, NR43.
struct DrumEntry {
    // Only the low nibble counts. stepDrum waits that many frames plus one, then plays the next
    // entry on the frame after, so 0x27 puts the next entry nine frames later and 0x20 two frames
    // later.
    std::uint8_t length;
    std::uint8_t envelope;
    // Travels to NR43 as the low byte of the working frequency, since the noise channel has no
    // pitch of its own.
    std::uint8_t polynomial;
};
// Rows shorter than six entries are filled with zeros, so count is what tells stepDrum where the
// instrument ends. It must match the number of entries written in the row.
struct NoiseInstrument {
    std::array<DrumEntry, 6> entries;
    int count;
};
// Indexed by the numbers in drumKits below, whose highest is 37. Inserting or removing a row
// shifts the meaning of those numbers.
constexpr std::array<NoiseInstrument, 38> noiseInstruments{{
    {{{{0x20, 0x11, 0x00}}}, 1},
    {{{{0x20, 0xC1, 0x33}}}, 1},
    {{{{0x20, 0xB1, 0x33}}}, 1},
    {{{{0x20, 0xA1, 0x33}}}, 1},
    {{{{0x20, 0x81, 0x33}}}, 1},
    {{{{0x27, 0x84, 0x37},
       {0x26, 0x84, 0x36},
       {0x25, 0x83, 0x35},
       {0x24, 0x83, 0x34},
       {0x23, 0x82, 0x33},
       {0x22, 0x81, 0x32}}},
     6},
    {{{{0x20, 0x51, 0x2A}}}, 1},
    {{{{0x21, 0x41, 0x2B}, {0x20, 0x61, 0x2A}}}, 2},
    {{{{0x20, 0x81, 0x10}}}, 1},
    {{{{0x20, 0x82, 0x23}}}, 1},
    {{{{0x20, 0x82, 0x25}}}, 1},
    {{{{0x20, 0x82, 0x26}}}, 1},
    {{{{0x20, 0xA1, 0x10}}}, 1},
    {{{{0x20, 0xA2, 0x11}}}, 1},
    {{{{0x20, 0xA2, 0x50}}}, 1},
    {{{{0x20, 0xA1, 0x18}, {0x20, 0x31, 0x33}}}, 2},
    {{{{0x22, 0x91, 0x28}, {0x20, 0x71, 0x18}}}, 2},
    {{{{0x20, 0x91, 0x22}}}, 1},
    {{{{0x20, 0x71, 0x22}}}, 1},
    {{{{0x20, 0x61, 0x22}}}, 1},
    {{{{0x20, 0x11, 0x11}}}, 1},
    {{{}}, 0},
    {{{{0x20, 0x91, 0x33}}}, 1},
    {{{{0x20, 0x51, 0x32}}}, 1},
    {{{{0x20, 0x81, 0x31}}}, 1},
    {{{{0x20, 0x88, 0x6B}, {0x20, 0x71, 0x00}}}, 2},
    {{{{0x30, 0x91, 0x18}}}, 1},
    {{{{0x27, 0x92, 0x10}}}, 1},
    {{{{0x33, 0x91, 0x00}, {0x33, 0x11, 0x00}}}, 2},
    {{{{0x33, 0x91, 0x11}, {0x33, 0x11, 0x00}}}, 2},
    {{{{0x33, 0x88, 0x15}, {0x20, 0x65, 0x12}}}, 2},
    {{{{0x33, 0x51, 0x21}, {0x33, 0x11, 0x11}}}, 2},
    {{{{0x33, 0x51, 0x50}, {0x33, 0x11, 0x11}}}, 2},
    {{{{0x20, 0xA1, 0x31}}}, 1},
    {{{{0x20, 0x84, 0x12}}}, 1},
    {{{{0x33, 0x81, 0x00}, {0x33, 0x11, 0x00}}}, 2},
    {{{{0x33, 0x81, 0x21}, {0x33, 0x11, 0x11}}}, 2},
    {{{{0x20, 0xA8, 0x6B}, {0x20, 0x71, 0x00}}}, 2},
}};

// Kit k's instruments for drums 0-12 (drum 0 is never reached by a note).
constexpr std::array<std::array<std::uint8_t, 13>, 6> drumKits{{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
    {0, 1, 17, 18, 19, 5, 6, 7, 8, 9, 10, 11, 12},
    {21, 22, 23, 24, 25, 26, 20, 27, 28, 29, 21, 37, 34},
    {21, 20, 23, 24, 25, 33, 26, 35, 31, 32, 36, 37, 30},
    {0, 17, 18, 19, 27, 28, 29, 5, 6, 30, 24, 23, 37},
}};

// Commands a parse runs before it gives up on a channel that never reaches an event: the
// cartridge would hang there; a player ends the channel instead.
constexpr int commandsPerParseLimit = 100000;

// Slots 0-3 carry the music and 4-7 the effects, and both halves share the four sound channels:
// slots 2 and 6 both drive channel 2, counting from 0.
int hardwareChannel(int slot) {
    return slot % 4;
}

// NR51 holds one bit per channel for each side, in two nibbles. Slot 5 is channel 1, so its mask
// is 0x22: both sides on.
std::uint8_t defaultPanningMask(int slot) {
    return static_cast<std::uint8_t>(0x11 << hardwareChannel(slot));
}

// Addresses below 0x4000 lie in the fixed bank, those up to 0x7FFF in the song's bank. In bank
// 0x3A, address 0x4100 becomes 0x3A x 0x4000 + 0x100 = 0xE8100.
std::int32_t fileOffset(const GbFramePlayer& player, std::uint16_t address) {
    if (address < 0x4000) {
        return address;
    }
    if (address < 0x8000) {
        return player.bank * 0x4000 + (address - 0x4000);
    }
    // Work RAM and the like: nothing of the song lies there.
    return -1;
}

// An address outside the ROM area reads as 0, which parse takes for a note byte rather than a
// command. In the ordinary note mode that is a rest of one unit.
std::uint8_t readData(const GbFramePlayer& player, std::uint16_t address) {
    const std::int32_t offset = fileOffset(player, address);
    return offset < 0 ? 0 : readByte(*player.rom, offset);
}

std::uint8_t nextByte(GbFramePlayer& player, GbFrameSlot& slot) {
    return readData(player, slot.address++);
}

// The low byte is read in a statement of its own because C++ does not fix the order in which the
// two sides of | are evaluated, and each read moves the address on.
std::uint16_t nextWord(GbFramePlayer& player, GbFrameSlot& slot) {
    const std::uint8_t low = nextByte(player, slot);
    return static_cast<std::uint16_t>(low | nextByte(player, slot) << 8);
}

// The tempo command and the pitch offset command store their words high byte first, unlike the
// addresses in the stream.
std::uint16_t nextBigEndianWord(GbFramePlayer& player, GbFrameSlot& slot) {
    const std::uint8_t high = nextByte(player, slot);
    return static_cast<std::uint16_t>(high << 8 | nextByte(player, slot));
}

// Overwrites the whole slot, so tempo, loop, call and vibrato state from an earlier use cannot
// leak into the new stream.
void loadSlot(GbFrameSlot& slot, int index, std::uint16_t address) {
    slot = GbFrameSlot{};
    slot.address = address;
    slot.panningMask = defaultPanningMask(index);
    slot.active = true;
}

// The tempo counts in 1/256 frame per tick, and the part below a whole frame is carried into the
// next event so that rounding does not add up. With unit length 12 and tempo 144, one-unit notes
// come to 1728 each: 6 frames with 192 carried, then 7, 7 and 7, together the exact 27.
void setDuration(GbFrameSlot& slot, int units) {
    // The product is cut to eight bits: 16 units of length 16 make 256, which becomes 0.
    // playGbFrame then gives the event a single frame.
    const auto a = static_cast<std::uint8_t>(slot.unitLength * units);
    const auto p = static_cast<std::uint16_t>(slot.tempo * a + slot.fraction);
    slot.framesLeft = static_cast<std::uint8_t>(p >> 8);
    slot.fraction = static_cast<std::uint8_t>(p & 0xFF);
}

// A tempo belongs to the whole music half or the whole effects half. Clearing every carried
// fraction lets the four slots round alike from here on, while events already running keep the
// frames they were given.
void setGroupTempo(GbFramePlayer& player, int slot, std::uint16_t tempo) {
    const int first = slot < 4 ? 0 : 4;
    for (int s = first; s < first + 4; ++s) {
        player.slots[static_cast<std::size_t>(s)].tempo = tempo;
        player.slots[static_cast<std::size_t>(s)].fraction = 0;
    }
}

// Needs framesLeft and frequency of the new note, so noteEvent calls it after setting both. A note
// of 20 frames with parameter 4 slides over 16 frames.
void setUpSlide(GbFrameSlot& slot) {
    int frames = slot.framesLeft - slot.slideParameter;
    if (frames <= 0) {
        // A frame count of 0 hangs the cartridge; a slide of one frame is as close as it gets.
        frames = 1;
    }
    const std::uint16_t f = slot.frequency;
    const std::uint16_t g = slot.slideTarget;
    // The high bytes are compared after a borrow from the low bytes, which settles the direction
    // when they are equal: from 0x700 to 0x710 the borrow makes it 6 < 7, so up, while from 0x710
    // to 0x700 it is 7 < 7, so down.
    const int borrow = (f & 0xFF) < (g & 0xFF) ? 1 : 0;
    slot.slideUp = (((f >> 8) - borrow) & 0xFF) < (g >> 8);
    std::uint32_t distance = 0;
    if (slot.slideUp) {
        // The extra 512 is the kept borrow quirk. From 0x6F0 to 0x710 the distance is 0x20 + 512 =
        // 544, and over 16 frames the step becomes 544 / 16 + 1 = 35 instead of 3.
        distance = static_cast<std::uint16_t>(g - f) + ((g & 0xFF) < (f & 0xFF) ? 512u : 0u);
    } else {
        distance = static_cast<std::uint16_t>(f - g);
    }
    slot.slideStep = static_cast<std::uint8_t>(distance / static_cast<std::uint32_t>(frames) + 1);
    // The remainder is smaller than the frame count, so it fits the byte. stepSlide uses it
    // differently for the two directions.
    slot.slideFraction = static_cast<std::uint8_t>(distance % static_cast<std::uint32_t>(frames));
    slot.slideAccumulator = 0;
}

void endChannel(GbFramePlayer& player, int index, GbFrameWrites& writes) {
    GbFrameSlot& slot = player.slots[static_cast<std::size_t>(index)];
    // The first effects slot also clears what the effects set up for others: the sweep, the pitch
    // offsets of slots 5 and 7, and the priority that mutes the music.
    if (index == 4) {
        writes.push_back({NR10, 0x00});
        player.slots[5].pitchOffset = 0;
        player.slots[5].pitchOffsetOn = false;
        player.slots[7].pitchOffset = 0;
        player.slots[7].pitchOffsetOn = false;
        player.sfxPriority = false;
    }
    // playGbFrame skips an inactive slot from the next frame on, so the rest flag set here is the
    // last chance to silence the channel. The current frame still reaches output with it.
    slot.active = false;
    slot.rest = true;
}

// Turns a byte below 0xD0 into one timed event. Three readings exist: a raw effect note with its
// own envelope and frequency, a drum number in noise mode, and a pitch nibble otherwise. Each sets
// the duration first, so the slot keeps time even where nothing sounds.
void noteEvent(GbFramePlayer& player, int index, std::uint8_t byte) {
    GbFrameSlot& slot = player.slots[static_cast<std::size_t>(index)];
    if (slot.sfxNoteMode) {
        // Here the whole byte is the length, 1 to 208 units, and the register values follow it in
        // the stream.
        setDuration(slot, byte + 1);
        slot.envelope = nextByte(player, slot);
        const std::uint8_t low = nextByte(player, slot);
        // A noise note has no high frequency byte in the stream. Reading one would take the next
        // event's first byte and put the rest of the stream out of step.
        const std::uint8_t high = hardwareChannel(index) != 3 ? nextByte(player, slot) : 0;
        slot.frequency = static_cast<std::uint16_t>(low | high << 8);
        slot.start = true;
        return;
    }
    // Byte 0x35 is pitch 3 for 5 + 1 = 6 units.
    setDuration(slot, (byte & 0x0F) + 1);
    if (slot.noiseMode) {
        // The drum state is shared, so a music drum would cut into the effect that holds the noise
        // channel. The duration is already set, so the music stays in time.
        if (index == 3 && player.slots[7].active) {
            return;
        }
        const int instrument = byte >> 4;
        // Drum 0 is a pause: no rest flag is set, so the previous drum goes on through its
        // remaining entries.
        if (instrument == 0 || hardwareChannel(index) != 3) {
            return;
        }
        const std::uint8_t kit = index < 4 ? player.musicDrumKit : player.sfxDrumKit;
        // Kits past the six the engine has would read what follows its table.
        player.drumInstrument =
            drumKits[kit % drumKits.size()][static_cast<std::size_t>(instrument)];
        // With the entry and the wait at 0, stepDrum plays the first entry later in this same
        // frame, since playGbFrame calls it after parse.
        player.drumEntry = 0;
        player.drumWait = 0;
        // An instrument of no entries starts nothing: the last drum rings on.
        const bool sounds =
            noiseInstruments[static_cast<std::size_t>(player.drumInstrument)].count > 0;
        if (player.onNote && sounds) {
            player.onNote({player.frame, index, 0, instrument, 0});
        }
        return;
    }
    const int pitch = byte >> 4;
    if (pitch == 0) {
        slot.rest = true;
        return;
    }
    slot.frequency = gbFrameLookup(slot.octave, pitch, slot.transposition);
    slot.start = true;
    // Only a slide command read just before this note can have set the flag, because playGbFrame
    // clears it ahead of each parse.
    if (slot.slideOn) {
        setUpSlide(slot);
    }
    if (player.onNote) {
        player.onNote(
            {player.frame, index, slot.frequency, 0, pitch + (slot.transposition & 0x0F)});
    }
}

// A counted loop: one flag and one counter per slot.
void soundLoop(GbFramePlayer& player, GbFrameSlot& slot) {
    // Count and target are read on each pass, even when the loop is already running, so that the
    // address stands behind them when the loop falls through.
    const std::uint8_t count = nextByte(player, slot);
    const std::uint16_t target = nextWord(player, slot);
    if (!slot.loopActive) {
        // A count of 0 jumps back forever and leaves the loop flag alone.
        if (count == 0) {
            slot.address = target;
            return;
        }
        slot.loopActive = true;
        // The body has already played once when the command is first met. Count 3 sets the counter
        // to 2, jumps at 2 and at 1, and falls through at 0: three plays in all.
        slot.loopCounter = static_cast<std::uint8_t>(count - 1);
    }
    if (slot.loopCounter == 0) {
        slot.loopActive = false;
        return;
    }
    --slot.loopCounter;
    slot.address = target;
}

// Follows two steps: the pointer leads to a header entry address, and the entry there has the
// three-byte form of a song header, with a slot number in the low bits and then a stream address.
void restartChannel(GbFramePlayer& player, std::uint16_t pointer) {
    const auto entryAddress =
        static_cast<std::uint16_t>(readData(player, pointer) | readData(player, pointer + 1) << 8);
    const std::uint8_t first = readData(player, entryAddress);
    const auto address = static_cast<std::uint16_t>(readData(player, entryAddress + 1) |
                                                    readData(player, entryAddress + 2) << 8);
    const int index = first & 7;
    // The slot named may be the one being parsed. Its address is then replaced and parse goes on
    // in the new stream; otherwise the caller continues behind its command.
    loadSlot(player.slots[static_cast<std::size_t>(index)], index, address);
}

// Executes commands until a note event, a rest or the end of the channel.
void parse(GbFramePlayer& player, int index, GbFrameWrites& writes) {
    GbFrameSlot& slot = player.slots[static_cast<std::size_t>(index)];
    for (int executed = 0; executed < commandsPerParseLimit; ++executed) {
        const std::uint8_t byte = nextByte(player, slot);
        // This bound also keeps the high nibble at 12 or less, which is what makes it a valid
        // index into the 13 entries of a drum kit row.
        if (byte < 0xD0) {
            noteEvent(player, index, byte);
            return;
        }
        if (byte <= 0xD7) {
            // A higher number is a lower octave, because gbFrameLookup shifts the period down less
            // as it grows.
            slot.octave = byte & 7;
            continue;
        }
        switch (byte) {
        case 0xD8:
            slot.unitLength = nextByte(player, slot);
            // On the noise channel the command is one byte shorter, as drums bring their own
            // envelopes.
            if (hardwareChannel(index) != 3) {
                slot.envelope = nextByte(player, slot);
            }
            break;
        case 0xD9:
            slot.transposition = nextByte(player, slot);
            break;
        case 0xDA:
            setGroupTempo(player, index, nextBigEndianWord(player, slot));
            break;
        case 0xDB:
            slot.duty = static_cast<std::uint8_t>((nextByte(player, slot) & 3) << 6);
            break;
        case 0xDC:
            slot.envelope = nextByte(player, slot);
            break;
        case 0xDD:
            player.sweepByte = nextByte(player, slot);
            slot.sweepWrite = true;
            break;
        case 0xDE: {
            const std::uint8_t pattern = nextByte(player, slot);
            slot.dutyPatternOn = true;
            // Stored rotated right by two because playGbFrame rotates left by two before using it,
            // already in this frame. Pattern 0x1B is kept as 0xC6, turns back into 0x1B, and gives
            // duties 0, 1, 2, 3 on successive frames.
            slot.dutyPattern = static_cast<std::uint8_t>(pattern >> 2 | pattern << 6);
            slot.duty = static_cast<std::uint8_t>((pattern & 3) << 6);
            break;
        }
        case 0xDF:
            slot.sfxNoteMode = !slot.sfxNoteMode;
            break;
        case 0xE0: {
            slot.slideParameter = nextByte(player, slot);
            const std::uint8_t target = nextByte(player, slot);
            // The target takes the transposition in force now, so a transposition command between
            // this one and the note would move the note but not its target.
            slot.slideTarget = gbFrameLookup(target >> 4, target & 0x0F, slot.transposition);
            slot.slideOn = true;
            break;
        }
        case 0xE1: {
            slot.vibratoDelay = nextByte(player, slot);
            slot.vibratoDelayCounter = slot.vibratoDelay;
            const std::uint8_t shape = nextByte(player, slot);
            slot.vibratoExtent = shape >> 4;
            // An odd extent gives the larger half to the upward move: extent 5 is 3 up and 2 down
            // around the note.
            slot.vibratoUp = static_cast<std::uint8_t>((slot.vibratoExtent + 1) / 2);
            slot.vibratoDown = static_cast<std::uint8_t>(slot.vibratoExtent / 2);
            slot.vibratoRate = shape & 0x0F;
            slot.vibratoRateCounter = slot.vibratoRate;
            slot.vibratoGoesDown = false;
            slot.vibratoOn = true;
            break;
        }
        case 0xE2:
        case 0xE7:
        case 0xE8:
            nextByte(player, slot);
            break;
        case 0xE3:
        case 0xF0:
            // A toggle whose length depends on its direction: the kit byte follows only when noise
            // mode is switched on.
            if (!slot.noiseMode) {
                const std::uint8_t kit = nextByte(player, slot);
                (byte == 0xE3 ? player.musicDrumKit : player.sfxDrumKit) = kit;
                slot.noiseMode = true;
            } else {
                slot.noiseMode = false;
            }
            break;
        case 0xE4:
            // The AND keeps a slot to its own channel's two bits, whatever else the byte has set.
            slot.panningMask = defaultPanningMask(index) & nextByte(player, slot);
            break;
        case 0xE5:
            player.masterVolume = nextByte(player, slot);
            break;
        case 0xE6:
            slot.pitchOffsetOn = true;
            slot.pitchOffset = nextBigEndianWord(player, slot);
            break;
        case 0xE9: {
            // The change is signed: 0xFE lowers the tempo by 2. It starts from this slot's tempo
            // and sets the result for the whole half.
            const auto change = static_cast<std::int8_t>(nextByte(player, slot));
            setGroupTempo(player, index, static_cast<std::uint16_t>(slot.tempo + change));
            break;
        }
        case 0xEA:
            restartChannel(player, nextWord(player, slot));
            break;
        case 0xEB:
            // Another song: the music never asks for one.
            nextWord(player, slot);
            break;
        case 0xEC:
            player.sfxPriority = true;
            break;
        case 0xED:
            player.sfxPriority = false;
            break;
        case 0xEE:
            // The game's own flags are 0 while music plays: never taken.
            nextWord(player, slot);
            break;
        case 0xEF: {
            // Read in mono as well, since the stream must move past it either way.
            const std::uint8_t sides = nextByte(player, slot);
            if (player.stereo) {
                slot.panningMask = defaultPanningMask(index) & sides;
            }
            break;
        }
        case 0xFA:
            slot.condition = nextByte(player, slot);
            break;
        case 0xFB: {
            const std::uint8_t wanted = nextByte(player, slot);
            const std::uint16_t target = nextWord(player, slot);
            // Both operands are taken before the test, so a failed condition continues at the next
            // command.
            if (wanted == slot.condition) {
                slot.address = target;
            }
            break;
        }
        case 0xFC:
            slot.address = nextWord(player, slot);
            break;
        case 0xFD:
            soundLoop(player, slot);
            break;
        case 0xFE: {
            const std::uint16_t target = nextWord(player, slot);
            // Saved after the target has been read, so the return lands behind the call. A call
            // made inside a call overwrites it: the first 0xFF then returns to the inner place,
            // and the next one ends the channel.
            slot.returnAddress = slot.address;
            slot.inCall = true;
            slot.address = target;
            break;
        }
        case 0xFF:
            if (slot.inCall) {
                slot.inCall = false;
                slot.address = slot.returnAddress;
                break;
            }
            endChannel(player, index, writes);
            return;
        default:
            // $F1-$F9: nothing.
            break;
        }
    }
    // Reached only when the command limit runs out, for example on a jump to itself.
    endChannel(player, index, writes);
}

// Moves the slot's own frequency one frame towards the target. A step that would pass the target
// is dropped and ends the slide, so the pitch stays at the last value before it; landing exactly
// on it is accepted.
void stepSlide(GbFrameSlot& slot) {
    if (slot.slideUp) {
        auto next = static_cast<std::uint32_t>(slot.frequency + slot.slideStep);
        // The remainder gathers in a byte, and each overflow adds one more unit. With 200 the sums
        // are 200, then 400, which carries and leaves 144.
        const unsigned sum = slot.slideAccumulator + slot.slideFraction;
        slot.slideAccumulator = static_cast<std::uint8_t>(sum);
        if (sum > 0xFF) {
            ++next;
        }
        if (next > slot.slideTarget) {
            slot.slideOn = false;
            slot.slideUp = false;
            return;
        }
        slot.frequency = static_cast<std::uint16_t>(next);
    } else {
        // Downwards the remainder is not gathered but shifted out bit by bit, highest first: 0xA0
        // adds one on the first and third frames and nothing after that.
        const int extra = slot.slideFraction >> 7;
        slot.slideFraction = static_cast<std::uint8_t>(slot.slideFraction << 1);
        const auto next = static_cast<std::uint16_t>(slot.frequency - slot.slideStep - extra);
        if (next < slot.slideTarget) {
            slot.slideOn = false;
            slot.slideUp = false;
            return;
        }
        slot.frequency = next;
    }
    slot.frequencyChanged = true;
    slot.dutyChanged = true;
}

// One frame's view of a slot. Pitch offset, vibrato, duty pattern and drums change this copy, so
// their effects do not pile up in the slot from frame to frame.
struct Working {
    std::uint8_t duty;
    std::uint8_t envelope;
    std::uint16_t frequency;
};

void stepVibrato(GbFrameSlot& slot, Working& working) {
    if (slot.vibratoDelayCounter > 0) {
        --slot.vibratoDelayCounter;
        return;
    }
    if (slot.vibratoExtent == 0) {
        return;
    }
    // The counter runs from the rate down to 0 before a move, so rate 2 moves the pitch on every
    // third frame.
    if (slot.vibratoRateCounter > 0) {
        --slot.vibratoRateCounter;
        return;
    }
    slot.vibratoRateCounter = slot.vibratoRate;
    const int low = working.frequency & 0xFF;
    // The low byte is clamped rather than carried into the high one: 0xFE plus 3 gives 0xFF. Since
    // the copy starts from the plain note each time, moves alternate above and below it rather
    // than drifting.
    const int changed = slot.vibratoGoesDown ? std::max(0, low - slot.vibratoDown)
                                             : std::min(0xFF, low + slot.vibratoUp);
    working.frequency = static_cast<std::uint16_t>((working.frequency & 0xFF00) | changed);
    slot.vibratoGoesDown = !slot.vibratoGoesDown;
    slot.vibratoChanged = true;
}

void stepDrum(GbFramePlayer& player, int index, GbFrameSlot& slot, Working& working) {
    // Both noise slots would otherwise advance the one shared drum in the same frame, and it would
    // run at double speed.
    if (index == 3 && player.slots[7].active && player.slots[7].noiseMode) {
        return;
    }
    if (player.drumWait > 0) {
        --player.drumWait;
        return;
    }
    if (player.drumInstrument < 0) {
        return;
    }
    const NoiseInstrument& instrument =
        noiseInstruments[static_cast<std::size_t>(player.drumInstrument)];
    // Past the last entry nothing more is triggered, and the sound fades by its own envelope.
    if (player.drumEntry >= instrument.count) {
        return;
    }
    const DrumEntry& entry = instrument.entries[static_cast<std::size_t>(player.drumEntry++)];
    player.drumWait = static_cast<std::uint8_t>((entry.length & 0x0F) + 1);
    // Replaces whatever the slot's envelope, pitch offset or vibrato had put into the copy, which
    // is why playGbFrame steps the drum last.
    working.envelope = entry.envelope;
    working.frequency = entry.polynomial;
    slot.start = true;
}

void write(GbFrameWrites& writes, std::uint8_t address, std::uint8_t value) {
    writes.push_back({address, value});
}

// The mask drops the channel's own status bit and keeps bit 7, the power switch: 0x8E clears bit 0
// for the first channel. Without a reader the register's value is unknown, so nothing is written.
void restNr52(const GbFramePlayer& player, GbFrameWrites& writes, std::uint8_t mask) {
    if (player.readNr52) {
        write(writes, NR52, static_cast<std::uint8_t>(player.readNr52() & mask));
    }
}

// Writes registers only for events of this frame, as the sound hardware holds its values in
// between. The branches are ranked: a rest outweighs a start, and a start outweighs slide, vibrato
// and duty changes, because it writes those values anyway.
void output(GbFramePlayer& player, const GbFrameSlot& slot, int index, const Working& working,
            GbFrameWrites& writes) {
    // The low six bits are the length counter's field, filled with ones beside the duty.
    const auto duty = static_cast<std::uint8_t>(working.duty | 0x3F);
    const auto low = static_cast<std::uint8_t>(working.frequency & 0xFF);
    const auto high = static_cast<std::uint8_t>(working.frequency >> 8);
    switch (hardwareChannel(index)) {
    case 0:
        if (slot.sweepWrite) {
            write(writes, NR10, player.sweepByte);
        }
        if (slot.rest) {
            restNr52(player, writes, 0x8E);
            // An envelope of 0x08 means volume 0 with the converter still on, and the trigger in
            // the last register makes it take effect at once.
            for (const auto& [address, value] :
                 {std::pair{NR10, 0x00}, {NR11, 0x00}, {NR12, 0x08}, {NR13, 0x00}, {NR14, 0x80}}) {
                write(writes, address, static_cast<std::uint8_t>(value));
            }
        } else if (slot.start) {
            write(writes, NR11, duty);
            write(writes, NR12, working.envelope);
            write(writes, NR13, low);
            // The trigger bit goes out last, after duty, envelope and low frequency byte, so the
            // note starts with all of them in place.
            write(writes, NR14, static_cast<std::uint8_t>(high | 0x80));
        } else if (slot.frequencyChanged) {
            write(writes, NR13, low);
            // No trigger bit here: the pitch moves while the note's envelope runs on.
            write(writes, NR14, high);
            if (slot.dutyChanged) {
                write(writes, NR11, duty);
            }
        } else if (slot.vibratoChanged) {
            write(writes, NR11, duty);
            // Vibrato never changes the high byte, so the low register is enough.
            write(writes, NR13, low);
        } else if (slot.dutyChanged) {
            write(writes, NR11, duty);
        }
        break;
    case 1:
        if (slot.rest) {
            restNr52(player, writes, 0x8D);
            // The block is written as five addresses to match the other channels, although the
            // second channel has no sweep register at 0x15.
            for (const auto& [address, value] :
                 {std::pair{0x15, 0x00}, {0x16, 0x00}, {0x17, 0x08}, {0x18, 0x00}, {0x19, 0x80}}) {
                write(writes, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(value));
            }
        } else if (slot.start) {
            write(writes, NR21, duty);
            write(writes, NR22, working.envelope);
            write(writes, NR23, low);
            write(writes, NR24, static_cast<std::uint8_t>(high | 0x80));
        } else if (slot.vibratoChanged) {
            write(writes, NR21, duty);
            write(writes, NR23, low);
        } else if (slot.dutyChanged) {
            write(writes, NR21, duty);
        }
        break;
    case 2:
        if (slot.rest) {
            restNr52(player, writes, 0x8B);
            for (const auto& [address, value] :
                 {std::pair{NR30, 0x00}, {NR31, 0x00}, {NR32, 0x08}, {NR33, 0x00}, {NR34, 0x80}}) {
                write(writes, address, static_cast<std::uint8_t>(value));
            }
        } else if (slot.start) {
            write(writes, NR31, 0x3F);
            // The channel is switched off while its wave RAM is filled, as access during playback
            // is unreliable, and on again before the trigger.
            write(writes, NR30, 0x00);
            const std::size_t wave = working.envelope & 0x0F;
            for (std::size_t i = 0; i < 16; ++i) {
                // Waves past the ten the engine has read what follows its table: silence here.
                const std::uint8_t value =
                    wave < waveInstruments.size() ? waveInstruments[wave][i] : 0;
                write(writes, static_cast<std::uint8_t>(waveRam + i), value);
            }
            // Bits 4-5 of the envelope land on the volume bits 5-6 of NR32. Envelope 0x14 means
            // wave 4 with 0x20, full volume.
            write(writes, NR32, static_cast<std::uint8_t>((working.envelope & 0xF0) << 1));
            write(writes, NR30, 0x80);
            write(writes, NR33, low);
            write(writes, NR34, static_cast<std::uint8_t>(high | 0x80));
        } else if (slot.vibratoChanged) {
            write(writes, NR33, low);
        }
        break;
    default:
        if (slot.rest) {
            restNr52(player, writes, 0x87);
            for (const auto& [address, value] :
                 {std::pair{0x1F, 0x00}, {0x20, 0x00}, {0x21, 0x08}, {0x22, 0x00}, {0x23, 0x80}}) {
                write(writes, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(value));
            }
        } else if (slot.start) {
            write(writes, NR41, 0x3F);
            write(writes, NR42, working.envelope);
            write(writes, NR43, low);
            write(writes, NR44, 0x80);
        }
        break;
    }
}

// Runs for covered slots too, so a music note that begins under an effect is not started late when
// the effect ends; the channel waits for the music's next event.
void clearEvents(GbFrameSlot& slot) {
    slot.start = false;
    slot.rest = false;
    slot.frequencyChanged = false;
    slot.dutyChanged = false;
    slot.vibratoChanged = false;
    slot.sweepWrite = false;
}

bool anySfxActive(const GbFramePlayer& player) {
    for (int s = 4; s < 8; ++s) {
        if (player.slots[static_cast<std::size_t>(s)].active) {
            return true;
        }
    }
    return false;
}

} // namespace

// The transposition's high nibble is added to the octave and its low nibble to the pitch. Octave
// 4, pitch 1 with no transposition takes -2004, shifts it right by 3 to -251, and keeps eleven
// bits: 1797, the register value for a period of 251.
std::uint16_t gbFrameLookup(int octave, int pitch, std::uint8_t transposition) {
    const int k = (transposition >> 4) + octave;
    const auto i = static_cast<std::size_t>(pitch + (transposition & 0x0F));
    int word = i < frequencyTable.size() ? frequencyTable[i] : 0;
    // At 7 and above the table word is used unshifted, so no octave lies below the table's own.
    if (k < 7) {
        word >>= 7 - k;
    }
    return static_cast<std::uint16_t>(word & 0x07FF);
}

void initialiseGbFramePlayer(GbFramePlayer& player, GbFrameWrites& writes) {
    write(writes, NR50, 0x00);
    write(writes, NR51, 0x00);
    // Power comes on before the channel blocks are written, as the hardware ignores writes to them
    // while it is off.
    write(writes, NR52, 0x80);
    for (const std::uint8_t block : {0x10, 0x15, 0x1A, 0x1F}) {
        const std::uint8_t values[5] = {0x00, 0x00, 0x08, 0x00, 0x80};
        for (std::uint8_t i = 0; i < 5; ++i) {
            write(writes, static_cast<std::uint8_t>(block + i), values[i]);
        }
    }
    player.slots = {};
    player.masterVolume = 0x77;
    player.musicDrumKit = 0;
    player.sfxDrumKit = 0;
    player.drumInstrument = -1;
    player.drumEntry = 0;
    player.drumWait = 0;
    player.sweepByte = 0;
    player.sfxPriority = false;
}

bool startGbFrameSong(GbFramePlayer& player, const RomImage& rom, std::int32_t bank,
                      std::int32_t headerOffset) {
    // Only the pointer is kept, so the ROM image must outlive the playing of the song.
    player.rom = &rom;
    player.bank = bank;
    // The top two bits of the first header byte hold the number of entries less one: 0xC0 means
    // four. The same byte's low three bits name the first entry's slot.
    const int count = (readByte(rom, headerOffset) >> 6) + 1;
    for (int entry = 0; entry < count; ++entry) {
        const std::int64_t at = headerOffset + 3 * entry;
        const std::uint8_t first = readByte(rom, at);
        const auto address =
            static_cast<std::uint16_t>(readByte(rom, at + 1) | readByte(rom, at + 2) << 8);
        const int index = first & 7;
        // Only the slots named by the header are loaded. Others keep their state, so a clean start
        // needs initialiseGbFramePlayer first.
        loadSlot(player.slots[static_cast<std::size_t>(index)], index, address);
    }
    player.drumInstrument = -1;
    player.drumEntry = 0;
    player.drumWait = 0;
    player.musicDrumKit = 0;
    return count > 0;
}

// Advances every active slot by one frame and appends the register writes in slot order. Per slot,
// the order is event, slide, duty pattern, pitch offset, vibrato, drum, output. Covered music
// slots go through all of it but the output, which keeps the music in time beneath an effect.
void playGbFrame(GbFramePlayer& player, GbFrameWrites& writes) {
    std::uint8_t routing = 0;
    for (int index = 0; index < 8; ++index) {
        GbFrameSlot& slot = player.slots[static_cast<std::size_t>(index)];
        if (!slot.active) {
            continue;
        }
        // An event of 3 frames counts 3, 2, 1 and the next parse comes on the third frame after
        // it. Counts of 0 and 1 both last a single frame.
        if (slot.framesLeft >= 2) {
            --slot.framesLeft;
        } else {
            slot.vibratoDelayCounter = slot.vibratoDelay;
            // Cleared before the parse, not after, so that a slide command read there survives
            // until its note.
            slot.slideOn = false;
            parse(player, index, writes);
        }
        if (slot.slideOn) {
            stepSlide(slot);
        }
        Working working{slot.duty, slot.envelope, slot.frequency};
        if (slot.dutyPatternOn) {
            slot.dutyPattern =
                static_cast<std::uint8_t>(slot.dutyPattern << 2 | slot.dutyPattern >> 6);
            working.duty = slot.dutyPattern & 0xC0;
            slot.dutyChanged = true;
        }
        if (slot.pitchOffsetOn) {
            // Added to the copy in 16 bits, so a large offset works as a negative one: 0xFFFF
            // lowers the frequency by 1.
            working.frequency = static_cast<std::uint16_t>(working.frequency + slot.pitchOffset);
        }
        if (slot.vibratoOn) {
            stepVibrato(slot, working);
        }
        if (slot.noiseMode) {
            stepDrum(player, index, slot, working);
        }
        // The rest flag outranks a start in output, so the music is silenced on all channels, not
        // just those the effects use.
        if (player.sfxPriority && index < 4 && anySfxActive(player)) {
            slot.rest = true;
        }
        // The effects slot four places up drives the same channel and takes it over while active.
        const bool covered = index < 4 && player.slots[static_cast<std::size_t>(index + 4)].active;
        if (!covered) {
            output(player, slot, index, working, writes);
            routing |= slot.panningMask;
        }
        clearEvents(slot);
    }
    write(writes, NR50, player.masterVolume);
    // Written after the loop because the routing is gathered from every slot that had its output.
    // A channel without one is switched off on both sides.
    write(writes, NR51, routing);
    ++player.frame;
}

// Effects slots are left out, so this turns false while an effect may still be sounding.
bool gbFrameMusicPlaying(const GbFramePlayer& player) {
    for (int s = 0; s < 4; ++s) {
        if (player.slots[static_cast<std::size_t>(s)].active) {
            return true;
        }
    }
    return false;
}

// Condenses the state that decides what comes next into one number, to be taken between frames.
// The frame count is left out, so the same state reached at two different times gives the same
// value. A new field that lasts across frames has to be added here, or two differing states may
// look equal.
std::uint64_t gbFramePlayerFingerprint(const GbFramePlayer& player) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 0x100000001B3ULL;
        // The multiplication carries differences only upwards; the shift brings them back to the
        // low bits.
        hash ^= hash >> 29;
    };
    for (const GbFrameSlot& s : player.slots) {
        mix(s.active);
        // What an inactive slot still holds has no influence on playing, so only its flag counts.
        if (!s.active) {
            continue;
        }
        // The event flags are missing because playGbFrame has cleared them by the end of a slot's
        // turn, and the two vibrato halves because they follow from the extent.
        for (std::uint64_t v : {std::uint64_t{s.address},
                                std::uint64_t{s.returnAddress},
                                std::uint64_t{s.inCall},
                                std::uint64_t{s.loopActive},
                                std::uint64_t{s.loopCounter},
                                std::uint64_t{s.sfxNoteMode},
                                std::uint64_t{s.noiseMode},
                                std::uint64_t{s.condition},
                                std::uint64_t{s.duty},
                                std::uint64_t{s.envelope},
                                std::uint64_t{s.frequency},
                                std::uint64_t{s.octave},
                                std::uint64_t{s.transposition},
                                std::uint64_t{s.framesLeft},
                                std::uint64_t{s.fraction},
                                std::uint64_t{s.tempo},
                                std::uint64_t{s.unitLength},
                                std::uint64_t{s.panningMask},
                                std::uint64_t{s.dutyPatternOn},
                                std::uint64_t{s.dutyPattern},
                                std::uint64_t{s.vibratoOn},
                                std::uint64_t{s.vibratoDelay},
                                std::uint64_t{s.vibratoDelayCounter},
                                std::uint64_t{s.vibratoExtent},
                                std::uint64_t{s.vibratoRate},
                                std::uint64_t{s.vibratoRateCounter},
                                std::uint64_t{s.vibratoGoesDown},
                                std::uint64_t{s.slideOn},
                                std::uint64_t{s.slideParameter},
                                std::uint64_t{s.slideUp},
                                std::uint64_t{s.slideTarget},
                                std::uint64_t{s.slideStep},
                                std::uint64_t{s.slideFraction},
                                std::uint64_t{s.slideAccumulator},
                                std::uint64_t{s.pitchOffsetOn},
                                std::uint64_t{s.pitchOffset}}) {
            mix(v);
        }
    }
    // The drum number is raised by one so that -1, no drum yet, becomes 0 instead of a huge
    // unsigned value.
    for (std::uint64_t v :
         {std::uint64_t{player.masterVolume}, std::uint64_t{player.musicDrumKit},
          std::uint64_t{player.sfxDrumKit}, static_cast<std::uint64_t>(player.drumInstrument + 1),
          static_cast<std::uint64_t>(player.drumEntry), std::uint64_t{player.drumWait},
          std::uint64_t{player.sweepByte}, std::uint64_t{player.sfxPriority}}) {
        mix(v);
    }
    return hash;
}

} // namespace vemmo

// The GBC demo cartridge: a Game Boy header with our code in the manufacturer field, the song
// table of banked pointers, and each song's channel header and command streams in a switchable
// bank, written the way the GB sound engine reads them.
#include "make_demo/cartridge.h"
#include "make_demo/song_assembly.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace vemmo::demo {

namespace {

// 16 KB, the size of the window at 0x4000 through which a switchable bank is seen.
constexpr std::size_t bankSize = 0x4000;
// The song table holds the bank number in a single byte.
constexpr int maxBank = 0xFF;
// A note keeps its length minus one in four bits.
constexpr int longestNote = 16;
// The header and the few bytes of code after it.
constexpr std::size_t bankZeroCodeEnd = 0x153;
// One tick lasts T / 256 frames of 1 / 59.7275 s and a quarter note is 48 ticks, so a tempo of
// B quarter notes per minute is T = 60 x 256 x 59.7275 / (48 B).
constexpr double tempoPerBpm = 60.0 * 256.0 * 59.7275 / 48.0;

enum class Channel { Square1, Square2, Wave, Noise };

struct ChannelInfo {
    const char* name;
    Channel channel;
    // Key of pitch C at octave 0.
    int baseKey;
};

// The position in this table is the channel number written into the song header, and channelOf
// relies on the same order, so entries must not be moved. The noise channel's base key is not
// used, as its words are drum names.
constexpr ChannelInfo channelInfos[] = {
    {"square1", Channel::Square1, 36},
    {"square2", Channel::Square2, 36},
    {"wave", Channel::Wave, 24},
    {"noise", Channel::Noise, 0},
};

// Lengths are counted in the channel's units, of which "speed" ticks make one: with speed 12 a
// unit is a sixteenth note, and s e q h w are 1 2 4 8 16 units.
int gbLength(const SourcePlace& place, const std::string& word) {
    // A number counts units directly and may go up to 1000: rest() cuts long ones up, while note()
    // refuses more than 16.
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        return parseIntegerIn(place, word, 1, 1000);
    }
    // The parsed length counts 6 to a sixteenth: q is 24 and gives 4 units, a dotted e is 18 and
    // gives 3. A length of 9 would fall between two units and is refused.
    const auto quarterUnits = parseLengthWord(word);
    if (!quarterUnits || *quarterUnits % 6 != 0) {
        throw SourceError(place, "\"" + word +
                                     "\" is no GB length (1 to 16 units, or s e q h w "
                                     "and their dotted forms)");
    }
    return *quarterUnits / 6;
}

// Turns the lines of one block into its stream within the SongCode: the command bytes, the time
// items that checkSongTiming follows, and the fixups that linkSong fills in. A block gets a writer
// of its own, so a length or an octave does not carry over into the next. The song, channel and
// cartridge are held by reference and have to outlive the writer.
class GbStreamWriter {
public:
    GbStreamWriter(SongCode& song, std::size_t stream, const ChannelInfo& channel,
                   const CartridgeSource& cartridge)
        : song_(song), stream_(stream), channel_(channel), cartridge_(cartridge) {}

    void writeLine(const SourceLine& line);

private:
    Stream& stream() { return song_.streams[stream_]; }
    // Keeps the low 8 bits; the callers check their ranges first.
    void byte(int value) { stream().bytes.push_back(static_cast<std::uint8_t>(value)); }
    void item(TimeItem::Kind kind, int value, const std::string& label, const SourcePlace& place) {
        stream().items.push_back({kind, value, label, place});
    }
    // The fixup records the position before the two placeholder bytes are added, so it points to
    // the first of them.
    void nearPointer(const std::string& label, const SourcePlace& place) {
        stream().fixups.push_back({stream().bytes.size(), label, place});
        stream().bytes.insert(stream().bytes.end(), 2, 0);
    }
    void feature(const std::string& name) { song_.features.insert(name); }
    // Octave 0 is 0xD7 and octave 7 is 0xD0. The value is remembered so that playWord can leave
    // out a command that would change nothing.
    void octave(int value) {
        feature("octave");
        byte(0xD0 + 7 - value);
        octave_ = value;
    }
    // The high nibble is 0 for a rest and 1 to 12 for a pitch or drum; from 0xD0 up the bytes are
    // commands, so a caller must not pass more than 12. A C of 4 units is 0x13.
    void note(int pitchNibble, int length, const SourcePlace& place) {
        if (length < 1 || length > longestNote) {
            throw SourceError(place,
                              "a GB note lasts 1 to 16 units, not " + std::to_string(length));
        }
        feature(pitchNibble == 0 ? "rest" : "note");
        byte((pitchNibble << 4) | (length - 1));
        item(TimeItem::Kind::Units, length, "", place);
    }
    // Splits what one byte cannot hold: 40 units become rests of 16, 16 and 8.
    void rest(int length, const SourcePlace& place) {
        while (length > 0) {
            const int part = std::min(length, longestNote);
            note(0, part, place);
            length -= part;
        }
    }
    void playWord(const std::string& word, int length, const SourcePlace& place);
    int envelope(const SourceLine& line, std::size_t first) const;

    SongCode& song_;
    std::size_t stream_;
    const ChannelInfo& channel_;
    const CartridgeSource& cartridge_;
    // The octave the channel is known to be in; unknown at a label or after a call.
    std::optional<int> octave_;
    // Set by the first drumkit line of this stream; a second one is refused.
    bool drumKitOn_ = false;
    // The length in force, in units. It lasts from one play line to the next until another is
    // given; 0 means there has been none yet.
    int playLength_ = 0;
};

void GbStreamWriter::playWord(const std::string& word, int length, const SourcePlace& place) {
    if (channel_.channel == Channel::Noise) {
        const auto drum = cartridge_.drums.find(word);
        if (drum == cartridge_.drums.end()) {
            throw SourceError(place, "\"" + word + "\" is no drum of this cartridge");
        }
        // The drum number goes straight into the pitch nibble. buildGbCartridge accepts 1 to 12,
        // so it can be taken neither for a rest nor for a command.
        note(drum->second, length, place);
        return;
    }
    const auto key = parseNoteKey(word);
    if (!key) {
        throw SourceError(place, "\"" + word + "\" is no note");
    }
    // Key 61 on square1 is 25 above the base: octave 2, and 25 % 12 + 1 = 2 as the pitch nibble.
    const int fromBase = *key - channel_.baseKey;
    if (fromBase < 0 || fromBase >= 8 * 12) {
        throw SourceError(place, "the " + std::string(channel_.name) + " channel plays " +
                                     std::to_string(channel_.baseKey) + " to " +
                                     std::to_string(channel_.baseKey + 95) + ", not " + word);
    }
    // An unset octave is unequal to any number, so the first note after a label or a call writes
    // the command again.
    if (octave_ != fromBase / 12) {
        octave(fromBase / 12);
    }
    note(fromBase % 12 + 1, length, place);
}

// The envelope byte: "vol V fade F" or "vol V rise F" on the square channels, "wave W level L"
// (L: off, full, half, quarter) on the wave channel, or a plain byte.
int GbStreamWriter::envelope(const SourceLine& line, std::size_t first) const {
    const auto& words = line.words;
    // first is the index of the first envelope word. The callers have made sure that the line
    // reaches at least that far, so the subtraction cannot wrap; a count of 0 ends in the error
    // below.
    const std::size_t count = words.size() - first;
    if (count == 1) {
        return parseIntegerIn(line.place, words[first], 0, 255);
    }
    if (count == 4 && words[first] == "vol" &&
        (words[first + 2] == "fade" || words[first + 2] == "rise")) {
        const int volume = parseIntegerIn(line.place, words[first + 1], 0, 15);
        const int fade = parseIntegerIn(line.place, words[first + 3], 0, 7);
        // Volume 12 with fade 3 is 0xC3; with rise 3, bit 3 is set as well and it is 0xCB.
        return (volume << 4) | (words[first + 2] == "rise" ? 8 : 0) | fade;
    }
    if (count == 4 && words[first] == "wave" && words[first + 2] == "level") {
        static const std::array<std::string, 4> levels = {"off", "full", "half", "quarter"};
        const int wave = parseIntegerIn(line.place, words[first + 1], 0, 15);
        // The position of the level's name is its code: wave 5 at level half is 0x25. An unknown
        // name falls through to the error.
        for (std::size_t level = 0; level < levels.size(); ++level) {
            if (words[first + 3] == levels[level]) {
                return static_cast<int>(level << 4) | wave;
            }
        }
    }
    throw SourceError(line.place, "an envelope is \"vol V fade F\", \"vol V rise F\", "
                                  "\"wave W level full|half|quarter|off\" or a byte");
}

// Writes one source line. The first word picks the command; those that matter for the timing also
// leave a time item, and those that name a label leave a fixup.
void GbStreamWriter::writeLine(const SourceLine& line) {
    const std::string& word = line.words[0];
    const SourcePlace& place = line.place;
    const bool noise = channel_.channel == Channel::Noise;
    if (isLabelLine(line)) {
        song_.defineLabel(stream_, word.substr(0, word.size() - 1), place);
        // A jump may arrive here with the channel in another octave.
        octave_.reset();
    } else if (word == "play" || word == "|") {
        // A line may start with a bar line instead of play; then its first word is a token too.
        for (std::size_t i = word == "play" ? 1 : 0; i < line.words.size(); ++i) {
            const std::string& token = line.words[i];
            // Bar lines add no byte to the stream, just an item for the timing check.
            if (token == "|") {
                item(TimeItem::Kind::BarLine, 0, "", place);
            } else if (token == "r") {
                if (playLength_ == 0) {
                    throw SourceError(place, "give a length before the first rest");
                }
                rest(playLength_, place);
            } else if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) ||
                                          parseLengthWord(token))) {
                // Lengths are tried before notes and drums, so a drum named s, e, q, h or w would
                // be read as a length.
                playLength_ = gbLength(place, token);
            } else {
                if (playLength_ == 0) {
                    throw SourceError(place, "give a length before the first note");
                }
                playWord(token, playLength_, place);
            }
        }
    } else if (word == "rest") {
        expectWordCount(line, 1, 1);
        // Has its own length and leaves the one of the play lines as it was.
        rest(gbLength(place, line.words[1]), place);
    } else if (word == "speed") {
        // speed S ENVELOPE; the noise channel takes the speed alone.
        if (line.words.size() < 2) {
            throw SourceError(place, "speed takes the ticks of one unit");
        }
        const int speed = parseIntegerIn(place, line.words[1], 1, 255);
        byte(0xD8);
        byte(speed);
        if (noise) {
            expectWordCount(line, 1, 1);
            feature("speed");
        } else {
            byte(envelope(line, 2));
            feature("speed and envelope");
        }
        // The units that follow are measured by this: at speed 12 a note of 4 units lasts 48
        // ticks, a quarter note.
        item(TimeItem::Kind::Scale, speed, "", place);
    } else if (word == "env") {
        // Changes the envelope alone; the speed stays, so there is no Scale item.
        feature("envelope");
        byte(0xDC);
        byte(envelope(line, 1));
    } else if (word == "octave") {
        expectWordCount(line, 1, 1);
        octave(parseIntegerIn(place, line.words[1], 0, 7));
    } else if (word == "voice") {
        expectWordCount(line, 1, 1);
        feature("voice");
        byte(0xDB);
        byte(parseIntegerIn(place, line.words[1], 0, 127));
    } else if (word == "tempo") {
        expectWordCount(line, 1, 1);
        const int bpm = parseIntegerIn(place, line.words[1], 20, 400);
        // At 120 beats per minute 19112.8 / 120 gives 159, written as 0x00 0x9F. The high byte
        // comes first, unlike in the pointers.
        const auto value = static_cast<int>(std::lround(tempoPerBpm / bpm));
        feature("tempo");
        byte(0xDA);
        byte(value >> 8);
        byte(value & 0xFF);
    } else if (word == "transpose") {
        // The byte's low nibble minus 12 times its high nibble, in semitones.
        expectWordCount(line, 1, 1);
        const int shift = parseIntegerIn(place, line.words[1], -180, 15);
        // Rounds up to whole octaves so that the rest fits the low nibble: -5 gives high 1 and low
        // 7, the byte 0x17, since 7 - 12 = -5. The lowest shift, -180, is 0xF0 and the highest,
        // 15, is 0x0F.
        const int high = shift < 0 ? (-shift + 11) / 12 : 0;
        feature("transpose");
        byte(0xD9);
        byte((high << 4) | (shift + 12 * high));
    } else if (word == "drumkit") {
        expectWordCount(line, 1, 1);
        if (!noise || drumKitOn_) {
            throw SourceError(place, "the drum kit is chosen once, on the noise channel");
        }
        feature("drum kit");
        byte(0xE3);
        byte(parseIntegerIn(place, line.words[1], 0, 9));
        drumKitOn_ = true;
    } else if (word == "jump" || word == "repeat") {
        // jump LABEL: for ever; repeat N LABEL: the part from LABEL on, N times in all.
        const bool repeat = word == "repeat";
        expectWordCount(line, repeat ? 2 : 1, repeat ? 2 : 1);
        // Both forms share one command, and a count of 0 makes it the endless jump, so a repeat
        // starts at 2.
        const int count = repeat ? parseIntegerIn(place, line.words[1], 2, 255) : 0;
        const std::string& label = line.words[repeat ? 2 : 1];
        feature(repeat ? "counted loop" : "jump");
        byte(0xFD);
        byte(count);
        nearPointer(label, place);
        item(repeat ? TimeItem::Kind::Repeat : TimeItem::Kind::Jump, count, label, place);
        // What follows a jump is not reached from here, so its octave is unknown. After a repeat
        // the track runs on from this very point, and the known octave still holds.
        if (!repeat) {
            octave_.reset();
        }
    } else if (word == "call") {
        expectWordCount(line, 1, 1);
        feature("call");
        byte(0xFE);
        nearPointer(line.words[1], place);
        item(TimeItem::Kind::Call, 0, line.words[1], place);
        // The subroutine may leave the channel in another octave.
        octave_.reset();
    } else if (word == "return" || word == "end") {
        expectWordCount(line, 0, 0);
        // Both words write the same byte, so a wrong one would not show in the image; the source
        // is held to the word that suits its block.
        if ((word == "return") != stream().isSubroutine) {
            throw SourceError(place, word == "return"
                                         ? "return ends a subroutine; a track ends with end"
                                         : "a subroutine ends with return");
        }
        feature(word);
        byte(0xFF);
        // The timing check needs the difference that the byte does not show.
        item(word == "return" ? TimeItem::Kind::Return : TimeItem::Kind::End, 0, "", place);
    } else {
        throw SourceError(place, "\"" + word + "\" is no GB track command");
    }
}

// The channel number (0-3) of a track named after its channel; the tracks come in channel
// order, from `first` on.
std::size_t channelOf(const SongBlock& block, std::size_t first) {
    // Starting at first refuses a repeated or misplaced name: after wave only noise is left, and
    // after noise nothing is.
    for (std::size_t number = first; number < std::size(channelInfos); ++number) {
        if (block.name == channelInfos[number].name) {
            return number;
        }
    }
    throw SourceError(block.place, "the tracks of a GB song are, in this order, square1, "
                                   "square2, wave and noise (any of them may be left out)");
}

// The reference points into the constant table, so the caller may keep its address.
const ChannelInfo& channelNamed(const SourceLine& line) {
    expectWordCount(line, 1, 1);
    for (const auto& info : channelInfos) {
        if (line.words[1] == info.name) {
            return info;
        }
    }
    throw SourceError(line.place, "the channels are square1, square2, wave and noise");
}

// Writes the characters without a terminator; the image has to reach that far already.
void putText(std::vector<std::uint8_t>& image, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

// Assembles the songs one by one: each is written into streams, checked for timing, given the next
// free place in its bank, linked to that address and entered in the song table. The image is then
// padded to a ROM size and the header filled in, with the two checksums last because they cover
// what was written before.
BuiltImage buildGbCartridge(const std::vector<SourceLine>& lines, const SongLoader& loadSong) {
    // Eleven characters from 0x134 end just before 0x13F, where the code begins. Drum numbers stop
    // at 12 because they share the nibble of the pitches.
    const CartridgeSource cartridge = readCartridgeSource(lines, 11, [](const SourceLine& line) {
        return parseIntegerIn(line.place, line.words[2], 1, 12);
    });
    // Any line left over is an error, so the loop throws at the first one.
    for (const SourceLine& line : cartridge.otherLines) {
        throw SourceError(line.place, "\"" + line.words[0] + "\" is no GB cartridge line");
    }
    // An entry takes 3 bytes, and the table has to end within bank 0.
    if (cartridge.songTable < bankZeroCodeEnd ||
        cartridge.songTable + 3 * cartridge.songLines.size() > bankSize) {
        throw SourceError(cartridge.place, "the song table lies in bank 0, from 0x153 (after "
                                           "the header and its code) on");
    }

    BuiltImage built;
    built.format = "gb";
    built.code = cartridge.code;
    built.songTable = cartridge.songTable;
    std::vector<std::uint8_t>& image = built.bytes;
    image.assign(bankSize, 0);

    // The banks' fill levels; bank 0 holds only the header and the song table.
    std::vector<std::size_t> used(2, 0);
    for (std::size_t s = 0; s < cartridge.songLines.size(); ++s) {
        const SourceLine& songLine = cartridge.songLines[s];
        const SongSource source =
            readSongSource(loadSong(songLine.words[1], songLine.place), {"bank"});
        // Songs without a bank setting go to bank 1; songs in the same bank lie one after another.
        int bank = 1;
        if (auto found = source.settings.find("bank"); found != source.settings.end()) {
            expectWordCount(found->second, 1, 1);
            bank = parseIntegerIn(found->second.place, found->second.words[1], 1, maxBank);
        }
        SongCode code = startSongCode(source);
        // The channel number of each track, in header order.
        std::vector<std::size_t> trackChannels;
        for (std::size_t b = 0; b < source.blocks.size(); ++b) {
            const SongBlock& block = source.blocks[b];
            std::size_t first = 0;
            // A subroutine without a channel line is written as for square1.
            const ChannelInfo* channel = &channelInfos[0];
            if (!block.isSubroutine) {
                // Each track has to come later in the channel order than the one before.
                trackChannels.push_back(
                    channelOf(block, trackChannels.empty() ? 0 : trackChannels.back() + 1));
                channel = &channelInfos[trackChannels.back()];
            } else if (!block.lines.empty() && block.lines[0].words[0] == "channel") {
                // A subroutine is written for the channel kind it is called from.
                channel = &channelNamed(block.lines[0]);
                // The channel line is used up here; writeLine does not know that word.
                first = 1;
            }
            GbStreamWriter writer(code, b, *channel, cartridge);
            for (std::size_t l = first; l < block.lines.size(); ++l) {
                writer.writeLine(block.lines[l]);
            }
        }
        // Ticks are units times speed. The speed starts at 0, which therefore means that no speed
        // line has come before the note.
        checkSongTiming(code, TickRule{0, [](int units, int speed, const SourcePlace& place) {
                                           if (speed == 0) {
                                               throw SourceError(place, "set the speed before "
                                                                        "the first note");
                                           }
                                           return units * speed;
                                       }});

        const std::size_t trackCount = trackChannels.size();
        const auto bankIndex = static_cast<std::size_t>(bank);
        if (used.size() <= bankIndex) {
            used.resize(bankIndex + 1, 0);
        }
        const std::size_t headerSize = 3 * trackCount;
        const std::size_t start = bankIndex * bankSize + used[bankIndex];
        const std::size_t codeStart = start + headerSize;
        // Tested before the fill level or the image changes. A song cannot run over into the next
        // bank, because its pointers carry no bank number.
        if (used[bankIndex] + headerSize + code.codeSize() > bankSize) {
            throw SourceError(source.place, "the song does not fit into bank " +
                                                std::to_string(bank) + "; move it to another");
        }
        used[bankIndex] += headerSize + code.codeSize();
        // Grows to the end of this bank before anything is written there; banks skipped on the way
        // stay zero.
        if (image.size() < (bankIndex + 1) * bankSize) {
            image.resize((bankIndex + 1) * bankSize, 0);
        }
        // Turns an image offset into the address seen while the bank is switched in: offset 0x8010
        // in bank 2 is 0x4010.
        const auto address = [&](std::size_t offset) {
            return 0x4000 + (offset - bankIndex * bankSize);
        };
        const std::vector<std::size_t> offsets = code.streamOffsets();
        for (std::size_t t = 0; t < trackCount; ++t) {
            // The first entry's top bits hold the number of channels minus one; every entry's
            // low bits the channel it plays on.
            const std::size_t entry = start + 3 * t;
            // Track t is taken to be stream t, which holds as long as the tracks come before the
            // subroutines in the source's blocks.
            const std::size_t stream = address(codeStart + offsets[t]);
            // With four tracks the first byte is 3 << 6 plus its channel number, 0xC0 for square1.
            // Four is the most there can be, so the count fits the top two bits.
            image[entry] =
                static_cast<std::uint8_t>((t == 0 ? (trackCount - 1) << 6 : 0) | trackChannels[t]);
            image[entry + 1] = static_cast<std::uint8_t>(stream & 0xFF);
            image[entry + 2] = static_cast<std::uint8_t>(stream >> 8);
        }
        // linkSong asks for the bytes of each label's address; the answer is two bytes, low one
        // first, to fill the gap nearPointer left.
        const std::vector<std::uint8_t> linked =
            linkSong(code, [&](std::size_t offset, const SourcePlace&) {
                const std::size_t near = address(codeStart + offset);
                return std::vector<std::uint8_t>{static_cast<std::uint8_t>(near & 0xFF),
                                                 static_cast<std::uint8_t>(near >> 8)};
            });
        std::copy(linked.begin(), linked.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(codeStart));

        // The table follows the order of the song lines: the bank, then the header's address with
        // its low byte first.
        const std::size_t entry = cartridge.songTable + 3 * s;
        const std::size_t header = address(start);
        image[entry] = static_cast<std::uint8_t>(bank);
        image[entry + 1] = static_cast<std::uint8_t>(header & 0xFF);
        image[entry + 2] = static_cast<std::uint8_t>(header >> 8);
        built.songs.push_back({source.title, start, static_cast<int>(trackCount)});
        built.features.insert(code.features.begin(), code.features.end());
    }

    // A whole number of 32 KB, a power of two, as the ROM size byte counts it.
    std::size_t size = 2 * bankSize;
    // Counts the doublings from 32 KB: if bank 5 is the highest used, 96 KB grow to 128 KB and the
    // code is 2.
    int sizeCode = 0;
    while (size < image.size()) {
        size *= 2;
        ++sizeCode;
    }
    image.resize(size, 0);

    // Header: "nop; jp 0x150" at the entry point and a loop of its own there; the logo area
    // stays empty. The code sits in the manufacturer field, where the catalogue looks for it.
    image[0x100] = 0x00;
    // The target of the jump is stored low byte first, 0x50 0x01 for 0x0150.
    image[0x101] = 0xC3;
    image[0x102] = 0x50;
    image[0x103] = 0x01;
    image[0x150] = 0xF3; // di
    // The distance counts from the following instruction, so -2 leads back to the jr itself. Its
    // last byte is at 0x152, which is why the song table may start at 0x153.
    image[0x151] = 0x18; // jr -2
    image[0x152] = 0xFE;
    putText(image, 0x134, cartridge.title);
    // The four characters fill 0x13F to 0x142, right up to the colour flag at 0x143.
    putText(image, 0x13F, cartridge.code);
    image[0x143] = 0x80; // works on the Game Boy Color, and on the older models
    image[0x144] = '0';
    image[0x145] = '0';
    image[0x147] = 0x19; // MBC5
    image[0x148] = static_cast<std::uint8_t>(sizeCode);
    image[0x14A] = 0x01;
    // This value refers readers to the two-character licensee code at 0x144.
    image[0x14B] = 0x33;
    // The header checksum, which the console checks at start-up. It covers 0x134 to 0x14C, so
    // those bytes must be final by now; 25 zero bytes would give -25, stored as 0xE7.
    int check = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i) {
        check = check - image[i] - 1;
    }
    image[0x14D] = static_cast<std::uint8_t>(check & 0xFF);
    // Sums the whole image apart from the two bytes that hold the result. It includes the header
    // checksum and so has to follow it.
    unsigned sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i != 0x14E && i != 0x14F) {
            sum += image[i];
        }
    }
    // Stored high byte first, unlike the addresses.
    image[0x14E] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    image[0x14F] = static_cast<std::uint8_t>(sum & 0xFF);
    return built;
}

} // namespace vemmo::demo

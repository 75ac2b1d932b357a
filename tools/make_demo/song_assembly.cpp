// Labels, linking and the timing check of a song's streams.
#include "make_demo/song_assembly.h"

#include <algorithm>

namespace vemmo::demo {

// Takes a song from source lines to linked bytes in stages. The lines are sorted into settings and
// blocks, and each block gets an empty stream of the same index. Once the streams hold their
// bytes, time items and fixups, checkSongTiming walks the items and linkSong joins the bytes and
// fills in the addresses. A label ties the two views together, since it records both a byte offset
// and an item index. The tracks come before the subroutines throughout, and the timing check
// relies on that.
SongSource readSongSource(const std::vector<SourceLine>& lines,
                          const std::vector<std::string>& settingWords) {
    SongSource song;
    if (lines.empty()) {
        // No line exists to take a place from, so this error is a plain runtime_error.
        throw std::runtime_error("a song file is empty");
    }
    song.place = lines[0].place;
    for (const SourceLine& line : lines) {
        const std::string& word = line.words[0];
        if (word == "track" || word == "sub") {
            expectWordCount(line, 1, 1);
            song.blocks.push_back({word == "sub", line.words[1], line.place, {}});
        } else if (!song.blocks.empty()) {
            // Once a block is open it takes every line up to the next "track" or "sub", so the
            // title, meter and settings must stand before the first block.
            song.blocks.back().lines.push_back(line);
        } else if (word == "song") {
            expectWordCount(line, 1, 1);
            song.title = line.words[1];
        } else if (word == "meter") {
            expectWordCount(line, 1, 1);
            song.barTicks = parseMeter(line.place, line.words[1]);
        } else if (std::find(settingWords.begin(), settingWords.end(), word) !=
                   settingWords.end()) {
            // A setting given twice keeps the later line.
            song.settings.insert_or_assign(word, line);
        } else {
            throw SourceError(line.place, "\"" + word +
                                              "\" is no song setting; a track begins "
                                              "with \"track NAME\"");
        }
    }
    if (song.title.empty()) {
        throw SourceError(song.place, "the song has no title (song \"Title\")");
    }
    // Tracks first, in file order, so that stream i is block i and the tracks lead the header.
    std::stable_partition(song.blocks.begin(), song.blocks.end(),
                          [](const SongBlock& block) { return !block.isSubroutine; });
    // A file with nothing but subroutines gets this far and is refused here, since no track would
    // ever call them.
    if (std::none_of(song.blocks.begin(), song.blocks.end(),
                     [](const SongBlock& block) { return !block.isSubroutine; })) {
        throw SourceError(song.place, "the song has no track");
    }
    return song;
}

SongCode startSongCode(const SongSource& source) {
    SongCode code;
    code.title = source.title;
    code.place = source.place;
    code.barTicks = source.barTicks;
    for (const SongBlock& block : source.blocks) {
        code.streams.push_back({block.name, block.isSubroutine, block.place, {}, {}, {}});
        if (block.isSubroutine) {
            // The stream must be in the list before its label is defined. Only subroutine names
            // become labels, so they can be called like labels, and two subroutines of the same
            // name fail here.
            code.defineLabel(code.streams.size() - 1, block.name, block.place);
        }
    }
    return code;
}

// A lone ":" has no name and doesn't count as a label.
bool isLabelLine(const SourceLine& line) {
    const std::string& word = line.words[0];
    return line.words.size() == 1 && word.size() > 1 && word.back() == ':';
}

// Marks the current end of the stream, so it must be called before the code that follows the label
// is added. Names are unique in the whole song, not just in one stream, because fixups and calls
// look them up without a stream.
void SongCode::defineLabel(std::size_t stream, const std::string& name, const SourcePlace& place) {
    if (auto found = labels.find(name); found != labels.end()) {
        throw SourceError(place, "the label " + name + " is already defined at " +
                                     found->second.place.text());
    }
    Stream& target = streams[stream];
    // The item count is taken before the label's own item is added, so a walk that starts at this
    // index passes the label first.
    labels[name] = LabelPlace{stream, target.bytes.size(), target.items.size(), place};
    target.items.push_back({TimeItem::Kind::Label, 0, name, place});
}

// Each offset is the sum of the sizes before it: streams of 10, 4 and 7 bytes start at 0, 10 and
// 14. The result holds only until a stream grows.
std::vector<std::size_t> SongCode::streamOffsets() const {
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    for (const Stream& stream : streams) {
        offsets.push_back(at);
        at += stream.bytes.size();
    }
    return offsets;
}

std::size_t SongCode::codeSize() const {
    std::size_t size = 0;
    for (const Stream& stream : streams) {
        size += stream.bytes.size();
    }
    return size;
}

std::string musicalTime(long long tick, int barTicks) {
    // Without a meter there are no bars to count, and this also keeps the division below from
    // dividing by zero.
    if (barTicks <= 0) {
        return "tick " + std::to_string(tick);
    }
    // Bars count from 1: with 96 ticks to a bar, tick 200 is "bar 3 + 8 ticks" and tick 192 is
    // just "bar 3".
    const long long bar = tick / barTicks + 1;
    const long long inBar = tick % barTicks;
    std::string text = "bar " + std::to_string(bar);
    if (inBar != 0) {
        text += " + " + std::to_string(inBar) + " ticks";
    }
    return text;
}

namespace {

// The state of one track's walk. Subroutines share it with their caller, so a scale set inside one
// still holds after the return.
struct Walk {
    const SongCode& song;
    const TickRule& rule;
    long long time = 0;
    int scale = 0;
    std::map<std::string, long long> labelTimes;
    TrackTiming timing;
};

const LabelPlace& findLabel(const SongCode& song, const TimeItem& item) {
    const auto found = song.labels.find(item.label);
    if (found == song.labels.end()) {
        throw SourceError(item.place, "there is no label " + item.label + " in this song");
    }
    return found->second;
}

// Runs the items of one stream from `first`; returns at a subroutine's return (inSubroutine) or
// at the track's jump or end.
void walkItems(Walk& walk, std::size_t streamIndex, std::size_t first, bool inSubroutine) {
    // Repeated passages and loops are not walked again; their length is worked out, so the walk
    // ends even for a song that loops forever.
    const Stream& stream = walk.song.streams[streamIndex];
    for (std::size_t i = first; i < stream.items.size(); ++i) {
        const TimeItem& item = stream.items[i];
        switch (item.kind) {
        case TimeItem::Kind::Units:
            walk.time += walk.rule.ticks(item.value, walk.scale, item.place);
            break;
        case TimeItem::Kind::Scale:
            walk.scale = item.value;
            break;
        case TimeItem::Kind::Label:
            walk.labelTimes.emplace(item.label, walk.time);
            break;
        case TimeItem::Kind::BarLine:
            // With 96 ticks to a bar, a bar line at 192 passes and one at 200 is an error. A song
            // without a meter skips the check.
            if (walk.song.barTicks > 0 && walk.time % walk.song.barTicks != 0) {
                throw SourceError(item.place, "this bar line falls at " +
                                                  musicalTime(walk.time, walk.song.barTicks) +
                                                  ", not at the start of a bar");
            }
            break;
        case TimeItem::Kind::Call: {
            // This also keeps the recursion below to one level, so a subroutine that calls itself
            // is reported instead of running without end.
            if (inSubroutine) {
                throw SourceError(item.place, "a subroutine cannot call another: the engine "
                                              "keeps only one return place");
            }
            const LabelPlace& target = findLabel(walk.song, item);
            // Walking the target's items in place adds their ticks to the caller's time, and the
            // loop then goes on with the item after the call.
            walkItems(walk, target.stream, target.item, true);
            break;
        }
        case TimeItem::Kind::Return:
            if (!inSubroutine) {
                throw SourceError(item.place, "a return outside a subroutine would end the song");
            }
            return;
        case TimeItem::Kind::Repeat: {
            const auto start = walk.labelTimes.find(item.label);
            if (start == walk.labelTimes.end()) {
                throw SourceError(item.place, "a repeat goes back to a label before it, and " +
                                                  item.label + " does not come before");
            }
            // The value counts all passes, and the walk has already made one. From a label at tick
            // 96 to a repeat of 3 at tick 192, two more passes of 96 are added, which gives 384.
            walk.time += (item.value - 1) * (walk.time - start->second);
            break;
        }
        case TimeItem::Kind::Jump: {
            if (inSubroutine) {
                throw SourceError(item.place, "a subroutine cannot jump; it must return");
            }
            const auto start = walk.labelTimes.find(item.label);
            // Only labels the walk has already passed have a time, so a jump forward is refused:
            // it would have no loop start to report.
            if (start == walk.labelTimes.end()) {
                throw SourceError(item.place, "a loop jumps back to a label before it, and " +
                                                  item.label +
                                                  " does not come before in this track");
            }
            // A jump at tick 768 to a label at 192 gives an end of 768 and a loop start of 192.
            // Whatever follows the jump in this stream is not walked.
            walk.timing = {true, walk.time, start->second};
            return;
        }
        case TimeItem::Kind::End:
            if (inSubroutine) {
                throw SourceError(item.place, "a subroutine cannot end the song");
            }
            walk.timing = {false, walk.time, 0};
            return;
        }
    }
    // Reached when the items run out with no return, jump or end. Streams are linked back to back,
    // so playback would go on into the bytes of the next one.
    throw SourceError(stream.place, std::string(inSubroutine ? "the subroutine" : "the track") +
                                        " " + stream.name + " runs off its end: finish it with " +
                                        (inSubroutine ? "return" : "jump or end"));
}

std::string timingText(const TrackTiming& timing, int barTicks) {
    if (timing.loops) {
        return "loops from " + musicalTime(timing.loopStartTick, barTicks) + " back at " +
               musicalTime(timing.endTick, barTicks);
    }
    return "ends at " + musicalTime(timing.endTick, barTicks);
}

} // namespace

// Walks every track on its own from tick 0 with the rule's initial scale, and throws at the first
// fault. A subroutine is checked only as part of the tracks that call it, once for each call.
std::vector<TrackTiming> checkSongTiming(const SongCode& song, const TickRule& rule) {
    std::vector<TrackTiming> timings;
    for (std::size_t s = 0; s < song.streams.size(); ++s) {
        if (song.streams[s].isSubroutine) {
            continue;
        }
        Walk walk{song, rule, 0, rule.initialScale, {}, {}};
        walkItems(walk, s, 0, false);
        timings.push_back(walk.timing);
    }
    // Comparing each track with the first is enough, as equal to the first means equal to one
    // another. Tracks whose loops differ in length would drift apart at every pass.
    for (std::size_t t = 1; t < timings.size(); ++t) {
        const TrackTiming& first = timings[0];
        const TrackTiming& other = timings[t];
        if (other.loops != first.loops || other.endTick != first.endTick ||
            (first.loops && other.loopStartTick != first.loopStartTick)) {
            // The index t fits both lists only because the tracks lead the streams; a subroutine
            // between them would put the wrong name in the message.
            throw SourceError(song.streams[t].place, "track " + song.streams[t].name + " " +
                                                         timingText(other, song.barTicks) +
                                                         ", but track " + song.streams[0].name +
                                                         " " + timingText(first, song.barTicks));
        }
    }
    return timings;
}

// Joins the streams first and patches afterwards, because a fixup may point into a stream that
// comes later. The callback turns an offset within the song into pointer bytes, so their format
// and width are its choice.
std::vector<std::uint8_t>
linkSong(const SongCode& song,
         const std::function<std::vector<std::uint8_t>(std::size_t offset, const SourcePlace&)>&
             pointer) {
    const std::vector<std::size_t> offsets = song.streamOffsets();
    std::vector<std::uint8_t> code;
    code.reserve(song.codeSize());
    for (const Stream& stream : song.streams) {
        code.insert(code.end(), stream.bytes.begin(), stream.bytes.end());
    }
    for (std::size_t s = 0; s < song.streams.size(); ++s) {
        for (const Fixup& fixup : song.streams[s].fixups) {
            const auto found = song.labels.find(fixup.label);
            if (found == song.labels.end()) {
                throw SourceError(fixup.place,
                                  "there is no label " + fixup.label + " in this song");
            }
            // A label at byte 4 of a stream that starts at 10 gives 14, counted from the start of
            // the song's code.
            const std::size_t target = offsets[found->second.stream] + found->second.byteOffset;
            const std::vector<std::uint8_t> bytes = pointer(target, fixup.place);
            // Overwrites bytes and inserts none, so the stream must already hold as many
            // placeholder bytes at the fixup as the callback returns. Inserting would shift every
            // offset computed above.
            std::copy(bytes.begin(), bytes.end(),
                      code.begin() + static_cast<std::ptrdiff_t>(offsets[s] + fixup.at));
        }
    }
    return code;
}

} // namespace vemmo::demo

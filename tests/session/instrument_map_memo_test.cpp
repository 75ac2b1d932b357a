// A batch's set-ups take the last reading of the map's lines instead of parsing them again: the
// map and the problem shown must be what reading the lines again gives, whatever the set-up did
// to the tables before and after and whichever other map was read in between.
#include "catalog/instrument_map.h"
#include "session/player.h"
#include "session/setup_steps.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vemmo {
namespace {

void expectSameMap(const InstrumentMap& got, const InstrumentMap& expected) {
    EXPECT_TRUE(got.voiceTable == expected.voiceTable);
    EXPECT_TRUE(got.drumKeyMap == expected.drumKeyMap);
    EXPECT_TRUE(got.drumProgramMap == expected.drumProgramMap);
    EXPECT_TRUE(got.noiseKeyMap == expected.noiseKeyMap);
    EXPECT_TRUE(got.noiseProgramMap == expected.noiseProgramMap);
    EXPECT_TRUE(got.pitchEnvelopeSetting == expected.pitchEnvelopeSetting);
    EXPECT_TRUE(got.pitchEnvelopes == expected.pitchEnvelopes);
    EXPECT_TRUE(got.volumeEnvelopes == expected.volumeEnvelopes);
    EXPECT_EQ(got.instrumentMapPath, expected.instrumentMapPath);
}

std::shared_ptr<const InstrumentMapText> mapText(const std::string& path,
                                                 std::vector<std::string> lines) {
    auto text = std::make_shared<InstrumentMapText>();
    text->path = path;
    text->lines = std::move(lines);
    return text;
}

TEST(InstrumentMapMemo, ASetUpGetsWhatReadingTheLinesAgainGives) {
    const std::string path = "/maps/game.map";
    // Voices, a held voice, drum and noise keys, voice 0's and another voice's envelopes, then a
    // faulty record: what came before it stays, and the problem is shown.
    const auto full = mapText(path, {"inst",
                                     "3",
                                     "33",
                                     "-12",
                                     "7",
                                     "0",
                                     "0",
                                     "0",
                                     "sust",
                                     "3",
                                     "drum",
                                     "C4",
                                     "C#2",
                                     "0",
                                     "noise",
                                     "c#4",
                                     "b0",
                                     "&H7F",
                                     "envelope_pitch",
                                     "0",
                                     "5",
                                     "1",
                                     "-2",
                                     "3",
                                     "4",
                                     "end_envelope",
                                     "envelope_vol",
                                     "0",
                                     "9",
                                     "9",
                                     "end_envelope",
                                     "envelope_pitch",
                                     "200",
                                     "7",
                                     "1",
                                     "2",
                                     "end_envelope",
                                     "inst",
                                     "130",
                                     "1",
                                     "0",
                                     "0",
                                     "0",
                                     "0",
                                     "0"});
    // Another map of the same path, long enough to be kept too.
    std::vector<std::string> otherLines;
    for (int v = 0; v < 4; ++v) {
        for (const std::string& line : std::vector<std::string>{"inst", std::to_string(v + 10),
                                                                "40", "0", "0", "0", "0", "0"}) {
            otherLines.push_back(line);
        }
    }
    otherLines.push_back("envelope_vol");
    otherLines.insert(otherLines.end(), {"200", "6", "6", "end_envelope", "ENDFILE"});
    const auto other = mapText(path, otherLines);

    // Both are large: on the heap.
    auto owner = std::make_unique<Player>();
    Player& player = *owner;
    player.request.instrumentMapPath = path;
    auto expectedOwner = std::make_unique<InstrumentMap>();
    InstrumentMap& expected = *expectedOwner;
    // Each step: the text the batch hands over, and what the set-up does to the defaults before
    // the reading (as the GB engine sets its drum keys).
    struct Step {
        std::shared_ptr<const InstrumentMapText> text;
        bool drumKeysFirst;
    };
    const Step steps[] = {{full, false},  {full, false}, {full, true},  {full, true},
                          {other, false}, {full, false}, {full, false}, {other, true},
                          {other, true},  {full, true}};
    int kept = 0;
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        const Step& step = steps[s];
        player.instrumentMapText = step.text;
        for (InstrumentMap* map : {&player.instrumentMap, &expected}) {
            resetInstrumentMap(*map);
            if (step.drumKeysFirst) {
                map->drumKeyMap[40] = 77;
            }
        }
        const bool reused = player.instrumentMapMemo.text == step.text &&
                            tablesMatch(player.instrumentMapMemo.before, player.instrumentMap);
        kept += reused ? 1 : 0;
        loadInstrumentMap(player);
        expected.instrumentMapPath = path;
        const std::optional<std::string> problem = readInstrumentMap(expected, *step.text);
        expectSameMap(player.instrumentMap, expected);
        EXPECT_EQ(player.session.shownMapProblem, problem.value_or(""));
        // What a song's set-up does after the reading: the voice kinds of its voice table.
        for (InstrumentMap* map : {&player.instrumentMap, &expected}) {
            map->voiceTable[3].program = 254;
            map->voiceTable[s % 128].program = 128;
        }
    }
    EXPECT_NE(player.session.shownMapProblem, "");
    // Steps 1, 3, 6 and 8 follow a reading of the same lines over the same defaults.
    EXPECT_EQ(kept, 4);
}

} // namespace
} // namespace vemmo

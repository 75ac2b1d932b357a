// Tempo conversions of the Game Boy Color engine.
#include "gb/gb_tempo.h"

#include "session/playback_session.h"
#include "util/number_text.h"

#include <algorithm>
#include <cmath>

namespace vemmo {

namespace {

// A tick at T = 1 lasts 1 / (256 x 59.7275) s. Against the session's 573 ms per tempo unit that
// is 8761 units; 48 such ticks are 3139.26 microseconds; 1/64 s holds 238.91 of them.
constexpr double sessionTempoPerTempoValue = 8761.0;
constexpr double quarterMicrosecondsPerTempoValue = 3139.26;
constexpr double fadeTicksPerTempoValue = 238.91;

constexpr std::int64_t largestTempoEvent = 0xFFFFFF;

} // namespace

std::int16_t gbSessionTempo(std::int32_t tempoValue) {
    if (tempoValue <= 0) {
        return 255;
    }
    const std::int32_t tempo = roundHalfEven(sessionTempoPerTempoValue / tempoValue);
    return static_cast<std::int16_t>(std::clamp(tempo, 1, 255));
}

std::int64_t gbTempoMicroseconds(std::int32_t tempoValue) {
    const std::int32_t microseconds = roundHalfEven(quarterMicrosecondsPerTempoValue * tempoValue);
    return std::clamp<std::int64_t>(microseconds, 1, largestTempoEvent);
}

std::int32_t gbFadeTicks(int volume, int fade, std::int32_t tempoValue) {
    const double ticks =
        std::ceil(fadeTicksPerTempoValue * volume * fade / std::max(tempoValue, 1));
    return std::max(1, static_cast<std::int32_t>(ticks));
}

std::int32_t gbNoteTicks(std::int32_t units, std::int32_t tempoValue) {
    if (units <= 0) {
        // Speed 0: the notes of one tick form a chord.
        return 0;
    }
    const std::int32_t product = units & 0xFF;
    const std::int64_t fractions = std::int64_t{tempoValue} * product;
    if (product != 0 && fractions < 0x10000) {
        return product;
    }
    // The frame count has wrapped: what is left of it, in ticks of T / 256 frames.
    const std::int32_t tempo = std::max(tempoValue, 1);
    const std::int64_t kept = std::max<std::int64_t>(fractions & 0xFF00, 0x100);
    return std::max(1, roundHalfEven(static_cast<double>(kept) / tempo));
}

std::int32_t gbTicksAtNewTempo(std::int32_t ticks, std::int32_t oldValue, std::int32_t newValue,
                               std::int32_t least) {
    if (oldValue <= 0 || newValue <= 0 || oldValue == newValue) {
        return ticks;
    }
    return std::max(least, roundHalfEven(static_cast<double>(ticks) * oldValue / newValue));
}

void setGbSessionTempo(PlaybackSession& session, std::int32_t tempoValue) {
    session.tempo = gbSessionTempo(tempoValue);
    session.pacing.gatheredPerTempo = 256.0 / session.tempo;
    session.pacing.gatheredPerTick = tempoValue < 1 ? 1.0 : static_cast<double>(tempoValue);
}

} // namespace vemmo

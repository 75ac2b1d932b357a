// What a song-table scanner reports: where a table starts, how many songs it numbers and how sure
// the scanner is. Shared by the scanners of both engines, which know nothing else of each other.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vemmo {

struct SongTableCandidate {
    // File offset of the table's first entry (song 0).
    std::int32_t offset = 0;
    // Index of the last entry with a song header that holds tracks, plus one.
    std::int32_t songCount = 0;
    // 0 to 1: how likely the bytes are the engine's song table rather than other data.
    double confidence = 0;
    // The entries right after the table point past the end of the file: the image looks cut
    // short, and the game's table went on beyond what is left.
    bool cutShort = false;
};

// Candidates below this are not taken for a song table.
inline constexpr double songTableThreshold = 0.75;

// A scanner keeps at most this many candidates, the best ones, whatever the image holds.
inline constexpr std::size_t maxSongTableCandidates = 32;

// Song numbers are 16-bit, so a table never has more entries than this.
inline constexpr std::int32_t maxSongTableEntries = 65536;

// Turns the evidence of a table (one unit for each song whose header and tracks look right) into
// a confidence: each such song is taken to be `perSong` likely on its own, and songs of one
// table are independent witnesses.
inline double confidenceFromEvidence(double evidence, double perSong) {
    if (evidence <= 0) {
        return 0;
    }
    return 1.0 - std::pow(1.0 - perSong, evidence);
}

// Best first: the higher confidence, then the longer table, then the earlier offset.
inline void sortSongTableCandidates(std::vector<SongTableCandidate>& candidates) {
    std::sort(candidates.begin(), candidates.end(),
              [](const SongTableCandidate& a, const SongTableCandidate& b) {
                  if (a.confidence != b.confidence) {
                      return a.confidence > b.confidence;
                  }
                  if (a.songCount != b.songCount) {
                      return a.songCount > b.songCount;
                  }
                  return a.offset < b.offset;
              });
}

// Keeps the best candidates only, so that no image makes a scanner's answer grow without bound.
inline void keepBestSongTableCandidates(std::vector<SongTableCandidate>& candidates) {
    sortSongTableCandidates(candidates);
    if (candidates.size() > maxSongTableCandidates) {
        candidates.resize(maxSongTableCandidates);
    }
}

// A table cut short is still the game's, but what is left proves less: its confidence loses a
// fifth, so that a table of a few songs falls below the threshold while a long one stays found.
inline constexpr double cutShortConfidenceFactor = 0.8;

inline void markCutShort(SongTableCandidate& candidate) {
    candidate.cutShort = true;
    candidate.confidence *= cutShortConfidenceFactor;
}

// What an entry after a table looks like to the check for an image cut short.
enum class EntryAfterTable { NoEntry, Inside, PastTheEnd };

// Whether the table whose entries end at `end` looks cut short: one of the next few places that
// read as entries of the table leads past the end of the file. Those before it that lead inside
// may be songs the cut went through. `look` judges the entry at an offset that has room for one.
template <typename Look>
bool tableEndsCutShort(std::size_t end, std::size_t entrySize, std::size_t imageSize, Look look) {
    constexpr std::size_t looked = 3;
    for (std::size_t i = 0; i < looked; ++i) {
        const std::size_t offset = end + entrySize * i;
        if (offset > imageSize || imageSize - offset < entrySize) {
            return false;
        }
        const EntryAfterTable entry = look(offset);
        if (entry != EntryAfterTable::Inside) {
            return entry == EntryAfterTable::PastTheEnd;
        }
    }
    return false;
}

} // namespace vemmo

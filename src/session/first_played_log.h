// The first track's played positions until its loop is found: noted at every command it runs but
// asked only at its jumps, so they are written one after another into a log (a store and a step)
// and searched from the start when asked. A log that grows long goes over into a PositionTicks
// table, so that a song whose loop is never found keeps its memory and its searches bounded.
#pragma once

#include "session/position_ticks.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vemmo {

class FirstPlayedLog {
public:
    // Entries the log holds before it goes over into the table.
    static constexpr std::size_t logLimit = 4096;

    FirstPlayedLog() = default;
    FirstPlayedLog(const FirstPlayedLog&) = default;
    FirstPlayedLog(FirstPlayedLog&&) noexcept = default;
    FirstPlayedLog& operator=(const FirstPlayedLog&) = default;
    // An empty log put in this one's place (a session started afresh) only empties it: the
    // memory is kept for the next song.
    FirstPlayedLog& operator=(FirstPlayedLog&& other) noexcept {
        if (other.used_ == 0 && !other.inTable_) {
            clear();
            return *this;
        }
        entries_ = std::move(other.entries_);
        used_ = other.used_;
        room_ = other.room_;
        inTable_ = other.inTable_;
        table_ = std::move(other.table_);
        return *this;
    }

    // Records `tick` for `position` unless the position has a tick already.
    void notePlayed(std::int32_t position, std::int32_t tick) {
        if (used_ < room_) {
            entries_[used_] = Entry{position, tick};
            ++used_;
            return;
        }
        noteOutsideLog(position, tick);
    }

    // The first tick of `position`; null when it was never played. The log's ticks never go
    // back, so its first entry of a position holds the position's first tick.
    const std::int32_t* find(std::int32_t position) const {
        if (inTable_) {
            return table_.find(position);
        }
        for (std::size_t i = 0; i < used_; ++i) {
            if (entries_[i].position == position) {
                return &entries_[i].tick;
            }
        }
        return nullptr;
    }

    // True once the log has gone over into the table.
    bool inTable() const { return inTable_; }

    void clear() {
        used_ = 0;
        room_ = entries_.size();
        inTable_ = false;
        table_.clear();
    }

private:
    struct Entry {
        std::int32_t position = 0;
        std::int32_t tick = 0;
    };

    [[gnu::noinline]] void noteOutsideLog(std::int32_t position, std::int32_t tick) {
        if (!inTable_ && entries_.size() < logLimit) {
            entries_.resize(entries_.empty() ? 256 : 2 * entries_.size());
            room_ = entries_.size();
            notePlayed(position, tick);
            return;
        }
        if (!inTable_) {
            // In log order, so that each position keeps its first tick.
            for (std::size_t i = 0; i < used_; ++i) {
                table_.notePlayed(entries_[i].position, entries_[i].tick);
            }
            used_ = 0;
            room_ = 0;
            inTable_ = true;
        }
        table_.notePlayed(position, tick);
    }

    std::vector<Entry> entries_;
    std::size_t used_ = 0;
    // Entries the log takes before its slow way: its size, or 0 once the table holds them.
    std::size_t room_ = 0;
    bool inTable_ = false;
    PositionTicks table_;
};

} // namespace vemmo

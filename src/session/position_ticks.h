// The tick at which a track first played each command position: asked at every command a track
// runs, so it is a flat table that allocates only when it grows and keeps its memory from song to
// song (clearing it is one counter step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vemmo {

class PositionTicks {
public:
    PositionTicks() = default;
    PositionTicks(const PositionTicks&) = default;
    PositionTicks(PositionTicks&&) noexcept = default;
    PositionTicks& operator=(const PositionTicks&) = default;
    // An empty table put in this one's place (a session started afresh) only empties it: the
    // memory is kept for the next song.
    PositionTicks& operator=(PositionTicks&& other) noexcept {
        if (other.count_ == 0) {
            clear();
            return *this;
        }
        slots_ = std::move(other.slots_);
        count_ = other.count_;
        generation_ = other.generation_;
        shift_ = other.shift_;
        return *this;
    }

    // Records `tick` for `position` unless the position has a tick already.
    void notePlayed(std::int32_t position, std::int32_t tick) {
        if (2 * (count_ + 1) > slots_.size()) {
            grow();
        }
        Slot& slot = slots_[indexOf(position)];
        if (slot.generation != generation_) {
            slot = Slot{position, tick, generation_};
            ++count_;
        }
    }

    // The first tick of `position`; null when it was never played.
    const std::int32_t* find(std::int32_t position) const {
        if (count_ == 0) {
            return nullptr;
        }
        const Slot& slot = slots_[indexOf(position)];
        return slot.generation == generation_ ? &slot.tick : nullptr;
    }

    std::size_t size() const { return count_; }

    void clear() {
        count_ = 0;
        if (++generation_ == 0) {
            // Slots of the first generation would count as filled again: empty them for real.
            for (Slot& slot : slots_) {
                slot.generation = 0;
            }
            generation_ = 1;
        }
    }

private:
    struct Slot {
        std::int32_t position = 0;
        std::int32_t tick = 0;
        // The slot is filled when this is the table's generation.
        std::uint32_t generation = 0;
    };

    // The slot holding `position`, or the empty one where it belongs. Positions run mostly one
    // after another; the multiplier spreads them over the table.
    std::size_t indexOf(std::int32_t position) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = (static_cast<std::uint32_t>(position) * 0x9E3779B1u) >> shift_;
        for (;;) {
            const Slot& slot = slots_[at];
            if (slot.generation != generation_ || slot.position == position) {
                return at;
            }
            at = (at + 1) & mask;
        }
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const std::size_t size = old.empty() ? 256 : 2 * old.size();
        slots_.assign(size, Slot{});
        shift_ = 32;
        for (std::size_t s = size; s > 1; s >>= 1) {
            --shift_;
        }
        const std::uint32_t oldGeneration = generation_;
        generation_ = 1;
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.generation == oldGeneration) {
                slots_[indexOf(slot.position)] = Slot{slot.position, slot.tick, generation_};
                ++count_;
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::uint32_t generation_ = 1;
    int shift_ = 32;
};

} // namespace vemmo

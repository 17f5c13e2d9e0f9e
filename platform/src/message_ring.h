// A FIFO of messages that keeps its storage: once it has held N messages it
// queues up to N again without allocating, so a steady stream of posts (the
// pulse) costs no allocation at all. A burst that grew it past kKeptSlots is
// let go of once the ring is empty again, down to kKeptSlots, so a storm of
// posts does not leave its largest size behind for the life of the loop.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "kit/message.h"

namespace platform {

class MessageRing {
public:
    static constexpr size_t kKeptSlots = 64;

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // Messages it can hold without allocating.
    size_t slots() const { return slots_.size(); }

    void push_back(const BMessage& message) {
        if (count_ == slots_.size())
            Grow();
        slots_[(head_ + count_) % slots_.size()] = message;
        ++count_;
    }

    // The oldest message, moved out.
    BMessage pop_front() {
        BMessage message = std::move(slots_[head_]);
        slots_[head_] = BMessage();
        head_ = (head_ + 1) % slots_.size();
        --count_;
        if (count_ == 0 && slots_.size() > kKeptSlots) {
            std::vector<BMessage>(kKeptSlots).swap(slots_);
            head_ = 0;
        }
        return message;
    }

    void clear() {
        while (count_ > 0)
            pop_front();
    }

private:
    void Grow() {
        std::vector<BMessage> bigger(slots_.empty() ? 8 : slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i)
            bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_.swap(bigger);
        head_ = 0;
    }

    std::vector<BMessage> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace platform

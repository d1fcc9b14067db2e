#pragma once
// The open list of the coarse route searches, shared by the island's and the
// regions' routers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace worldgen {

// Binary min-heap of (cell, priority). The exact sift order decides which of
// equal-priority cells is expanded first, so it is written out here rather
// than left to std::priority_queue. Entries are eight bytes: a long search
// keeps many stale ones, and the sifts are bound by the memory they walk.
class OpenHeap {
public:
    struct Entry {
        std::uint32_t cell;
        float priority;
    };

    bool empty() const { return items_.empty(); }

    void push(Entry e) {
        items_.push_back(e);
        sift_up(items_.size() - 1);
    }

    Entry pop() {
        Entry last = items_.back();
        items_.pop_back();
        if (items_.empty()) return last;
        const Entry top = items_[0];
        items_[0] = last;
        sift_down_to_bottom();
        return top;
    }

private:
    void sift_up(std::size_t pos) {
        const Entry moving = items_[pos];
        while (pos > 0) {
            const std::size_t parent = (pos - 1) / 2;
            if (!(moving.priority < items_[parent].priority)) break;
            items_[pos] = items_[parent];
            pos = parent;
        }
        items_[pos] = moving;
    }

    // The hole goes all the way down through the lower child (the right one
    // on a tie), then the moved entry rises from there.
    void sift_down_to_bottom() {
        const std::size_t end = items_.size();
        const Entry moving = items_[0];
        std::size_t pos = 0;
        std::size_t child = 1;
        while (end >= 2 && child <= end - 2) {
            // Added rather than branched on: which child wins is a coin toss.
            child += static_cast<std::size_t>(items_[child + 1].priority <= items_[child].priority);
            items_[pos] = items_[child];
            pos = child;
            child = 2 * pos + 1;
        }
        if (child == end - 1) {
            items_[pos] = items_[child];
            pos = child;
        }
        items_[pos] = moving;
        sift_up(pos);
    }

    std::vector<Entry> items_;
};

}  // namespace worldgen

#pragma once
// Messages: written by any system, seen once by every reader. A reader in the frame passes sees
// a message within the two frames after it was written; a reader in the fixed-step passes also
// until a fixed step has run after it was written, however many frames go by without a step.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace eng {

// Double-buffered store of one message type; `update()` runs once per frame.
template <typename T>
class Messages {
public:
    void write(T m) { newer_.push_back(std::move(m)); }
    // Room for `n` messages a frame in each buffer (the held-back one too), taken now: a message
    // written rarely then asks for no memory in play the first time it comes.
    void reserve(std::size_t n) {
        held_.reserve(n);
        older_.reserve(n);
        newer_.reserve(n);
    }
    // A frame's turn: drops the older buffer and starts a new one, keeping the memory of both.
    // Of the dropped messages, those no fixed step has run after yet are held back for the
    // fixed-step readers, unless `wait_for_step` is off (no step is coming: the clock stands).
    void update(bool wait_for_step = true) {
        if (!wait_for_step) stepped_end_ = end_id();
        const std::uint64_t kept = std::clamp(stepped_end_, held_start_, older_start_);
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(kept - held_start_));
        held_start_ = kept;
        if (stepped_end_ < newer_start_) {
            const std::uint64_t from = std::max(stepped_end_, older_start_);
            if (held_.empty()) held_start_ = from;
            held_.insert(held_.end(), std::make_move_iterator(older_.begin() + std::ptrdiff_t(from - older_start_)),
                         std::make_move_iterator(older_.end()));
        } else {
            held_start_ = newer_start_;
        }
        std::swap(older_, newer_);
        newer_.clear();
        older_start_ = newer_start_;
        newer_start_ = older_start_ + older_.size();
    }
    // A fixed step starts: what was written before it has been in reach of a step.
    void mark_stepped() { stepped_end_ = end_id(); }
    std::uint64_t end_id() const { return newer_start_ + newer_.size(); }
    // The oldest message a frame-pass reader still sees.
    std::uint64_t oldest_id() const { return older_start_; }
    // The oldest message a fixed-step reader still sees.
    std::uint64_t oldest_held_id() const { return held_start_; }
    // The message with absolute id `id` (oldest_held_id() <= id < end_id()).
    const T& at(std::uint64_t id) const {
        if (id < older_start_) return held_[std::size_t(id - held_start_)];
        return id < newer_start_ ? older_[std::size_t(id - older_start_)] : newer_[std::size_t(id - newer_start_)];
    }
    std::size_t size() const { return held_.size() + older_.size() + newer_.size(); }
    void clear() {
        update(false);
        update(false);
    }

private:
    std::vector<T> held_, older_, newer_;
    std::uint64_t held_start_ = 0, older_start_ = 0, newer_start_ = 0;
    std::uint64_t stepped_end_ = 0;
};

// Messages from a reader's cursor to the end, as a range of const T&.
template <typename T>
class MessageRange {
public:
    struct iterator {
        const Messages<T>* m;
        std::uint64_t id;
        const T& operator*() const { return m->at(id); }
        const T* operator->() const { return &m->at(id); }
        iterator& operator++() {
            ++id;
            return *this;
        }
        bool operator==(const iterator& o) const { return id == o.id; }
    };
    MessageRange(const Messages<T>* m, std::uint64_t from, std::uint64_t to) : m_(m), from_(from), to_(to) {}
    iterator begin() const { return {m_, from_}; }
    iterator end() const { return {m_, to_}; }
    std::size_t size() const { return std::size_t(to_ - from_); }
    bool empty() const { return from_ == to_; }

private:
    const Messages<T>* m_;
    std::uint64_t from_, to_;
};

}  // namespace eng

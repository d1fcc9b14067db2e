#pragma once
// Messages: written by any system, seen once by every reader within the two frames after.
#include <cstdint>
#include <vector>

namespace eng {

// Double-buffered store of one message type; `update()` runs once per frame.
template <typename T>
class Messages {
public:
    void write(T m) { newer_.push_back(std::move(m)); }
    // Drops the older buffer and starts a new one, keeping the memory of both.
    void update() {
        std::swap(older_, newer_);
        newer_.clear();
        older_start_ = newer_start_;
        newer_start_ = older_start_ + older_.size();
    }
    std::uint64_t end_id() const { return newer_start_ + newer_.size(); }
    std::uint64_t oldest_id() const { return older_start_; }
    // The message with absolute id `id` (oldest_id() <= id < end_id()).
    const T& at(std::uint64_t id) const {
        return id < newer_start_ ? older_[std::size_t(id - older_start_)] : newer_[std::size_t(id - newer_start_)];
    }
    std::size_t size() const { return older_.size() + newer_.size(); }
    void clear() {
        update();
        update();
    }

private:
    std::vector<T> older_, newer_;
    std::uint64_t older_start_ = 0, newer_start_ = 0;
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

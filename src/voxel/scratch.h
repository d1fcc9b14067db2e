#pragma once
// Working memory kept between calls of the mesher and the grounding search: on a busy machine
// a fresh page costs more than the work done on it. Callers on several threads each take
// their own; a few are kept for the next ones.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace voxel {

template <typename T>
class ScratchPool {
public:
    std::unique_ptr<T> take() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<T>();
        std::unique_ptr<T> s = std::move(free_.back());
        free_.pop_back();
        return s;
    }
    void give(std::unique_ptr<T> s) {
        std::lock_guard lock(mutex_);
        if (free_.size() < kKept) free_.push_back(std::move(s));
    }

private:
    static constexpr std::size_t kKept = 4;
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

}  // namespace voxel

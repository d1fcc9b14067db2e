#pragma once
// Every message a channel still holds, oldest first.
#include <cstdint>
#include <vector>

#include "engine/ecs.h"

namespace test {

template <typename T>
std::vector<T> sent(const eng::Messages<T>& messages) {
    std::vector<T> out;
    for (std::uint64_t id = messages.oldest_held_id(); id < messages.end_id(); ++id) out.push_back(messages.at(id));
    return out;
}

}  // namespace test

#pragma once
// One row of the worlds list, on its own so the menu's state can hold the list without
// the menu's state and the save module needing each other.
#include <cstdint>
#include <string>

namespace save {

struct SaveSlot {
    std::string file_name;  // inside the saves folder
    std::string display_name;
    std::uint64_t seed = 0;
    std::int64_t money = 0;
    std::uint64_t saved_at = 0;
    float play_time = 0.0f;
    bool is_current = false;
    std::uint8_t difficulty = 1;
};

}  // namespace save

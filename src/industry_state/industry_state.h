#pragma once
// What the Auto-Miners have done and what the player has bought for them: read by the save, the
// trophies and the menus, run by module `industry`.
#include <array>
#include <cstdint>

namespace industry {

inline constexpr std::uint32_t kTopEfficiency = 5;

struct Industry {
    std::uint64_t produced = 0;            // units ever mined, either way
    std::int64_t earned = 0;               // dollars ever made by the drones
    std::array<std::uint32_t, 6> pending{};  // units waiting for the drones, by material
    std::uint32_t miners = 0;              // recounted every frame
    std::uint32_t efficiency = 0;          // Miner Efficiency level, 0..5
    float report_timer = 0.0f;             // s since the last report or sale
    std::uint32_t miners_on_ore = 0;       // recounted every frame
    bool logistics = false;                // the drones fly the units off to be sold
    bool night_shift = false;              // double pace after dark
};

}  // namespace industry

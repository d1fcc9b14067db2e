#pragma once
// Version texts such as "0.89.0" or "v0.90.1", as the game and its website write them.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace menu {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

// Trimmed, every leading "v" skipped, then exactly three dot-separated unsigned 32-bit
// decimal parts (each may carry one leading "+"); anything else gives nothing.
std::optional<Version> parse_version(std::string_view text);

}  // namespace menu

#pragma once
// Entities: 32-bit index + 32-bit generation, so a stale id never reaches a reused slot.
#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>

namespace eng {

struct Entity {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    constexpr std::uint64_t bits() const { return (std::uint64_t(generation) << 32) | index; }
    static constexpr Entity from_bits(std::uint64_t b) {
        return Entity{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)};
    }
    constexpr bool is_null() const { return index == std::numeric_limits<std::uint32_t>::max(); }
    constexpr auto operator<=>(const Entity&) const = default;
};

inline constexpr Entity null_entity{};

// Change-detection ticks; compared with wrapping arithmetic.
using Tick = std::uint32_t;

// True when `tick` happened after `last_run`, seen from `this_run`.
constexpr bool tick_is_newer(Tick tick, Tick last_run, Tick this_run) {
    return static_cast<Tick>(this_run - tick) < static_cast<Tick>(this_run - last_run);
}

}  // namespace eng

template <>
struct std::hash<eng::Entity> {
    std::size_t operator()(const eng::Entity& e) const noexcept { return std::hash<std::uint64_t>{}(e.bits()); }
};

template <>
struct fmt::formatter<eng::Entity> : fmt::formatter<std::string_view> {
    auto format(const eng::Entity& e, fmt::format_context& ctx) const {
        return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
    }
};

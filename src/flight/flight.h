#pragma once
// What flying an aircraft shows and asks: the flight display's panel, filled once and then
// rewritten by the instruments, and which runway lies under a touchdown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/ecs.h"
#include "worldgen/layout.h"

namespace flight {

// The last graded touchdown.
struct Landing {
    std::string grade;  // "BUTTER!", "SMOOTH", "FIRM", "HARD" or "A CRASH WITH EXTRA STEPS"
    float sink = 0.0f;  // m/s, downwards positive
    bool on_runway = false;
};

// The player's flight as the instruments, the tower and the careers see it.
struct Flight {
    std::optional<Landing> last_landing;  // none until the first graded landing
    float air_time = 0.0f;
    float last_vy = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float heading = 0.0f;
    float speed_kmh = 0.0f;
    float altitude = 0.0f;
    float height_agl = 0.0f;
    float vertical_speed = 0.0f;
    bool takeoff_called = false;
    bool landing_cleared = false;
    bool flying = false;
};

// The flight display's root panel.
struct Pfd {};

// Which live value a text of the panel shows.
struct PfdText {
    std::uint8_t kind = 0;  // 0 speed, 1 altitude, 2 climb note, 3 heading, 4 warning
};

// One half of a horizon row: the sky cell's width sets where the horizon crosses the row.
struct HorizonCell {
    std::uint8_t row = 0;  // 0..48, top to bottom
    bool ground = false;
};

inline constexpr std::uint8_t kHorizonRows = 49;

// Adds the speed column, the horizon frame and the altitude column under `root`.
void fill_pfd(eng::Commands& commands, eng::Entity root);

// The airport index of the first runway (the island strip, then the terminal runways) whose
// rectangle, 2 m wider than the paving on each side, holds the ground point; both tests strict.
std::optional<std::size_t> runway_at(const worldgen::IslandLayout& layout, float x, float z);

// A runway's direction scaled to unit length; (0, 1) when it has no finite length.
glm::vec2 unit_direction(const worldgen::Footprint& runway);

}  // namespace flight

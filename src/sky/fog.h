#pragma once
// How far one sees: the sky's distance fog for the weather and the region, and the rooms
// below the island, which bring a fog and a light of their own.
#include <glm/glm.hpp>

#include <cstddef>

#include "engine/render.h"
#include "sky/sky.h"

namespace sky {

// sqrt(ln 20): an exponential-squared fog of density kFogAt95 / V is 95 % thick at V.
inline constexpr float kFogAt95 = 1.7308184f;

// Where the fog is 95 % thick, in metres: rain, the regions and the fog itself shorten it.
float fog_distance(const Weather& weather, const SkyTint& tint);
// The exponential-squared density that is 95 % thick at `distance`.
float fog_density(float distance);
// The horizon, greyed by thick fog and browned in the desert; alpha 1.
glm::vec4 fog_colour(const SkyColours& colours, const Weather& weather, const SkyTint& tint);

// Writes the sky's fog into a camera's: falloff, density, colour and the glow toward the sun.
// The glow's exponent and the linear range stay the camera's own.
void apply_sky_fog(eng::DistanceFog& fog, const SkyColours& colours, const Weather& weather, const SkyTint& tint);

// What a room below the island shows instead of the sky; colours linear.
struct RoomLook {
    glm::vec3 fog_colour{0.0f};  // also the clear colour
    float fog_distance = 0.0f;   // where its fog is 95 % thick
    glm::vec3 ambient_colour{0.0f};
    float ambient_brightness = 0.0f;
};

// The look of room `room` (an index into worldgen's rooms), or null: a room without one,
// or past the table, keeps the sky's.
const RoomLook* room_look(std::size_t room);
// The look of the room that holds `p`, or null outside the rooms and in one without a look.
const RoomLook* room_look_at(glm::vec3 p);

// Writes a room's fog into a camera's: its colour and distance, no glow toward the sun. The
// glow's exponent and the linear range stay the camera's own.
void apply_room_fog(eng::DistanceFog& fog, const RoomLook& look);

}  // namespace sky

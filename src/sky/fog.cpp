// The distance fog and the rooms below the island.
#include "sky/fog.h"

#include <array>
#include <optional>

#include "worldgen/rooms.h"

namespace sky {
namespace {

// Keyed to worldgen's rooms, in its order.
constexpr std::array<std::optional<RoomLook>, worldgen::kRoomCount> kRoomLooks{{
    std::nullopt,
    RoomLook{{0.62f, 0.54f, 0.26f}, 80.0f, {1.0f, 0.88f, 0.5f}, 240.0f},
    RoomLook{{0.55f, 0.72f, 0.8f}, 240.0f, {0.85f, 0.95f, 1.0f}, 170.0f},
    RoomLook{{0.0f, 0.0f, 0.0f}, 150.0f, {0.6f, 0.62f, 0.85f}, 90.0f},
    RoomLook{{0.22f, 0.02f, 0.28f}, 480.0f, {1.0f, 0.45f, 0.95f}, 220.0f},
}};

}  // namespace

float fog_distance(const Weather& weather, const SkyTint& tint) {
    const float rain = weather.rain;
    float v = 2600.0f - 1800.0f * rain;
    // The woods' and the mainland's haze is washed out by the rain's own.
    v = glm::mix(v, 1700.0f, 0.7f * tint.woods * (1.0f - rain));
    v = glm::mix(v, 1400.0f, 0.75f * tint.mainland * (1.0f - rain));
    v = glm::mix(v, 260.0f, tint.desert);
    v = glm::mix(v, 160.0f, tint.sandstorm);
    v = glm::mix(v, 650.0f - 390.0f * tint.blizzard, tint.north);
    return glm::mix(v, 80.0f, weather.fog);
}

float fog_density(float distance) { return kFogAt95 / distance; }

glm::vec4 fog_colour(const SkyColours& colours, const Weather& weather, const SkyTint& tint) {
    const float day = 1.0f - colours.night;
    const glm::vec3 grey = glm::vec3(0.62f, 0.66f, 0.7f) * (0.8f * day + 0.2f);
    const glm::vec3 sand = glm::vec3(0.3f, 0.4f, 0.48f) * (0.85f * day + 0.15f);
    return glm::vec4(glm::mix(glm::mix(colours.horizon, grey, 0.7f * weather.fog), sand, 0.75f * tint.desert), 1.0f);
}

void apply_sky_fog(eng::DistanceFog& fog, const SkyColours& colours, const Weather& weather, const SkyTint& tint) {
    fog.falloff = eng::FogFalloffKind::ExponentialSquared;
    fog.density = fog_density(fog_distance(weather, tint));
    fog.color = fog_colour(colours, weather, tint);
    fog.directional_light_color = glm::vec4(0.8f * colours.glow, 0.6f);
}

const RoomLook* room_look(std::size_t room) {
    return room < kRoomLooks.size() && kRoomLooks[room] ? &*kRoomLooks[room] : nullptr;
}

const RoomLook* room_look_at(glm::vec3 p) {
    const std::optional<std::size_t> room = worldgen::room_index_at(p);
    return room ? room_look(*room) : nullptr;
}

void apply_room_fog(eng::DistanceFog& fog, const RoomLook& look) {
    fog.falloff = eng::FogFalloffKind::ExponentialSquared;
    fog.density = fog_density(look.fog_distance);
    fog.color = glm::vec4(look.fog_colour, 1.0f);
    fog.directional_light_color = glm::vec4(0.0f);
}

}  // namespace sky

#include "player/edge.h"

#include <algorithm>

#include "player/helpers.h"
#include "worldgen/rooms.h"

namespace player {
namespace {

constexpr float kGridOrigin = -1024.0f;
constexpr float kCell = 2.0f;
constexpr float kWallInside = 12.0f;
constexpr float kFallLimit = -60.0f;
constexpr float kRespawnAbove = 3.0f;
constexpr float kNoticeEvery = 5.0f;

float far_side(std::size_t cells) { return kCell * static_cast<float>(cells - 1) + kGridOrigin - kWallInside; }

}  // namespace

Walkable walkable_area(const worldgen::IslandLayout& layout) {
    const float near = kGridOrigin + kWallInside;
    return {{near, near}, {far_side(layout.grid_width), far_side(layout.grid_rows)}};
}

void keep_in_world(eng::Res<eng::Time> time, eng::Res<PlayerState> state,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   eng::Query<eng::Mut<eng::Position>, eng::Mut<eng::LinearVelocity>> bodies,
                   eng::MessageWriter<common::Notify> notices, eng::Local<EdgeNotice> notice) {
    notice->cooldown -= time->delta_secs();
    if (!state->body || state->vehicle || !layout) return;
    auto found = bodies.get(*state->body);
    if (!found) return;
    auto& [position, velocity] = *found;
    const worldgen::IslandLayout& world = **layout;

    const Walkable area = walkable_area(world);
    const glm::vec3 p = position->value;
    const glm::vec2 flat(p.x, p.z);
    const glm::vec2 inside = glm::clamp(flat, area.low, area.high);
    if (inside != flat) {
        position.write().value = glm::vec3(inside.x, p.y, inside.y);
        velocity.write().value = glm::vec3(0.0f);
        if (notice->cooldown <= 0.0f) {
            notice->cooldown = kNoticeEvery;
            notices.write(common::Notify{"This is the edge of the world. Please return to the world. - Management", kHint});
        }
    }

    // The rooms below the island lie deeper than the limit and must stay reachable.
    if (position->value.y < kFallLimit && !worldgen::in_rooms_volume(position->value)) {
        position.write().value = world.spawn_point + glm::vec3(0.0f, kRespawnAbove, 0.0f);
        velocity.write().value = glm::vec3(0.0f);
        notices.write(common::Notify{"You fell out of reality. Reality has been restored.", kHint});
    }
}

}  // namespace player

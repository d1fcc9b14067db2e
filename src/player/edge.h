#pragma once
// The world's edge: the body on foot stops at an invisible wall 12 m inside the grid's border,
// and a body fallen out of the world is put back at the start.
#include <optional>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "player_state/player_state.h"
#include "worldgen/layout.h"

namespace player {

// The rectangle the body may walk on, (x, z) corners.
struct Walkable {
    glm::vec2 low{0.0f};
    glm::vec2 high{0.0f};
};
Walkable walkable_area(const worldgen::IslandLayout& layout);

// Until the edge's notice may show again; kept between frames.
struct EdgeNotice {
    float cooldown = 0.0f;
};

// Per-frame system; nothing applies while driving or before the world exists.
void keep_in_world(eng::Res<eng::Time> time, eng::Res<PlayerState> state,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   eng::Query<eng::Mut<eng::Position>, eng::Mut<eng::LinearVelocity>> bodies,
                   eng::MessageWriter<common::Notify> notices, eng::Local<EdgeNotice> notice);

}  // namespace player

#pragma once
// Sandcastles on any beach: G raises one a stage at a time up to a finished castle with a
// flag, and the sea takes the ones built near it a few minutes later.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace sandcastles {

struct Castle {
    bool near_sea = false;
    float wash_timer = 0.0f;  // until the sea starts on it; near the sea only
    bool washing = false;
    float wash_progress = 0.0f;
    eng::Entity entity;
    glm::vec3 position{0.0f};
    std::uint8_t stage = 1;
};

struct Sandcastles {
    std::vector<Castle> castles;  // oldest first, at most six
    std::vector<eng::Handle<eng::Mesh>> stage_meshes;
};

inline constexpr float kReach = 2.6f;
inline constexpr std::size_t kMaxCastles = 6;
inline constexpr std::uint8_t kFinished = 5;

// Whether anything of `query` stands strictly within 2.6 m of `point`: G there belongs to it.
template <typename Query>
bool any_within_reach(Query& query, glm::vec3 point) {
    for (const eng::GlobalTransform& at : query)
        if (glm::length(at.translation() - point) < kReach) return true;
    return false;
}

bool sea_nearby(const worldgen::IslandLayout& layout, float x, float z);
// Stage 1 to 5, each with everything of the ones below.
meshgen::MeshBuilder build_castle_mesh(std::uint8_t stage);

// What a G press on the beach did.
struct PressOutput {
    std::optional<std::size_t> started;     // the new castle, last in the list; its entity is the caller's
    std::optional<std::size_t> raised;      // the castle that went up a stage
    std::optional<eng::Entity> pushed_out;  // the oldest, gone for the new one
    float yaw = 0.0f;                       // of a new castle
    std::vector<feedback::Stamp> stamps;
    std::vector<common::Notify> notices;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    void clear();
};
// Whether the ground at `p` takes a castle (sand, at or above the sea, not built on).
bool castle_ground(const worldgen::IslandLayout& layout, glm::vec3 p);
// The spot 1.2 m ahead of the player at `p` with the camera's yaw.
glm::vec2 building_spot(glm::vec3 p, float yaw);
// A press at spot `s`: works on the castle there or starts one; `finished` counts castles done.
void press_at(Sandcastles& sc, const worldgen::IslandLayout& layout, glm::vec2 s, std::uint32_t& finished,
              PressOutput& out);
// The sea's frame: washes, and returns the castles it took; `lost` counts finished ones.
std::vector<eng::Entity> wash(Sandcastles& sc, float dt, std::uint32_t& lost, std::vector<common::Notify>& notices);
// The slump of a castle the sea is taking.
glm::vec3 wash_scale(float progress);

// Rotation and wash time of a castle started at `s`, from its own draws.
struct CastleDraws {
    float yaw = 0.0f;
    float wash_timer = 0.0f;
};
CastleDraws castle_draws(glm::vec2 s, bool near_sea);

struct SandcastlesPlugin {
    void build(eng::App& app) const;
};

}  // namespace sandcastles

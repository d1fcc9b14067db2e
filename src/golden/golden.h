#pragma once
// The golden gnome: now and then one turns up near the player, wanders, flees zig-zagging
// when the player closes in and pays well when caught; a gold pin on the map shows it.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs/entity.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace golden {

struct GoldenSchedule {
    std::optional<eng::Handle<eng::Mesh>> mesh;
    std::optional<eng::Handle<eng::StandardMaterial>> material;
    std::optional<eng::Entity> active;
    float countdown = 150.0f;  // game seconds to the next try
};

struct Golden {
    float life = 70.0f;
    float clock = 0.0f;
    glm::vec3 heading{1.0f, 0.0f, 0.0f};
    float sparkle = 0.0f;
};

struct GoldDot {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr float kFirstTry = 150.0f, kRetry = 20.0f, kAfterWander = 240.0f;
inline constexpr float kFleeReach = 32.0f;

// The gnome figure in white with only its darkest parts kept dark: the material makes it gold.
meshgen::MeshBuilder build_golden_mesh();
// On foot 1.6 m; in a vehicle the longer of its half width and half length plus 0.9 m.
float catch_radius(std::optional<glm::vec2> vehicle_half_extents);
bool caught(glm::vec3 gnome, glm::vec3 seeker, float radius);
// Where one turns up round the player at (px, pz), with the game clock at `elapsed`.
std::optional<glm::vec3> find_appearance(const worldgen::IslandLayout& layout, float px, float pz, float elapsed);
// The wait after gnome `id` was caught: 300 to 520 s.
float after_catch(std::uint64_t id);

// One living frame: turns and moves the gnome at `g`; returns its new position. `sparkled` is
// set when a sparkle is due.
struct Moved {
    glm::vec3 at{0.0f};
    float speed = 0.0f;
    bool sparkled = false;
};
Moved run_gnome(Golden& gnome, glm::vec3 g, std::optional<glm::vec3> seeker, float dt,
                const worldgen::IslandLayout& layout);

struct GoldenPlugin {
    void build(eng::App& app) const;
};

}  // namespace golden

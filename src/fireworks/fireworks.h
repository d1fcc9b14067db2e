#pragma once
// The nightly fireworks over the big wheel: rockets with trails that burst into coloured
// sparks with a flash and a bang, onlookers who cheer, and shooting stars after dark.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"

namespace fireworks {

// Linear colours; the sparks glow at 16 times them, the flash takes them as sRGB.
inline constexpr std::array<glm::vec3, 6> PALETTE = {{{1.0f, 0.25f, 0.35f},
                                                      {1.0f, 0.8f, 0.2f},
                                                      {0.3f, 0.7f, 1.0f},
                                                      {0.4f, 1.0f, 0.5f},
                                                      {0.85f, 0.45f, 1.0f},
                                                      {1.0f, 0.55f, 0.15f}}};
inline constexpr float kNight = -0.08f;  // sun elevation below which the sky is dark enough
inline constexpr float kFlashLumens = 60'000'000.0f;

struct ShowAssets {
    std::vector<eng::Handle<eng::StandardMaterial>> colour_materials;  // palette order
    eng::Handle<eng::Mesh> spark_mesh;
    eng::Handle<eng::Mesh> streak_mesh;
    eng::Handle<eng::StandardMaterial> glow_material;
};

// The show's schedule. Other parts of the game start a show or a shower by writing
// `rockets_left`/`next_rocket` or `stars_pending`.
struct Show {
    std::optional<ShowAssets> assets;
    float cooldown = 8.0f;            // night-time before the next scheduled show
    std::uint32_t rockets_left = 0;   // a show runs while above 0
    float next_rocket = 0.0f;
    float next_star = 12.0f;
    std::uint32_t stars_pending = 0;  // stars still to come 0.25 s apart
};

struct Rocket {
    std::uint32_t colour = 0;
    glm::vec3 velocity{0.0f};
    float fuse = 0.0f;
    float trail_timer = 0.0f;
};
// Burst sparks, trail puffs and the flash (which has a light, no mesh, and size 0).
struct Spark {
    glm::vec3 velocity{0.0f};
    float life = 0.0f;
    float max_life = 0.0f;
    float size = 0.0f;  // 0: never rescaled
};
struct ShootingStar {
    glm::vec3 velocity{0.0f};
    float life = 0.0f;
};

bool is_night(float day_fraction);
// The six palette materials, in palette order.
std::vector<eng::StandardMaterial> colour_materials();
// The show's shared handles, built into the stores on first use; they live in `show`, so a
// frame's rockets and sparks take them without copying the palette's list.
const ShowAssets& show_assets(Show& show, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);
// A burst's second colour: never the rocket's own.
std::uint32_t second_colour(std::uint32_t colour, std::uint64_t draw);

struct FireworksPlugin {
    void build(eng::App& app) const;
};

}  // namespace fireworks

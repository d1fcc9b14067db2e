#pragma once
// Effect particles: every SpawnFx becomes a burst of short-lived entities (puffs, chips,
// droplets, cards) that share meshes and materials built once at start-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "worldgen/worldgen.h"

namespace effects {

inline constexpr std::size_t kKinds = 20;
inline constexpr std::uint32_t kMaxPerRequest = 160;
inline constexpr std::size_t kMaxLive = 1800;
inline constexpr float kNearRange = 150.0f;  // full count up to here, 35 % beyond
inline constexpr float kFarRange = 450.0f;   // nothing beyond

enum class FxMesh : std::uint8_t { Sphere, Disc, Cube, Streak, Diamond, Card };

// The shared meshes and, per kind, the materials its particles pick from.
struct FxAssets {
    eng::Handle<eng::Mesh> sphere, disc, cube, streak, diamond, card;
    std::array<std::vector<eng::Handle<eng::StandardMaterial>>, kKinds> materials;

    const eng::Handle<eng::Mesh>& mesh(FxMesh m) const;
};

struct Particle {
    glm::vec3 vel{0.0f};
    float life = 0.0f;
    float max_life = 0.0f;
    float size0 = 1.0f;
    float size1 = 1.0f;
    float gravity = 0.0f;  // m/s² downwards; negative rises
    float drag = 0.0f;     // fraction of the velocity lost per second
    glm::vec3 spin{0.0f};  // rad/s about x, y, z
    bool bounce = false;
    bool billboard = false;
};

FxMesh mesh_of(common::FxKind kind);
// Sphere, soft round sprite, unit cube, rain streak, two-sided rhombus and two-sided card.
eng::Mesh disc_mesh();
eng::Mesh diamond_mesh();
eng::Mesh card_mesh();
// Every kind's material list, in kind order, as the renderer's standard material.
std::array<std::vector<eng::StandardMaterial>, kKinds> fx_materials();

// How many particles a request for `count` makes `distance` metres from the camera.
std::uint32_t particle_count(std::uint32_t count, float distance);
// The frame's draw stream: from the live particles at the frame's start and the game clock.
std::uint64_t spawn_seed(std::size_t live, float elapsed_secs);
// A uniformly random unit vector, by rejection from the cube.
glm::vec3 random_direction(SplitMix64& rng);

// A kind's motion for one particle thrown along `d`: velocity, life, sizes, gravity, drag and
// bounce, with the kind's own draws taken from `rng`.
Particle kind_motion(common::FxKind kind, const common::SpawnFx& request, glm::vec3 d, SplitMix64& rng);

// One particle of a request, all its draws in order: where it starts, which of its kind's
// `materials` it wears, and its motion.
struct Rolled {
    Particle particle;
    glm::vec3 at{0.0f};
    std::size_t material = 0;
};
Rolled roll_particle(const common::SpawnFx& request, std::size_t materials, SplitMix64& rng);

// The game camera as the particles need it.
struct Eye {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Moves one particle on by `dt`: false once its life is over. Bouncers bounce on the island's
// ground when there is one; billboards face `eye` and fade as it passes through them.
bool step_particle(Particle& p, eng::Transform& t, float dt, const worldgen::IslandLayout* ground,
                   const std::optional<Eye>& eye);

struct EffectsPlugin {
    void build(eng::App& app) const;
};

}  // namespace effects

#pragma once
// Flocks in the island's sky: seagulls circling the coast, dark birds over the high ground.
// They wander, bank and flap, scatter upwards when something fast passes under them and
// vanish at night. Decoration only: nothing collides with them and nothing reads them.
#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "noise/noise.h"

namespace birds {

inline constexpr std::uint8_t kInland = 0;
inline constexpr std::uint8_t kSeagulls = 1;
inline constexpr std::size_t kMaxFlocks = 8;
inline constexpr std::size_t kMaxOfAKind = 4;
inline constexpr float kFlockSpacing = 260.0f;  // m between homes at placement
inline constexpr float kFlockHeight = 26.0f;    // m over the ground (the sea counts as 0)

struct Flock {
    glm::vec2 home{0.0f};  // (x, z)
    glm::vec3 centre{0.0f};
    float scare = 0.0f;      // 0 calm … 1 fleeing
    float phase = 0.0f;      // radians
    float cry_timer = 0.0f;  // s to the next cry
    std::uint8_t kind = kInland;
};

struct Wing {};

struct Bird {
    eng::Entity flock;
    std::array<eng::Entity, 2> wings;
    float radius = 8.0f;  // m round the flock's centre
    float lift = 0.0f;    // m over it
    float speed = 0.3f;   // rad/s, the sign is the way round
    float angle = 0.0f;   // rad at the start
};

// Ground height at (x, z); negative under the sea.
using HeightAt = std::function<float(float x, float z)>;

struct Placement {
    float x = 0.0f, z = 0.0f;
    std::uint8_t kind = kInland;
};

// The random draws of the world's flocks, seeded from the world seed.
std::uint64_t flock_seed(std::uint64_t world_seed);

// Up to eight homes, at most four of each kind, 260 m apart: a dry spot with the sea 60 m
// off in some direction is a seagulls' home; one higher than 8 m without it, inland birds'.
// `draws` goes on to pick the birds.
std::vector<Placement> place_flocks(SplitMix64& draws, const HeightAt& height);

// Whether a mover this fast (m/s) scares a flock it passes under: only speed counts.
bool scary_speed(float speed);

// Whether the sun is down far enough for the birds to roost.
bool night(float time_of_day);

// One frame of a flock by day: a fast mover within 40 m scares it (unless it is still half
// scared), the scare wears off, seagulls cry, and the centre wanders round home. The cry to
// play, if any.
std::optional<common::PlaySfx> step_flock(Flock& flock, float dt, float t, std::optional<glm::vec3> threat,
                                          bool threat_fast, const HeightAt& height);

struct BirdPose {
    glm::vec3 at{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float wing = 0.0f;  // rad about the wing's own z; the second wing takes minus this
};

// Where a bird flies at time t round a flock centre with the flock's scare.
BirdPose bird_pose(const Bird& bird, glm::vec3 centre, float scare, float t);

struct BirdsPlugin {
    void build(eng::App& app) const;
};

}  // namespace birds

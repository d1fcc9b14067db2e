#pragma once
// Cow stacking by the Cow Field: a ramp up to a landing, a pad beside it and a measuring pole;
// cows dropped on the pad are counted, the still pile announced and records kept.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/common.h"
#include "cowstack_state/cowstack_state.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace cowstack {

struct CowStack {
    glm::vec3 pad{0.0f};  // the pad's top centre; zero while there is no rig
    glm::vec3 axis{0.0f};
    std::uint32_t count = 0;
    float height = 0.0f;
    float still_for = 0.0f;
    float announced = 0.0f;
    bool placed = false;
    bool near = false;
};

struct StackChip {};
struct StackText {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr float kNear = 70.0f;

// The flat-spot test: true refuses the candidate.
bool rig_spot_blocked(const worldgen::IslandLayout& layout, glm::vec2 candidate, glm::vec2 ramp, float ground);

struct RigSite {
    glm::vec3 origin{0.0f};  // on the ground
    glm::vec2 out{1.0f, 0.0f};  // from the Cow Field out to the pad
};
// The first of 120 candidates round the field that fits, or none.
std::optional<RigSite> find_rig(const worldgen::IslandLayout& layout, glm::vec2 field, glm::vec3 lane,
                                int* tries_used = nullptr);

// One box of the rig in world space.
struct RigBox {
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// The six collider boxes: pad base, pole, landing, the two rails, the ramp deck.
std::vector<RigBox> rig_colliders(const RigSite& site);
meshgen::MeshBuilder rig_mesh(const RigSite& site);

struct CowSample {
    eng::Entity cow;
    glm::vec3 at{0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};  // its own up axis in the world
    std::optional<glm::vec3> velocity;
    bool stacked = false;
    bool held = false;
};
struct StackOutput {
    std::vector<eng::Entity> stack, unstack;
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    void clear();
};
// One frame of counting with the player (or the car driven) at `leader`.
void stack_step(CowStack& s, economy::Stats& stats, std::span<const CowSample> cows, std::optional<glm::vec3> leader,
                float dt, StackOutput& out);
// Whether a cow at offset `d` from the pad lies in its zone.
bool in_zone(glm::vec3 d, glm::vec3 axis);

std::string stack_line(const CowStack& s, std::uint32_t best_cm);
void write_stack_line(std::string& out, const CowStack& s, std::uint32_t best_cm);

struct CowStackPlugin {
    void build(eng::App& app) const;
};

}  // namespace cowstack

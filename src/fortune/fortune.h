#pragma once
// Madame Dorvela's tent by the fair: for $3 she foretells a deed, and the player has eight
// minutes to make it come true. The tent's place is read by the fairground too.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace fortune {

struct Prophecy {
    std::uint32_t index = 0;
    std::uint32_t baseline = 0;
    float time_left = 480.0f;
};

struct Fortune {
    std::optional<Prophecy> prophecy;
    std::optional<glm::vec3> teller_spot;
    std::optional<glm::vec3> tent;  // the tent's centre at floor height; none until it stands
    float wait = 0.0f;
    std::uint32_t told = 0;
    bool placed = false;
};

struct FortuneChip {};
struct FortuneText {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr std::int64_t PRICE = 3;
inline constexpr float kProphecySecs = 480.0f;

struct ProphecyKind {
    std::string_view vision;
    std::string_view goal;
    std::uint32_t (*counter)(const economy::Stats&);
};
extern const std::array<ProphecyKind, 18> PROPHECIES;

// The row to foretell; never a deed the island has no place for.
std::uint32_t pick_prophecy(std::uint32_t told, std::int64_t money, float player_x);
// "m:ss" of a time left, negatives as 0:00.
std::string clock_text(float seconds);

// The rotation whose matrix columns are `x_axis`, +Y and `z_axis`.
glm::quat facing_rotation(glm::vec3 x_axis, glm::vec3 z_axis);
meshgen::MeshBuilder build_tent_mesh();

struct TentPick {
    glm::vec3 tent{0.0f};
    glm::vec3 teller_spot{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// Whether an upright cylinder (radius, half height) at a centre meets nothing but the ground.
using CylinderFree = std::function<bool(float radius, float half_height, glm::vec3 centre)>;
// Up to 400 seeded spots in a widening ring round `base`, clear of the carousel by 13 m.
std::optional<TentPick> find_tent_site(const worldgen::IslandLayout& layout, glm::vec2 base,
                                       std::optional<glm::vec3> carousel, const CylinderFree& free);

struct FortuneOutput {
    std::vector<common::Notify> notices;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::PlaySfx> sounds;
    std::vector<economy::Earn> earnings;
    void clear();
};
// G by the teller at ground x `player_x`.
void consult(Fortune& fortune, economy::Stats& stats, float player_x, FortuneOutput& out);
// One frame of the running prophecy.
void judge_prophecy(Fortune& fortune, economy::Stats& stats, float dt, FortuneOutput& out);
// The chip's line for the running prophecy, into `out`.
void write_chip_text(std::string& out, const Prophecy& p);

struct FortunePlugin {
    void build(eng::App& app) const;
};

}  // namespace fortune

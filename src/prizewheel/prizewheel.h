#pragma once
// Het Rad: a prize wheel on a wooden stand by the first town, one free spin a calendar day with
// G. It slows at a steady rate, ticks past the pointer and pays the segment it stops on:
// dollars, a plush toy, a real cow, another spin or the $500 jackpot.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace prizewheel {

inline constexpr float kSpawnDelay = 7.0f;
inline constexpr float kReach = 4.0f;
// The stand is a place to use G at, within the spinning reach.
inline constexpr common::UsePlace kWheelUse{kReach, "prize wheel"};
inline constexpr float kStepCap = 0.05f;
inline constexpr float kDeceleration = 2.4f;
inline constexpr std::uint64_t kSiteSalt = 0x9e3779b97f4af6c5ull;

struct PrizeWheel {
    std::optional<glm::vec3> position;  // the stand's site at ground level, once built
    std::optional<eng::Entity> wheel;
    float spawn_timer = 0.0f;
    glm::vec3 facing{0.0f};
    float angle = 0.0f;  // turned in all; never wrapped
    float speed = 0.0f;
    std::int32_t tick_segment = 0;
    bool spawned = false;
    bool spinning = false;
    bool bonus_spin = false;
};

// Carried by the stand beside its name, so the prompt finds it without comparing names.
struct Stand {};

enum class PrizeKind : std::uint8_t { Money, Plush, Cow, Again, Jackpot };
struct Prize {
    PrizeKind kind = PrizeKind::Money;
    std::int64_t dollars = 0;
};
struct Segment {
    std::string_view label;
    Prize prize;
};
extern const std::array<Segment, 12> SEGMENTS;

// ---- the site ----

// On the capital's plaza, (22, 22) of its turned frame; on the centre of any other kind of town.
glm::vec2 search_centre(const worldgen::Town& town);
struct Site {
    glm::vec3 at{0.0f};      // on the lowest of the four samples
    glm::vec3 facing{1.0f, 0.0f, 0.0f};  // towards the search centre
};
using Blocked = std::function<bool(glm::vec3 half, glm::vec3 centre, glm::quat rotation)>;
// Whether a try's four samples stand high and level enough: lowest at least 0.5 m, spread at most 0.5 m.
inline bool ground_ok(float lowest, float highest) { return lowest >= 0.5f && !(highest - lowest > 0.5f); }
// 400 tries on a ring widening from 8..24 m round `centre`.
std::optional<Site> find_site(const worldgen::IslandLayout& layout, glm::vec2 centre, const Blocked& blocked);
// The stand's turn: local +Z onto `facing`, +X onto (f.z, 0, -f.x).
glm::quat stand_rotation(glm::vec3 facing);
// The wheel's turn after `angle`: the segment centred on `angle` sits under the pointer.
glm::quat wheel_rotation(glm::vec3 facing, float angle);

meshgen::MeshBuilder stand_mesh();
meshgen::MeshBuilder wheel_mesh();
void build_prize_wheel(eng::Commands& commands, PrizeWheel& w, const Site& site, eng::Assets<eng::Mesh>& meshes,
                       eng::Handle<eng::StandardMaterial> material);

// ---- the spin ----

enum class Spin : std::uint8_t { Ignored, Refused, Started };
// G at `reach` m (horizontal) on day `today`, the clock at `unix_seconds`: judged by the lock.
Spin try_spin(PrizeWheel& w, economy::Stats& stats, float reach, std::uint64_t today, std::uint64_t unix_seconds);
// The segment under the pointer at `angle`, 0..11.
std::size_t segment_at(float angle);

struct TurnStep {
    bool tick = false;
    float tick_pitch = 1.0f;
    std::optional<std::size_t> stopped;  // the winning segment, the frame the wheel stops
};
TurnStep turn_step(PrizeWheel& w, float frame_dt);

// What a prize pays, for the system to voice; the counters and the bonus spin are applied.
struct Payout {
    std::string stamp;
    glm::vec4 colour{1.0f};
    std::optional<std::string> notice;
    std::optional<economy::Earn> earn;
    bool jackpot = false;
    bool cow = false;
};
Payout pay(PrizeWheel& w, economy::Stats& stats, std::size_t segment);
// Where the won cow is placed: 2 m along the stand's +X from `player`, or from 3 m in front of
// the stand without one.
glm::vec3 cow_spot(const PrizeWheel& w, std::optional<glm::vec3> player);

std::string_view prompt_text(const PrizeWheel& w, const economy::Stats& stats, std::uint64_t today);

struct PrizeWheelPlugin {
    void build(eng::App& app) const;
};

}  // namespace prizewheel

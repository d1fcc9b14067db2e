// Het Rad's site, its stand and its painted wheel, and the spin: the lock, the slowing down,
// the ticks and the prizes.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <glm/gtc/constants.hpp>

#include "common/common.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "meshgen/taken.h"
#include "noise/noise.h"
#include "prizewheel/prizewheel.h"
#include "site_search/site_search.h"

namespace prizewheel {
namespace {

constexpr int kTries = 400;
constexpr float kSeg = glm::pi<float>() / 6.0f;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
const glm::quat kAlongZ = glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
const glm::vec4 kWood = lin(0.45f, 0.3f, 0.18f);
const glm::vec4 kSignRed = lin(0.85f, 0.12f, 0.15f);
const glm::vec4 kGold = lin(1.0f, 0.8f, 0.2f);
const glm::vec4 kSegRed = lin(0.9f, 0.15f, 0.15f);
const glm::vec4 kSegWhite = lin(0.97f, 0.97f, 0.95f);
const glm::vec4 kSegBlue = lin(0.15f, 0.4f, 0.9f);
const glm::vec4 kJackpot = lin(1.0f, 0.82f, 0.15f);
const glm::vec4 kPeg = lin(1.0f, 0.85f, 0.3f);
const glm::vec4 kLabelDark = lin(0.15f, 0.1f, 0.25f);

constexpr glm::vec4 kGoldStamp{1.0f, 0.83f, 0.26f, 1.0f};

// The lock keeps the day in 32 bits; a day past them reads as the last one.
std::uint32_t day_of(std::uint64_t today) {
    return today > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(today);
}

glm::vec3 face(float t, float r, float z) { return {-r * std::sin(t), r * std::cos(t), z}; }

void cylinder_z(meshgen::MeshBuilder& b, glm::vec3 at, float r, float half, std::uint32_t seg, glm::vec4 c) {
    meshgen::add_cylinder(b, at, kAlongZ, r, r, half, seg, c, c, true);
}

}  // namespace

const std::array<Segment, 12> SEGMENTS = {{
    {"$10", {PrizeKind::Money, 10}},
    {"$25", {PrizeKind::Money, 25}},
    {"PLUSH", {PrizeKind::Plush, 0}},
    {"$5", {PrizeKind::Money, 5}},
    {"$50", {PrizeKind::Money, 50}},
    {"A COW", {PrizeKind::Cow, 0}},
    {"$10", {PrizeKind::Money, 10}},
    {"$100", {PrizeKind::Money, 100}},
    {"$25", {PrizeKind::Money, 25}},
    {"AGAIN", {PrizeKind::Again, 0}},
    {"$5", {PrizeKind::Money, 5}},
    {"JACKPOT", {PrizeKind::Jackpot, 500}},
}};

glm::vec2 search_centre(const worldgen::Town& town) {
    // Any town but the capital has no plaza off its centre to stand on.
    if (town.kind != worldgen::TownKind::Capital) return town.centre;
    const float a = town.angle;
    return town.centre + 22.0f * glm::vec2(std::cos(a) - std::sin(a), std::sin(a) + std::cos(a));
}

glm::quat stand_rotation(glm::vec3 f) { return glm::angleAxis(std::atan2(f.x, f.z), kUp); }

glm::quat wheel_rotation(glm::vec3 facing, float angle) {
    return stand_rotation(facing) * glm::angleAxis(-angle, glm::vec3(0.0f, 0.0f, 1.0f));
}

std::optional<Site> find_site(const worldgen::IslandLayout& layout, glm::vec2 centre, const Blocked& blocked) {
    SplitMix64 rng = site_search::draws(layout.seed, kSiteSalt);
    for (int i = 0; i < kTries; ++i) {
        const float b = rng.next_unit() * glm::two_pi<float>();
        const float r = 8.0f + rng.next_unit() * (16.0f + 0.3f * float(i));
        const glm::vec2 c = centre + r * glm::vec2(std::cos(b), std::sin(b));
        const glm::vec2 to = centre - c;
        const float len = glm::length(to);
        const glm::vec2 f = len > 0.0f && std::isfinite(len) ? to / len : glm::vec2(1.0f, 0.0f);
        const glm::vec2 side{f.y, -f.x};
        const glm::vec2 samples[4] = {c + 1.4f * side, c - 1.4f * side, c, c + 2.5f * f};
        bool ok = true;
        for (const glm::vec2& s : samples) ok = ok && site_search::cell_free(layout, s.x, s.y);
        if (!ok) continue;
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (const glm::vec2& s : samples) {
            const float h = worldgen::height_at(layout, s.x, s.y);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        if (!ground_ok(lo, hi)) continue;
        const glm::vec3 facing{f.x, 0.0f, f.y};
        if (blocked({1.8f, 2.0f, 1.0f}, {c.x + 0.5f * f.x, lo + 2.1f, c.y + 0.5f * f.y}, stand_rotation(facing))) continue;
        return Site{{c.x, lo, c.y}, facing};
    }
    return std::nullopt;
}

meshgen::MeshBuilder stand_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.1f, -0.1f}, {1.2f, 0.1f, 0.5f}, kNoTurn, kWood, 1.0f);
    for (const float s : {-1.0f, 1.0f})
        meshgen::add_box(b, {0.7f * s, 1.1f, -0.25f}, {0.07f, 1.1f, 0.07f},
                         glm::angleAxis(0.3f * s, glm::vec3(0.0f, 0.0f, 1.0f)), kWood, 1.0f);
    cylinder_z(b, {0.0f, 2.2f, -0.12f}, 0.08f, 0.14f, 8, kWood);
    meshgen::add_box(b, {0.0f, 3.95f, 0.2f}, {0.05f, 0.2f, 0.03f}, kNoTurn, kSignRed, 1.0f);
    meshgen::add_cone(b, {0.0f, 3.76f, 0.2f}, glm::angleAxis(glm::pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)), 0.09f,
                      0.18f, 6, kSignRed, kSignRed);
    meshgen::add_box(b, {0.0f, 4.15f, 0.0f}, {0.15f, 0.04f, 0.25f}, kNoTurn, kWood, 1.0f);
    meshgen::add_box(b, {0.0f, 0.55f, 0.35f}, {0.95f, 0.22f, 0.02f}, kNoTurn, kSignRed, 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"HET RAD - ONE FREE SPIN A DAY"}, 1.75f, 0.3f, 0.02f),
                              {0.0f, 0.55f, 0.375f}, {1.0f, 0.0f, 0.0f}, kUp, 0.005f, {kGold});
    return b;
}

meshgen::MeshBuilder wheel_mesh() {
    meshgen::MeshBuilder b;
    for (std::size_t i = 0; i < SEGMENTS.size(); ++i) {
        const glm::vec4 colour = i == 11 ? kJackpot : std::array{kSegRed, kSegWhite, kSegBlue, kSegWhite}[i % 4];
        const float t0 = float(i) * kSeg - kSeg / 2.0f;
        for (int k = 0; k < 4; ++k) {
            const float a = t0 + kSeg * float(k) / 4.0f, c = t0 + kSeg * float(k + 1) / 4.0f;
            meshgen::add_triangle(b, {0.0f, 0.0f, 0.06f}, face(a, 1.5f, 0.06f), face(c, 1.5f, 0.06f), colour);
            meshgen::add_triangle(b, {0.0f, 0.0f, -0.06f}, face(c, 1.5f, -0.06f), face(a, 1.5f, -0.06f), colour);
        }
        cylinder_z(b, face(t0, 1.44f, 0.12f), 0.025f, 0.07f, 6, kPeg);
        const float th = float(i) * kSeg;
        landmarks::add_block_text(b, landmarks::layout_sign_lines({std::string(SEGMENTS[i].label)}, 0.85f, 0.22f, 0.02f),
                                  face(th, 0.9f, 0.065f), {-std::sin(th), std::cos(th), 0.0f},
                                  {-std::cos(th), -std::sin(th), 0.0f}, 0.005f, {i % 2 == 0 ? kSegWhite : kLabelDark});
    }
    meshgen::add_torus(b, glm::vec3(0.0f), kNoTurn, 1.5f, 0.06f, 48, 6, kGold);
    cylinder_z(b, {0.0f, 0.0f, 0.1f}, 0.18f, 0.06f, 16, kGold);
    return b;
}

void build_prize_wheel(eng::Commands& commands, PrizeWheel& w, const Site& site, eng::Assets<eng::Mesh>& meshes,
                       eng::Handle<eng::StandardMaterial> material) {
    const glm::quat turn = stand_rotation(site.facing);
    const eng::MeshMaterial3d<eng::StandardMaterial> paint{material};
    commands.spawn(eng::Name{"Prize wheel stand"}, Stand{}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(stand_mesh()))},
                   paint, eng::Transform{site.at, turn}, eng::RigidBody::Static,
                   eng::Collider::compound({{{0.0f, 2.2f, 0.0f}, kNoTurn, eng::Collider::cuboid(3.2f, 4.4f, 0.4f)}}),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu}, common::Interactable{}, kWheelUse,
                   common::Hint{"Het Rad: G for your free spin today"});
    w.wheel = commands
                  .spawn(eng::Name{"Prize wheel"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(wheel_mesh()))}, paint,
                         eng::Transform{site.at + glm::vec3(0.0f, 2.2f, 0.0f), turn})
                  .id();
    w.position = site.at;
    w.facing = site.facing;
    eng::log_info("[prizewheel] Het Rad at [{:.1f}, {:.1f}, {:.1f}]", site.at.x, site.at.y, site.at.z);
}

Spin try_spin(PrizeWheel& w, economy::Stats& stats, float reach, std::uint64_t today, std::uint64_t unix_seconds) {
    if (w.spinning || !w.position || !(reach <= kReach)) return Spin::Ignored;
    const std::uint32_t day = day_of(today);
    if (stats.wheel_day == day && !w.bonus_spin) return Spin::Refused;
    w.bonus_spin = false;
    stats.wheel_day = day;
    stats.wheel_spins += 1;
    SplitMix64 rng{unix_seconds ^ 0x9e3779b97f4a7c15ull ^ (std::uint64_t{stats.wheel_spins} << 20)};
    w.speed = 9.0f + 5.0f * rng.next_unit();
    w.spinning = true;
    return Spin::Started;
}

std::size_t segment_at(float angle) {
    const std::int64_t n = eng::saturating_cast<std::int64_t>(std::round(double(angle) / double(kSeg)));
    return std::size_t(((n % 12) + 12) % 12);
}

TurnStep turn_step(PrizeWheel& w, float frame_dt) {
    TurnStep out;
    if (!w.spinning) return out;
    const float dt = std::min(frame_dt, kStepCap);
    w.angle += w.speed * dt;
    w.speed -= kDeceleration * dt;
    const std::int32_t k = eng::saturating_cast<std::int32_t>(std::floor((double(w.angle) + kSeg / 2.0) / double(kSeg)));
    if (k != w.tick_segment) {
        w.tick_segment = k;
        out.tick = true;
        out.tick_pitch = 1.2f + 0.02f * std::max(w.speed, 0.0f);
    }
    if (w.speed <= 0.0f) {
        w.speed = 0.0f;
        w.spinning = false;
        out.stopped = segment_at(w.angle);
    }
    return out;
}

Payout pay(PrizeWheel& w, economy::Stats& stats, std::size_t segment) {
    Payout p;
    const Prize prize = SEGMENTS[segment % SEGMENTS.size()].prize;
    switch (prize.kind) {
        case PrizeKind::Money:
            p.stamp = fmt::format("${}!", prize.dollars);
            p.colour = kGoldStamp;
            p.earn = economy::Earn{"HET RAD", std::nullopt, prize.dollars, false};
            break;
        case PrizeKind::Plush:
            stats.plushies += 1;
            p.stamp = "A PLUSH TOY!";
            p.colour = {1.0f, 0.42f, 0.7f, 1.0f};
            p.notice = "Het Rad: a plush toy. It's a cow. It's always a cow.";
            break;
        case PrizeKind::Cow:
            p.stamp = "YOU WIN... A COW";
            p.colour = {0.32f, 0.93f, 0.64f, 1.0f};
            p.notice = "Het Rad: you've won a cow. A real one. She's right there. She's yours now. Good luck.";
            p.cow = true;
            break;
        case PrizeKind::Again:
            w.bonus_spin = true;
            p.stamp = "SPIN AGAIN!";
            p.colour = {0.38f, 0.82f, 1.0f, 1.0f};
            break;
        case PrizeKind::Jackpot:
            stats.wheel_jackpots += 1;
            p.stamp = "JACKPOT! $500!";
            p.colour = kGoldStamp;
            p.earn = economy::Earn{"HET RAD JACKPOT", std::nullopt, 500, false};
            p.jackpot = true;
            break;
    }
    return p;
}

glm::vec3 cow_spot(const PrizeWheel& w, std::optional<glm::vec3> player) {
    const glm::vec3 f = w.facing;
    const glm::vec3 q = player ? *player : w.position.value_or(glm::vec3(0.0f)) + 3.0f * f;
    return q + 2.0f * glm::vec3(f.z, 0.0f, -f.x) + glm::vec3(0.0f, 0.8f, 0.0f);
}

std::string_view prompt_text(const PrizeWheel& w, const economy::Stats& stats, std::uint64_t today) {
    if (w.spinning) return "Het Rad: round it goes...";
    if (w.bonus_spin || stats.wheel_day != day_of(today))
        return "Het Rad: G for your free spin today";
    return "Het Rad: you've had today's spin. Come back tomorrow";
}

}  // namespace prizewheel

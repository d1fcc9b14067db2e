// Where the season's things stand and what they look like: pumpkins on the front steps, and
// the house at the end of the lane with its stones, sign, light, ghost and bats.
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "halloween/halloween.h"
#include "halloween/helpers.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "sky/sky.h"
#include "worldgen/queries.h"

namespace halloween {
namespace {

constexpr std::uint64_t kDecorSeed = 0x9E3779B97F7B6CB4ull;
constexpr float kIslandEdge = 1024.0f;  // lots beyond it belong to the regions
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
glm::quat yaw_turn(float yaw) { return glm::angleAxis(yaw, kUp); }
// The Parts' quaternions are written (x, y, z, w); glm takes w first.
glm::quat xyzw(float x, float y, float z, float w) { return glm::quat(w, x, y, z); }

float half_extent(float size) { return std::clamp(std::round(size), 5.0f, 40.0f) / 2.0f; }

// A flat triangle turned to face -z, the front of every model here.
void add_front_triangle(meshgen::MeshBuilder& b, glm::vec3 p, glm::vec3 q, glm::vec3 r, glm::vec4 colour) {
    if (glm::cross(q - p, r - p).z > 0.0f) std::swap(q, r);
    meshgen::add_triangle(b, p, q, r, colour);
}

glm::vec3 ground_point(const worldgen::IslandLayout& layout, glm::vec2 xz) {
    return {xz.x, worldgen::height_at(layout, xz.x, xz.y), xz.y};
}

// What stands on a front step stands on the pavement's top where there is one: on the ground
// below it a pumpkin's mouth would be buried in the kerb.
glm::vec3 standing_point(const worldgen::IslandLayout& layout, glm::vec2 xz) {
    glm::vec3 p = ground_point(layout, xz);
    if (const std::optional<float> top = worldgen::pavement_height_at(layout, xz.x, xz.y)) p.y = std::max(p.y, *top);
    return p;
}

// The street-facing yaw for world direction w: the model's -z turned onto it.
float facing_yaw(glm::vec3 w) { return std::atan2(-w.x, -w.z); }

}  // namespace

float hour_of(float day_fraction) { return std::fmod(24.0f * day_fraction + 24.0f, 24.0f); }

bool is_night(float day_fraction) { return sky::sun_direction(day_fraction).y < kNight; }

Front plot_front(const worldgen::IslandLayout& layout, const worldgen::Lot& lot) {
    const float hw = half_extent(lot.size.x), hd = half_extent(lot.size.y);
    const glm::quat r = yaw_turn(-lot.angle);
    struct Candidate {
        glm::vec3 dir;
        float half;
    };
    const Candidate candidates[] = {{{0.0f, 0.0f, -1.0f}, hd}, {{0.0f, 0.0f, 1.0f}, hd}, {{-1.0f, 0.0f, 0.0f}, hw},
                                    {{1.0f, 0.0f, 0.0f}, hw}};
    Front best{r, candidates[0].dir, hd};
    int best_score = 16;
    for (const Candidate& c : candidates) {
        const glm::vec3 w = r * c.dir;
        const glm::vec2 start = lot.centre + glm::vec2(w.x, w.z) * (c.half + 0.5f);
        for (int k = 0; k < best_score; ++k) {
            const glm::vec2 at = start + glm::vec2(w.x, w.z) * float(k);
            if (worldgen::ground_kind_at(layout, at.x, at.y) == worldgen::GroundKind::Road) {
                best = {r, c.dir, c.half};
                best_score = k;
                break;
            }
        }
    }
    return best;
}

std::optional<std::size_t> haunted_lot(const worldgen::IslandLayout& layout) {
    std::optional<std::size_t> best;
    float farthest = -1.0f;
    for (std::size_t i = 0; i < layout.lots.size(); ++i) {
        const worldgen::Lot& lot = layout.lots[i];
        if (lot.kind != worldgen::BuildingKind::House || !(lot.centre.x <= kIslandEdge)) continue;
        const bool known = lot.town >= 0 && std::size_t(lot.town) < layout.towns.size();
        const float d = known ? glm::distance(lot.centre, layout.towns[std::size_t(lot.town)].centre) : 0.0f;
        if (d >= farthest) {
            farthest = d;
            best = i;
        }
    }
    return best;
}

DecorPlan plan_decor(const worldgen::IslandLayout& layout) {
    DecorPlan plan;
    SplitMix64 rng{layout.seed ^ kDecorSeed};
    for (const worldgen::Lot& lot : layout.lots) {
        const bool house = lot.kind == worldgen::BuildingKind::House;
        if (!house && lot.kind != worldgen::BuildingKind::Shop && lot.kind != worldgen::BuildingKind::TownHall) continue;
        if (!(rng.next_unit() < (house ? 0.85f : 0.4f))) continue;
        const Front f = plot_front(layout, lot);
        const int count = rng.next_unit() < 0.3f ? 2 : 1;
        const float reach = f.half + 0.7f;
        const glm::vec3 perp{-f.side.z, 0.0f, f.side.x};
        const glm::vec3 w = f.rotation * f.side;
        for (int j = 0; j < count; ++j) {
            float s = 0.9f + 0.7f * rng.next_unit();
            if (j == 1) s = -s;
            const float scale = 0.8f + 0.45f * rng.next_unit();
            const float jitter = rng.next_unit() - 0.5f;
            const glm::vec3 offset = f.rotation * (f.side * reach + s * perp);
            plan.pumpkins.push_back(
                {standing_point(layout, lot.centre + glm::vec2(offset.x, offset.z)), yaw_turn(facing_yaw(w) + jitter), scale});
        }
    }

    const std::optional<std::size_t> chosen = haunted_lot(layout);
    if (!chosen) return plan;
    const worldgen::Lot& lot = layout.lots[*chosen];
    const glm::quat r = yaw_turn(-lot.angle);
    HouseDecor h;
    const glm::vec3 door_offset = r * glm::vec3(0.0f, 0.0f, -half_extent(lot.size.y));
    h.house.door = ground_point(layout, lot.centre + glm::vec2(door_offset.x, door_offset.z));
    if (lot.town >= 0 && std::size_t(lot.town) < layout.towns.size()) h.house.town = layout.towns[std::size_t(lot.town)].name;
    const float y = h.house.door.y;
    const glm::vec3 middle{lot.centre.x, y, lot.centre.y};
    h.ghost_at = middle;
    h.ghost = {middle, 0.0f, std::clamp(std::max(lot.size.x, lot.size.y), 5.0f, 40.0f) / 2.0f + 3.0f};

    const Front f = plot_front(layout, lot);
    const glm::vec3 perp{-f.side.z, 0.0f, f.side.x};
    const float facing = facing_yaw(f.rotation * f.side);
    const auto spot = [&](glm::vec3 local) {
        const glm::vec3 o = f.rotation * local;
        return standing_point(layout, lot.centre + glm::vec2(o.x, o.z));
    };
    const float lateral[] = {-3.2f, 2.6f, 4.4f};
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 at = spot(f.side * (f.half + 2.2f + 0.9f * float(i)) + lateral[i] * perp);
        const float yaw = facing + 0.5f * rng.next_unit() - 0.25f;
        const float tilt = 0.24f * rng.next_unit() - 0.12f;
        h.gravestones.push_back({at, yaw_turn(yaw) * glm::angleAxis(tilt, glm::vec3(0.0f, 0.0f, 1.0f)), 1.0f});
    }
    h.sign = {spot(f.side * (f.half + 4.0f) - 5.0f * perp), yaw_turn(facing), 1.0f};
    h.light = spot(f.side * (f.half + 1.0f)) + glm::vec3(0.0f, 2.5f, 0.0f);
    h.bat_at = middle;
    for (int i = 0; i < 6; ++i) {
        const float height = 8.0f + 6.0f * rng.next_unit();
        const float radius = 5.0f + 6.0f * rng.next_unit();
        h.bats.push_back({middle + glm::vec3(0.0f, height, 0.0f), 1.1f * float(i), radius});
    }
    plan.house = std::move(h);
    return plan;
}

std::string decor_line(const DecorPlan& plan) {
    const std::string where =
        plan.house ? fmt::format("in {} at [{}, {}]", plan.house->house.town, plan.house->house.door.x, plan.house->house.door.z)
                   : std::string("nowhere");
    return fmt::format("Halloween: {} pumpkins on the front steps; the haunted house {}", plan.pumpkins.size(), where);
}

std::optional<std::uint8_t> costume_for(std::uint32_t x) {
    if (x % 100 >= 40) return std::nullopt;
    return std::uint8_t((x / 100) % 3);
}

glm::vec4 face_glow(float t, double elapsed) {
    const float e = sky::sun_direction(t).y;
    const float k = std::min(1.0f, std::max(0.0f, 0.4f - 6.0f * e));
    const float flicker = float(std::sin(13.0 * elapsed) * std::sin(7.3 * elapsed));
    const float g = 7.0f * k * (0.85f + 0.15f * flicker);
    return {g, 0.55f * g, 0.12f * g, 1.0f};
}

// ---- meshes ----------------------------------------------------------------------------

meshgen::MeshBuilder pumpkin_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, {0.0f, 0.25f, 0.0f}, {0.34f, 0.26f, 0.34f}, 7, 12, lin(1.0f, 0.45f, 0.05f),
                           lin(0.78f, 0.30f, 0.03f), 0.0f, 0);
    const glm::vec4 stem = lin(0.30f, 0.42f, 0.12f);
    meshgen::add_cylinder(b, {0.0f, 0.54f, 0.0f}, xyzw(0.0f, 0.0f, 0.124675f, 0.992198f), 0.04f, 0.04f, 0.07f, 6, stem,
                          stem, true);
    return b;
}

meshgen::MeshBuilder pumpkin_face_mesh(float k) {
    meshgen::MeshBuilder b;
    const glm::vec4 c = lin(1.0f, 0.85f, 0.30f);
    // Each point sits just proud of the body's front.
    const auto on = [k](float x, float y) {
        const float rx = x / (0.34f * k), ry = (y - 0.25f * k) / (0.26f * k);
        return glm::vec3(x, y, -(0.34f * k * std::sqrt(std::max(0.0f, 1.0f - rx * rx - ry * ry)) + 0.006f));
    };
    for (const float s : {-1.0f, 1.0f})
        add_front_triangle(b, on(0.16f * s * k, 0.30f * k), on(0.05f * s * k, 0.30f * k), on(0.105f * s * k, 0.38f * k), c);
    add_front_triangle(b, on(-0.03f * k, 0.24f * k), on(0.03f * k, 0.24f * k), on(0.0f, 0.28f * k), c);
    const glm::vec2 mouth[] = {{-0.19f, 0.17f}, {-0.12f, 0.13f}, {-0.08f, 0.16f}, {-0.03f, 0.12f},
                               {0.03f, 0.16f},  {0.08f, 0.12f},  {0.12f, 0.16f},  {0.19f, 0.17f}};
    for (int i = 0; i < 7; ++i) {
        const glm::vec2 p = mouth[i] * k, q = mouth[i + 1] * k;
        meshgen::add_quad(b, on(p.x, p.y), on(q.x, q.y), on(q.x, q.y - 0.05f * k), on(p.x, p.y - 0.04f * k), c);
    }
    return b;
}

meshgen::MeshBuilder ghost_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 white = lin(0.97f, 0.97f, 1.0f);
    meshgen::add_ellipsoid(b, {0.0f, 1.62f, 0.0f}, glm::vec3(0.28f), 6, 10, white, white, 0.0f, 0);
    meshgen::add_cylinder(b, {0.0f, 0.85f, 0.0f}, kNoTurn, 0.46f, 0.27f, 0.8f, 12, lin(0.82f, 0.84f, 0.90f), white, false);
    const glm::vec4 eye = lin(0.04f, 0.04f, 0.06f);
    for (const float s : {-1.0f, 1.0f})
        meshgen::add_ellipsoid(b, {0.1f * s, 1.66f, -0.255f}, {0.05f, 0.065f, 0.03f}, 4, 6, eye, eye, 0.0f, 0);
    return b;
}

meshgen::MeshBuilder gravestone_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_rounded_box(b, {0.0f, 0.42f, 0.0f}, {0.30f, 0.42f, 0.08f}, kNoTurn, 0.08f, 2, lin(0.55f, 0.56f, 0.60f), 1.0f,
                             glm::vec3(0.0f));
    meshgen::add_box(b, {0.0f, 0.02f, -0.25f}, {0.32f, 0.03f, 0.20f}, kNoTurn, lin(0.25f, 0.40f, 0.20f), 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"RIP"}, 0.44f, 0.2f, 0.05f), {0.0f, 0.55f, -0.085f},
                              {-1.0f, 0.0f, 0.0f}, kUp, 0.01f, {lin(0.20f, 0.20f, 0.24f)});
    return b;
}

meshgen::MeshBuilder sign_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.8f, 0.05f}, {0.06f, 0.8f, 0.06f}, kNoTurn, lin(0.30f, 0.20f, 0.12f), 1.0f);
    meshgen::add_box(b, {0.0f, 1.45f, 0.0f}, {0.75f, 0.32f, 0.04f}, xyzw(0.0f, 0.0f, 0.0299955f, 0.99955f),
                     lin(0.75f, 0.68f, 0.50f), 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"HAUNTED", "PROBABLY"}, 1.3f, 0.5f, 0.07f),
                              {0.0f, 1.45f, -0.045f}, {-1.0f, 0.0f, 0.0f}, kUp, 0.02f,
                              {lin(0.08f, 0.04f, 0.06f), lin(0.45f, 0.15f, 0.60f)});
    return b;
}

meshgen::MeshBuilder bat_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 c = lin(0.03f, 0.02f, 0.04f);
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), {0.07f, 0.06f, 0.10f}, 4, 6, c, c, 0.0f, 0);
    for (const float s : {-1.0f, 1.0f}) {
        const glm::vec3 p{0.05f * s, 0.0f, -0.06f}, q{0.38f * s, 0.06f, 0.02f}, r{0.05f * s, 0.0f, 0.08f};
        meshgen::add_triangle(b, p, q, r, c);
        meshgen::add_triangle(b, r, q, p, c);
    }
    return b;
}

meshgen::MeshBuilder pumpkin_head_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), {0.30f, 0.27f, 0.30f}, 7, 12, lin(1.0f, 0.45f, 0.05f), lin(0.78f, 0.30f, 0.03f),
                           0.0f, 0);
    const glm::vec4 stem = lin(0.30f, 0.42f, 0.12f);
    meshgen::add_cylinder(b, {0.0f, 0.30f, 0.0f}, xyzw(0.0f, 0.0f, 0.124675f, 0.992198f), 0.035f, 0.035f, 0.06f, 6, stem,
                          stem, true);
    meshgen::MeshBuilder face = pumpkin_face_mesh(0.9f);
    const glm::vec4 carved = lin(0.08f, 0.03f, 0.0f);
    for (glm::vec4& c : face.colours) c = carved;
    meshgen::append_transformed(b, face, glm::mat3(1.0f), {0.0f, -0.225f, -0.015f});
    return b;
}

meshgen::MeshBuilder witch_hat_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 black = lin(0.06f, 0.05f, 0.08f), band = lin(0.45f, 0.12f, 0.60f);
    meshgen::add_cylinder(b, {0.0f, 0.12f, 0.0f}, kNoTurn, 0.34f, 0.34f, 0.012f, 14, black, black, true);
    meshgen::add_cylinder(b, {0.0f, 0.17f, 0.0f}, kNoTurn, 0.18f, 0.18f, 0.04f, 12, band, band, true);
    meshgen::add_cone(b, {0.0f, 0.2f, 0.0f}, xyzw(0.0f, 0.0f, -0.0898786f, 0.995953f), 0.17f, 0.48f, 12, black, black);
    return b;
}

meshgen::MeshBuilder egg_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), {0.05f, 0.065f, 0.05f}, 5, 8, lin(0.98f, 0.96f, 0.9f), lin(0.9f, 0.86f, 0.78f),
                           0.0f, 0);
    return b;
}

}  // namespace halloween

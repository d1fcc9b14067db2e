// The workplaces: one per career beside a road of its town (the crew room by the runway), a
// signpost with the career's board and emblem and a glowing clock-in pad, placed once a
// little after play starts from the world seed.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "careers/careers.h"
#include "careers/helpers.h"
#include "engine/log.h"
#include "worldgen/queries.h"
#include "worldgen/pristine.h"

namespace careers {
namespace {

constexpr float kPlaceDelay = 1.6f;
constexpr std::uint64_t kPlaceSalt = 0x9E3779B97F8052F7ull;
constexpr std::uint32_t kRoadAttempts = 160, kWideAfter = 80;
constexpr float kSpacing = 25.0f;
constexpr glm::vec3 kRoomHalf{2.0f, 1.5f, 2.0f};
constexpr std::uint32_t kSignLayer = 0x10;
constexpr float kPi = std::numbers::pi_v<float>;

std::uint64_t mix(std::uint64_t z) { return SplitMix64{z - kGolden}.next_u64(); }
float uniform(std::uint64_t z) { return static_cast<float>(mix(z) >> 40) * (1.0f / 16777216.0f); }

float flatness(const worldgen::IslandLayout& layout, glm::vec2 c) {
    const auto h = [&](float x, float z) { return worldgen::height_at(layout, x, z); };
    const float dx = h(c.x - 2.0f, c.y) - h(c.x + 2.0f, c.y);
    const float dz = h(c.x, c.y - 2.0f) - h(c.x, c.y + 2.0f);
    return 4.0f / std::sqrt(dx * dx + dz * dz + 16.0f);
}

float heading_of(glm::vec2 d) { return std::atan2(-d.x, -d.y); }

glm::vec2 flat_unit_or_zero(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec2(0.0f);
}

std::optional<PlacedSite> try_runway(const worldgen::IslandLayout& layout, const RoomCheck& blocked) {
    const worldgen::Footprint& rw = layout.runway;
    glm::vec2 n = flat_unit_or_zero(rw.axis);
    if (n == glm::vec2(0.0f)) n = {0.0f, 1.0f};
    const glm::vec2 u = n;
    const glm::vec2 q{-u.y, u.x};
    const glm::vec2 e0 = rw.centre - n * (rw.length / 2.0f);
    for (int a = 0; a < 32; ++a) {
        const float along = 15.0f * float(a) - 225.0f;
        for (const float side : {1.0f, -1.0f}) {
            const glm::vec2 c = rw.centre + u * along + q * side * (rw.width / 2.0f + 14.0f);
            if (flatness(layout, c) < 0.85f) continue;
            const float g = worldgen::height_at(layout, c.x, c.y);
            if (std::abs(g - rw.level) > 3.0f) continue;
            if (blocked({c.x, g + 1.7f, c.y})) continue;
            PlacedSite p;
            p.site.pad = {c.x, g, c.y};
            p.site.vehicle_spot = {e0.x + 40.0f * n.x, rw.level, e0.y + 40.0f * n.y};
            p.site.vehicle_yaw = heading_of(n);
            p.site.career = kPilot;
            p.out = side * q;
            return p;
        }
    }
    return std::nullopt;
}

// Colours of the sign, sRGB to the vertices' linear.
glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
// A disc's axis (the cylinder's y) turned onto +z.
const glm::quat kFacing = glm::angleAxis(kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
glm::quat about_z(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 0.0f, 1.0f)); }

void disc(meshgen::MeshBuilder& m, glm::vec3 at, float radius, std::uint32_t segments, glm::vec4 colour) {
    meshgen::add_cylinder(m, at, kFacing, radius, radius, 0.02f, segments, colour, colour, true);
}

void add_emblem(meshgen::MeshBuilder& m, std::uint8_t career) {
    const glm::vec4 white = lin(0.97f, 0.97f, 0.97f);
    switch (career) {
    case 0:
        meshgen::add_box(m, {0.0f, 2.95f, 0.1f}, {0.11f, 0.36f, 0.02f}, kNoTurn, glm::vec4(1.0f), 1.0f);
        meshgen::add_box(m, {0.0f, 2.95f, 0.1f}, {0.36f, 0.11f, 0.02f}, kNoTurn, glm::vec4(1.0f), 1.0f);
        break;
    case 1:
        meshgen::add_ellipsoid(m, {0.0f, 3.12f, 0.15f}, glm::vec3(0.2f), 6, 10, lin(1.0f, 0.85f, 0.9f),
                               lin(1.0f, 0.7f, 0.8f), 0.0f, 0);
        meshgen::add_cone(m, {0.0f, 3.0f, 0.15f}, glm::angleAxis(kPi, glm::vec3(1.0f, 0.0f, 0.0f)), 0.17f, 0.5f, 10,
                          lin(0.85f, 0.6f, 0.3f), lin(0.7f, 0.45f, 0.2f));
        break;
    case 2:
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) {
                const glm::vec4 c = (col + row) % 2 == 1 ? glm::vec4(1.0f) : lin(0.05f, 0.05f, 0.05f);
                meshgen::add_box(m, {-0.33f + 0.22f * float(col), 2.85f + 0.22f * float(row), 0.1f},
                                 {0.11f, 0.11f, 0.02f}, kNoTurn, c, 1.0f);
            }
        break;
    case 3:
        meshgen::add_cone(m, {0.0f, 2.6f, 0.15f}, kNoTurn, 0.3f, 0.72f, 10, lin(1.0f, 0.35f, 0.05f),
                          lin(1.0f, 0.9f, 0.2f));
        break;
    case 4:
        meshgen::add_cylinder(m, {0.0f, 2.92f, 0.1f}, kFacing, 0.34f, 0.34f, 0.02f, 12, lin(1.0f, 0.8f, 0.2f),
                              lin(1.0f, 0.8f, 0.2f), true);
        meshgen::add_cylinder(m, {0.0f, 2.92f, 0.13f}, kFacing, 0.2f, 0.2f, 0.02f, 12, lin(0.1f, 0.25f, 0.7f),
                              lin(0.1f, 0.25f, 0.7f), true);
        break;
    case 5:
        meshgen::add_box(m, {0.0f, 2.95f, 0.1f}, {0.5f, 0.22f, 0.02f}, kNoTurn, white, 1.0f);
        for (const float x : {-0.3f, 0.0f, 0.3f})
            meshgen::add_box(m, {x, 3.0f, 0.12f}, {0.1f, 0.08f, 0.01f}, kNoTurn, lin(0.3f, 0.55f, 0.8f), 1.0f);
        for (const float x : {-0.3f, 0.3f}) disc(m, {x, 2.72f, 0.12f}, 0.09f, 10, lin(0.08f, 0.08f, 0.08f));
        break;
    case 6:
        meshgen::add_triangle(m, {0.0f, 2.55f, 0.12f}, {0.34f, 3.2f, 0.12f}, {-0.34f, 3.2f, 0.12f},
                              lin(1.0f, 0.8f, 0.3f));
        meshgen::add_box(m, {0.0f, 3.22f, 0.12f}, {0.36f, 0.05f, 0.02f}, kNoTurn, lin(0.75f, 0.45f, 0.2f), 1.0f);
        for (const glm::vec2 p : {glm::vec2(-0.1f, 3.05f), glm::vec2(0.12f, 2.95f), glm::vec2(0.0f, 2.78f)})
            disc(m, {p.x, p.y, 0.14f}, 0.05f, 8, lin(0.8f, 0.1f, 0.08f));
        break;
    case 7:
        for (int k = -3; k <= 3; ++k) {
            const float f = float(k);
            meshgen::add_box(m, {0.072f * f, 2.9f, 0.12f}, {0.02f, 0.32f, 0.01f}, about_z(-0.12f * f),
                             lin(0.95f, 0.8f, 0.3f), 1.0f);
            meshgen::add_ellipsoid(m, {0.192f * f, 3.2f, 0.13f}, {0.05f, 0.1f, 0.02f}, 3, 6, lin(1.0f, 0.85f, 0.35f),
                                   lin(0.9f, 0.7f, 0.25f), 0.0f, 0);
        }
        meshgen::add_box(m, {0.0f, 2.8f, 0.14f}, {0.14f, 0.03f, 0.01f}, kNoTurn, lin(0.5f, 0.3f, 0.15f), 1.0f);
        break;
    case 8:
        meshgen::add_box(m, {0.12f, 3.18f, 0.12f}, {0.015f, 0.2f, 0.01f}, about_z(glm::radians(17.2f)),
                         lin(0.2f, 0.2f, 0.22f), 1.0f);
        meshgen::add_ellipsoid(m, {0.02f, 2.82f, 0.15f}, glm::vec3(0.2f), 6, 10, lin(0.25f, 0.25f, 0.28f),
                               lin(0.12f, 0.12f, 0.14f), 0.0f, 0);
        break;
    case 9:
        meshgen::add_box(m, {0.0f, 2.95f, 0.12f}, {0.42f, 0.07f, 0.02f}, kNoTurn, white, 1.0f);
        meshgen::add_box(m, {-0.05f, 2.95f, 0.13f}, {0.08f, 0.34f, 0.02f}, about_z(glm::radians(-17.2f)), white,
                         1.0f);
        meshgen::add_box(m, {0.36f, 3.08f, 0.13f}, {0.03f, 0.14f, 0.02f}, kNoTurn, white, 1.0f);
        break;
    case 10: {
        const glm::vec4 orange = lin(1.0f, 0.45f, 0.05f);
        // Wound to face the road like the rest of the board.
        meshgen::add_triangle(m, {0.0f, 3.35f, 0.12f}, {-0.3f, 2.62f, 0.12f}, {0.3f, 2.62f, 0.12f}, orange);
        meshgen::add_box(m, {0.0f, 2.95f, 0.13f}, {0.15f, 0.05f, 0.01f}, kNoTurn, white, 1.0f);
        meshgen::add_box(m, {0.0f, 2.6f, 0.13f}, {0.38f, 0.04f, 0.02f}, kNoTurn, orange, 1.0f);
        break;
    }
    default: break;
    }
}

}  // namespace

meshgen::MeshBuilder sign_mesh(std::uint8_t career) {
    meshgen::MeshBuilder m;
    const glm::vec4 post = lin(0.55f, 0.57f, 0.6f);
    for (const float x : {-1.3f, 1.3f}) meshgen::add_box(m, {x, 1.4f, 0.0f}, {0.08f, 1.4f, 0.06f}, kNoTurn, post, 0.8f);
    const CareerRow* row = career_row(career);
    const glm::vec4 board = row ? eng::srgb_to_linear(hex_colour(row->colour)) : glm::vec4(1.0f);
    meshgen::add_box(m, {0.0f, 2.9f, 0.0f}, {1.6f, 0.55f, 0.08f}, kNoTurn, board, 0.9f);
    meshgen::add_box(m, {0.0f, 2.43f, 0.09f}, {1.5f, 0.05f, 0.012f}, kNoTurn, lin(0.97f, 0.97f, 0.97f), 1.0f);
    add_emblem(m, career);
    return m;
}

SitePlan plan_job_sites(const worldgen::IslandLayout& layout, const RoomCheck& blocked) {
    SitePlan plan;
    if (layout.towns.empty()) return plan;
    std::uint64_t s = layout.seed ^ kPlaceSalt;
    std::vector<std::size_t> candidates;
    const auto spaced = [&](glm::vec3 at) {
        for (const PlacedSite& p : plan.placed)
            if (glm::distance(p.site.pad, at) < kSpacing) return false;
        return true;
    };
    for (std::uint8_t k = 0; k < kCareerCount; ++k) {
        const worldgen::Town& town = layout.towns[k % layout.towns.size()];
        std::optional<PlacedSite> found;
        if (k == kPilot) {
            found = try_runway(layout, blocked);
        } else {
            candidates.clear();
            for (std::size_t i = 0; i < layout.roads.size(); ++i) {
                const worldgen::Road& road = layout.roads[i];
                if (!(worldgen::total_length(road) > 24.0f)) continue;
                if (worldgen::road_nearest(road, town.centre.x, town.centre.y).d < 0.8f * town.radius)
                    candidates.push_back(i);
            }
            for (std::uint32_t i = 0; i < kRoadAttempts && !candidates.empty() && !found; ++i) {
                ++plan.attempts[k];
                const worldgen::Road& road = layout.roads[candidates[mix(s + kGolden) % candidates.size()]];
                s += 2 * kGolden;
                const float length = worldgen::total_length(road);
                const float along = 8.0f + uniform(s) * (length - 16.0f);
                const worldgen::RoadPoint rp = worldgen::road_point_at(road, along);
                const glm::vec2 p{rp.point.x, rp.point.z};
                const float reach = (i < kWideAfter ? 0.6f : 1.1f) * town.radius;
                if (glm::distance(p, town.centre) > reach) continue;
                s += 3 * kGolden;
                const float side = uniform(s) < 0.5f ? 1.0f : -1.0f;
                const glm::vec2 across = flat_unit_or_zero({-rp.direction.z, rp.direction.x});
                const glm::vec2 c = p + side * (road.half_width + 3.6f) * across;
                if (worldgen::ground_kind_at(layout, c.x, c.y) == worldgen::GroundKind::Road) continue;
                if (flatness(layout, c) < 0.93f) continue;
                const float g = worldgen::height_at(layout, c.x, c.y);
                const glm::vec3 pad{c.x, g, c.y};
                // The physics query is the dearest test, so it comes last.
                if (!spaced(pad) || blocked({c.x, g + 1.7f, c.y})) continue;
                PlacedSite placed;
                placed.out = side * across;
                placed.site.pad = pad;
                placed.site.vehicle_spot = rp.point + glm::vec3(placed.out.x, 0.0f, placed.out.y) * (0.45f * road.half_width);
                placed.site.vehicle_yaw = heading_of({rp.direction.x, rp.direction.z});
                placed.site.career = k;
                found = placed;
            }
        }
        if (found)
            plan.placed.push_back(*found);
        else
            plan.missing.push_back(k);
    }
    return plan;
}

void put_up_job_sites(eng::Commands& commands, const worldgen::IslandLayout& world, const RoomCheck& blocked,
                      Careers& careers, eng::Assets<eng::Mesh>& meshes,
                      eng::Assets<eng::StandardMaterial>& materials) {
    const SitePlan plan = plan_job_sites(world, blocked);
    for (const std::uint8_t k : plan.missing) {
        const CareerRow& row = CAREERS[k];
        eng::log_warn("[careers] No room for {} in {}", row.workplace, world.towns[k % world.towns.size()].name);
    }

    eng::StandardMaterial plain;
    plain.perceptual_roughness = 0.7f;
    const eng::Handle<eng::StandardMaterial> sign_material = materials.add(plain);
    meshgen::MeshBuilder disc;
    meshgen::add_cylinder(disc, glm::vec3(0.0f), kNoTurn, 1.3f, 1.3f, 0.04f, 32, glm::vec4(1.0f), glm::vec4(1.0f), true);
    const eng::Handle<eng::Mesh> pad_mesh = meshes.add(meshgen::finish_mesh(disc));
    const eng::Collider post = eng::Collider::cuboid(0.16f, 2.8f, 0.16f);
    for (const PlacedSite& p : plan.placed) {
        const CareerRow& row = CAREERS[p.site.career];
        const glm::vec3 c = p.site.pad;
        const glm::vec3 sign_at{c.x - 1.6f * p.out.x, c.y, c.z - 1.6f * p.out.y};
        // The board's front (+z, the emblem) faces the road.
        const glm::quat turn = glm::angleAxis(std::atan2(p.out.x, p.out.y) + kPi, glm::vec3(0.0f, 1.0f, 0.0f));
        commands
            .spawn(eng::Name{std::string(row.workplace)},
                   eng::Mesh3d{meshes.add(meshgen::finish_mesh(sign_mesh(p.site.career)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{sign_material}, eng::Transform{sign_at, turn},
                   eng::RigidBody::Static)
            .insert(eng::Collider::compound({{{-1.3f, 1.4f, 0.0f}, kNoTurn, post}, {{1.3f, 1.4f, 0.0f}, kNoTurn, post}}),
                    eng::CollisionLayers{kSignLayer, 0xFFFFFFFFu});
        eng::StandardMaterial glow;
        const glm::vec4 linear = eng::srgb_to_linear(hex_colour(row.colour));
        glow.base_color = linear;
        glow.emissive = glm::vec4(glm::vec3(linear) * 2.5f, 1.0f);
        commands.spawn(Pad{p.site.career}, common::Interactable{}, kPadUse,
                       common::Hint{std::string(row.workplace) + ": G to clock in (" + std::string(row.name) + ")"},
                       eng::Mesh3d{pad_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(glow)},
                       eng::Transform::from_translation(c + glm::vec3(0.0f, 0.05f, 0.0f)), eng::NotShadowCaster{});
        careers.sites.push_back(p.site);
    }
    eng::log_info("Careers: {} workplaces", careers.sites.size());
}

void place_job_sites(eng::Commands commands, eng::Res<eng::Time> time,
                     std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::ResMut<Careers> careers,
                     std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                     site_search::Furniture furniture, site_search::Trunks trunks,
                     std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (careers->sites_built || !layout || (*layout)->towns.empty()) return;
    careers->spawn_timer += time->delta_secs();
    if (careers->spawn_timer < kPlaceDelay) return;
    // Set first: a workplace that finds no room now is not tried again.
    careers->sites_built = true;
    // The island as placed: trees and street furniture count near the player or not, and
    // nothing that moves does.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const RoomCheck blocked = [&](glm::vec3 centre) { return room.blocked(kRoomHalf, centre, kNoTurn); };
    // The venues keep clear of these, and the venues' saved bits go by list position: a save's
    // crater must not move a workplace either, so they go on the ground as generated.
    if (pristine && !(*pristine)->cells.empty())
        put_up_job_sites(commands, worldgen::undug(**layout, **pristine), blocked, *careers, *meshes, *materials);
    else
        put_up_job_sites(commands, **layout, blocked, *careers, *meshes, *materials);
}

}  // namespace careers

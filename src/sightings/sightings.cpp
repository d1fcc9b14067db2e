#include "sightings/sightings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "explore/explore.h"
#include "noise/noise.h"
#include "props/props.h"
#include "sky/sky.h"
#include "worldgen/queries.h"

namespace sightings {

const std::array<SightingDef, kKinds> SIGHTINGS{{
    {"Bigfoot", "At the edge of the woods, by day. Very shy."},
    {"The Ghost Car", "Drives the roads at night. Nobody at the wheel."},
    {"The Rainbow Cow", "Grazes with the herds, very rarely. Punch it for luck."},
    {"The Sea Serpent", "Off the coast, now and then. Large."},
    {"The Lost Astronaut", "Drifts over the hills at night. Waves."},
}};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTau = 2.0f * kPi;
constexpr std::uint64_t kDirectorSeed = 0x9e3779b97f4a7903ull;
constexpr float kGazeToSight = 0.8f;
constexpr float kSightRange = 230.0f;
constexpr float kBlockerSlack = 4.0f;
constexpr float kLeaveSeconds = 1.2f;
constexpr float kGhostSpeed = 14.0f;
constexpr float kLaneOffset = 2.3f;
constexpr int kPlacementTries = 80;

constexpr std::array<std::string_view, kKinds> kHints{
    "Something big is moving along the treeline...", "Headlights on the road ahead. Or are they?",
    "One of the cows looks... different today.", "Something is breaking the surface out at sea...",
    "There's someone in the sky. Floating."};
constexpr std::array<std::string_view, kKinds> kSightingLines{
    "YOU SAW BIGFOOT. NOBODY WILL BELIEVE YOU.", "A CAR WITH NOBODY IN IT. NOBODY AT ALL.",
    "A RAINBOW COW. THE LEGENDS WERE TRUE.", "THE SEA SERPENT! (IT WAS BIGGER THAN IT LOOKED.)",
    "AN ASTRONAUT. OVER THE HILLS. WAVING."};
constexpr std::array<std::string_view, kKinds> kEngineNames{"Bigfoot", "Ghost Car", "Cow", "The Sea Serpent",
                                                            "The Lost Astronaut"};
constexpr std::array<float, kKinds> kLifetimes{70.0f, 40.0f, 240.0f, 50.0f, 70.0f};
constexpr std::array<float, kKinds> kScales{1.3f, 1.0f, 1.0f, 2.6f, 1.6f};
constexpr std::array<float, kKinds> kFlee{45.0f, 35.0f, 0.0f, 60.0f, 50.0f};

glm::vec4 rgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
glm::vec4 rgb255(float r, float g, float b) { return rgb(r / 255.0f, g / 255.0f, b / 255.0f); }
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};

glm::quat about(float angle, glm::vec3 axis) { return glm::angleAxis(angle, axis); }

float facing_yaw(glm::vec3 v) {
    const float l = glm::length(v);
    return l > 0.0f ? std::atan2(-v.x / l, -v.z / l) : std::atan2(-1.0f, -0.0f);
}

meshgen::MeshBuilder bigfoot() {
    meshgen::MeshBuilder m;
    const glm::vec4 fur = rgb255(93, 64, 55), dark = rgb255(62, 39, 35), face = rgb255(141, 110, 99);
    meshgen::add_ellipsoid(m, {0.0f, 1.45f, 0.0f}, {0.55f, 0.75f, 0.4f}, 8, 12, fur, dark, 0.12f, 3);
    meshgen::add_ellipsoid(m, {0.0f, 2.35f, 0.0f}, {0.28f, 0.3f, 0.28f}, 6, 10, fur, dark, 0.1f, 5);
    meshgen::add_ellipsoid(m, {0.0f, 2.33f, -0.22f}, {0.16f, 0.12f, 0.08f}, 4, 8, face, face, 0.0f, 0);
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_ellipsoid(m, {0.62f * s, 1.35f, 0.0f}, {0.14f, 0.62f, 0.14f}, 5, 8, fur, dark, 0.1f, 9);
        meshgen::add_ellipsoid(m, {0.24f * s, 0.45f, 0.0f}, {0.17f, 0.5f, 0.17f}, 5, 8, fur, dark, 0.1f, 11);
    }
    return m;
}

meshgen::MeshBuilder ghost_car() {
    meshgen::MeshBuilder m;
    const glm::vec4 white = rgb255(255, 255, 255);
    meshgen::add_rounded_box(m, {0.0f, 0.6f, 0.0f}, {0.9f, 0.35f, 2.2f}, kLevel, 0.2f, 3, white, 1.0f, glm::vec3(0.0f));
    meshgen::add_rounded_box(m, {0.0f, 1.15f, 0.2f}, {0.8f, 0.3f, 1.1f}, kLevel, 0.2f, 3, white, 1.0f, glm::vec3(0.0f));
    return m;
}

meshgen::MeshBuilder placeholder() {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, glm::vec3(0.0f), glm::vec3(0.01f), kLevel, rgb255(255, 255, 255), 1.0f);
    return m;
}

meshgen::MeshBuilder sea_serpent() {
    meshgen::MeshBuilder m;
    const glm::vec4 dark = rgb255(46, 125, 50), light = rgb255(67, 160, 71), eye = rgb255(255, 235, 59);
    const glm::quat upright{0.7071068f, 0.0f, 0.7071068f, 0.0f};
    for (int i = 0; i < 4; ++i)
        add_two_tone_torus(m, {0.0f, 0.0f, 3.2f * float(i)}, upright, 1.2f - 0.15f * float(i), 0.45f - 0.06f * float(i),
                           16, 8, dark);
    meshgen::add_ellipsoid(m, {0.0f, 2.2f, -2.6f}, {0.55f, 0.5f, 0.8f}, 8, 12, light, dark, 0.0f, 0);
    meshgen::add_cylinder(m, {0.0f, 1.1f, -2.2f}, about(0.35f, {1.0f, 0.0f, 0.0f}), 0.4f, 0.4f, 1.1f, 10, dark, dark,
                          false);
    for (const float s : {-1.0f, 1.0f})
        meshgen::add_ellipsoid(m, {0.25f * s, 2.45f, -3.1f}, glm::vec3(0.1f), 4, 8, eye, eye, 0.0f, 0);
    return m;
}

meshgen::MeshBuilder astronaut() {
    meshgen::MeshBuilder m;
    const glm::vec4 suit = rgb(0.95f, 0.95f, 0.95f), visor_top = rgb255(255, 179, 0), visor_bottom = rgb255(230, 81, 0),
                    pack = rgb(0.7f, 0.72f, 0.76f);
    const glm::vec3 none(0.0f);
    meshgen::add_rounded_box(m, {0.0f, 1.0f, 0.0f}, {0.35f, 0.45f, 0.25f}, kLevel, 0.12f, 3, suit, 1.0f, none);
    meshgen::add_ellipsoid(m, {0.0f, 1.7f, 0.0f}, glm::vec3(0.3f), 10, 14, suit, suit, 0.0f, 0);
    meshgen::add_ellipsoid(m, {0.0f, 1.72f, -0.18f}, {0.2f, 0.16f, 0.14f}, 6, 10, visor_top, visor_bottom, 0.0f, 0);
    meshgen::add_rounded_box(m, {0.0f, 1.05f, 0.33f}, {0.3f, 0.35f, 0.12f}, kLevel, 0.06f, 2, pack, 1.0f, none);
    for (const float s : {-1.0f, 1.0f}) {
        const float up = std::max(s, 0.0f);
        // The right arm is up, waving; the left hangs a little out.
        meshgen::add_rounded_box(m, {0.5f * s, 1.15f + 0.35f * up, 0.0f}, {0.11f, 0.35f, 0.11f},
                                 about((2.1f * up + 0.3f) * s, {0.0f, 0.0f, 1.0f}), 0.08f, 2, suit, 1.0f, none);
        meshgen::add_rounded_box(m, {0.17f * s, 0.35f, 0.0f}, {0.12f, 0.38f, 0.12f}, about(0.3f * s, {1.0f, 0.0f, 0.0f}),
                                 0.08f, 2, suit, 1.0f, none);
    }
    return m;
}

std::vector<eng::Handle<eng::Mesh>> finish_models(const std::array<meshgen::MeshBuilder, kKinds>& builders,
                                                  eng::Assets<eng::Mesh>& meshes) {
    std::vector<eng::Handle<eng::Mesh>> out;
    for (const meshgen::MeshBuilder& b : builders) out.push_back(meshes.add(meshgen::finish_mesh(b)));
    return out;
}

void build_assets(SightingDirector& d, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    d.models = finish_models(build_models(), meshes);
    eng::StandardMaterial body;
    body.perceptual_roughness = 0.9f;
    d.body_material = materials.add(body);
    eng::StandardMaterial ghost;
    ghost.base_color = eng::srgb_to_linear(glm::vec4(0.7f, 0.95f, 1.0f, 0.35f));
    ghost.emissive = {0.4f, 1.2f, 1.5f, 1.0f};
    ghost.alpha_mode = eng::AlphaMode::Blend;
    ghost.unlit = true;
    ghost.perceptual_roughness = 0.5f;
    d.ghost_material = materials.add(ghost);
    eng::StandardMaterial rainbow;
    rainbow.emissive = {1.0f, 0.2f, 0.2f, 1.0f};
    rainbow.perceptual_roughness = 0.5f;
    d.rainbow_material = materials.add(rainbow);
}

bool inside(float v, float lo, float hi) { return v > lo && v < hi; }

}  // namespace

bool is_night(float t) {
    return sky::sun_direction(t).y < -0.05f;
}

std::vector<std::size_t> kinds_allowed(bool night) {
    return night ? std::vector<std::size_t>{kGhostCar, kSeaSerpent, kAstronaut}
                 : std::vector<std::size_t>{kBigfoot, kRainbowCow, kSeaSerpent};
}

SplitMix64 director_rng(double elapsed) {
    return SplitMix64{eng::saturating_cast<std::uint64_t>(elapsed * 331.0) ^ kDirectorSeed};
}

std::optional<Spot> place_ahead(const worldgen::IslandLayout& layout, std::size_t kind, glm::vec2 camera,
                                glm::vec2 look, SplitMix64& rng) {
    const float x_max = float(std::int64_t(layout.grid_width) - 1) * 2.0f - 1028.0f;
    const float z_max = float(std::int64_t(layout.grid_rows) - 1) * 2.0f - 1028.0f;
    const auto forest_seed = static_cast<std::uint32_t>(layout.seed);
    for (int i = 0; i < kPlacementTries; ++i) {
        const float turn = 1.8f * rng.next_unit() - 0.9f;
        const float reach = 100.0f + 90.0f * rng.next_unit();
        const float c = std::cos(turn), s = std::sin(turn);
        const glm::vec2 dir{look.x * c + look.y * s, -look.x * s + look.y * c};
        const glm::vec2 p = camera + dir * reach;
        const float h = worldgen::height_at(layout, p.x, p.y);
        if (!inside(p.x, -1020.0f, x_max) || !inside(p.y, -1020.0f, z_max)) continue;
        float height = h;
        if (kind == kBigfoot) {
            if (!(h > 2.0f)) continue;
            if (!(worldgen::forest_mask_at(forest_seed, p.x, p.y) > 0.45f)) continue;
            if (worldgen::occupied_at(layout, p.x, p.y) != 0) continue;
        } else if (kind == kSeaSerpent) {
            if (!(h < -4.0f)) continue;
            height = -0.6f;
        } else {
            if (!(h > 3.0f)) continue;
            height = h + 30.0f + 25.0f * rng.next_unit();
        }
        Spot spot{{p.x, height, p.y}, glm::vec3(0.0f)};
        if (kind == kAstronaut) {
            const float r1 = rng.next_unit(), r2 = rng.next_unit();
            spot.velocity = {2.0f * r1 - 1.0f, 0.0f, 2.0f * r2 - 1.0f};
        } else {
            const float t = kTau * rng.next_unit();
            const float speed = kind == kBigfoot ? 1.3f : 2.0f;
            spot.velocity = speed * glm::vec3(std::cos(t), 0.0f, -std::sin(t));
        }
        return spot;
    }
    return std::nullopt;
}

std::optional<RoadHit> nearest_long_road(const worldgen::IslandLayout& layout, glm::vec2 target) {
    std::optional<RoadHit> best;
    float best_d = 60.0f;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        if (!(worldgen::total_length(road) > 100.0f)) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(road, target.x, target.y);
        if (near.d < best_d) {
            best_d = near.d;
            best = RoadHit{i, near.s};
        }
    }
    return best;
}

std::vector<glm::vec3> rainbow_cow_candidates(std::span<const glm::vec3> cows, glm::vec3 camera) {
    std::vector<glm::vec3> out;
    for (const glm::vec3& c : cows) {
        const float d = glm::length(c - camera);
        if (d >= 100.0f && d < 320.0f) out.push_back(c);
    }
    return out;
}

void add_two_tone_torus(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float major, float tube,
                        std::uint32_t m, std::uint32_t n, glm::vec4 colour) {
    if (m == 0 || n == 0) return;
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    const glm::vec4 light = rgb255(67, 160, 71);
    for (std::uint32_t i = 0; i <= m; ++i) {
        const float t = kTau * float(i) / float(m);
        for (std::uint32_t j = 0; j <= n; ++j) {
            const float p = kTau * float(j) / float(n);
            const float spread = major + tube * std::cos(p);
            const glm::vec3 local{spread * std::cos(t), spread * std::sin(t), tube * std::sin(p)};
            const glm::vec3 out{std::cos(p) * std::cos(t), std::cos(p) * std::sin(t), std::sin(p)};
            mesh.positions.push_back(centre + rotation * local);
            mesh.normals.push_back(rotation * out);
            mesh.colours.push_back(t < kPi ? light : colour);
        }
    }
    for (std::uint32_t i = 0; i < m; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint32_t a = first + i * (n + 1) + j;
            const std::uint32_t b = a + n + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
}

std::array<meshgen::MeshBuilder, kKinds> build_models() {
    return {bigfoot(), ghost_car(), placeholder(), sea_serpent(), astronaut()};
}

std::int64_t sighting_reward(bool seen_before) { return seen_before ? 15 : 100; }

float flee_distance(std::size_t kind) { return kind < kKinds ? kFlee[kind] : 0.0f; }
float kind_scale(std::size_t kind) { return kind < kKinds ? kScales[kind] : 1.0f; }

bool step_apparition(Apparition& a, eng::Transform& t, const worldgen::IslandLayout* layout,
                     std::optional<glm::vec3> player, float d, float e) {
    a.lifetime -= d;
    if (!a.leaving) {
        const bool too_close = player && flee_distance(a.kind) > 0.0f &&
                               glm::length(*player - t.translation) < flee_distance(a.kind);
        if (a.lifetime <= 0.0f || too_close) {
            a.leaving = true;
            a.leave_timer = kLeaveSeconds;
        }
    }
    if (a.leaving) {
        a.leave_timer -= d;
        if (a.kind == kSeaSerpent)
            t.translation.y -= 3.0f * d;
        else if (a.kind == kAstronaut)
            t.translation.y += 25.0f * d;
        else
            t.scale = glm::vec3(std::max(a.leave_timer * kind_scale(a.kind) / kLeaveSeconds, 0.01f));
        return a.leave_timer <= 0.0f;
    }
    switch (a.kind) {
        case kBigfoot:
            t.translation += a.velocity * d;
            if (layout)
                t.translation.y =
                    worldgen::height_at(*layout, t.translation.x, t.translation.z) + std::abs(std::sin(3.0f * e)) * 0.08f;
            break;
        case kGhostCar: {
            if (!a.road || !layout || *a.road >= layout->roads.size()) break;
            const worldgen::Road& road = layout->roads[*a.road];
            a.road_pos += a.road_dir * kGhostSpeed * d;
            const bool at_end = a.road_pos < 2.0f || a.road_pos > worldgen::total_length(road) - 2.0f;
            const worldgen::RoadPoint rp = worldgen::road_point_at(road, a.road_pos);
            const glm::vec2 h = a.road_dir * glm::vec2(rp.direction.x, rp.direction.z);
            const float hl = glm::length(h);
            const glm::vec2 offset = hl > 0.0f ? kLaneOffset * glm::vec2(-h.y, h.x) / hl : glm::vec2(0.0f);
            t.translation = {rp.point.x + offset.x, rp.point.y + 0.1f, rp.point.z + offset.y};
            t.rotation = about(std::atan2(-h.x, -h.y), {0.0f, 1.0f, 0.0f});
            if (at_end) a.lifetime = 0.0f;
            break;
        }
        case kSeaSerpent:
            t.translation += a.velocity * d;
            t.translation.y = a.base_height + 0.5f * std::sin(0.8f * e);
            break;
        case kAstronaut:
            t.translation += a.velocity * d;
            t.translation.y = a.base_height + 2.0f * std::sin(0.5f * e);
            t.rotation = about(0.3f * e, {0.0f, 1.0f, 0.0f}) * about(0.4f * std::sin(0.4f * e), {0.0f, 0.0f, 1.0f});
            break;
        default:
            break;  // the Rainbow Cow is an ordinary cow body
    }
    return false;
}

glm::vec3 hsl_linear(float hue, float saturation, float lightness) {
    const float c = (1.0f - std::abs(2.0f * lightness - 1.0f)) * saturation;
    const float h = hue / 60.0f;
    const float x = c * (1.0f - std::abs(std::fmod(h, 2.0f) - 1.0f));
    glm::vec3 rgb(0.0f);
    if (h < 1.0f)
        rgb = {c, x, 0.0f};
    else if (h < 2.0f)
        rgb = {x, c, 0.0f};
    else if (h < 3.0f)
        rgb = {0.0f, c, x};
    else if (h < 4.0f)
        rgb = {0.0f, x, c};
    else if (h < 5.0f)
        rgb = {x, 0.0f, c};
    else
        rgb = {c, 0.0f, x};
    const glm::vec3 srgb = rgb + glm::vec3(lightness - c / 2.0f);
    return glm::vec3(eng::srgb_to_linear(glm::vec4(srgb, 1.0f)));
}

void direct_sightings(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      std::optional<eng::Res<props::PropAssets>> assets,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>, eng::Without<RainbowCow>> cows,
                      eng::ResMut<SightingDirector> director, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                      eng::MessageWriter<common::Notify> notices) {
    SightingDirector& d = *director;
    if (!d.models) build_assets(d, *meshes, *materials);
    if (d.current) {
        if (!d.force) return;
        commands.entity(*d.current).despawn();
        d.current.reset();
    }
    d.next_check -= time->delta_secs();
    if (d.next_check > 0.0f && !d.force) return;
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera || !layout) return;
    const glm::vec3 eye = camera->translation();
    const glm::vec3 z_axis = glm::vec3(camera->m * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
    glm::vec2 look{-z_axis.x, -z_axis.z};
    const float look_length = glm::length(look);
    look = look_length > 0.0f && std::isfinite(look_length) ? look / look_length : glm::vec2(1.0f, 0.0f);

    SplitMix64 rng = director_rng(time->elapsed_secs_f64());
    d.next_check = 150.0f + 180.0f * rng.next_unit();
    const bool night = is_night(clock ? (*clock)->time : 0.34f);
    std::size_t kind = 0;
    if (d.force) {
        kind = std::min(d.forced_kind, kKinds - 1);
        d.force = false;
    } else {
        const std::vector<std::size_t> allowed = kinds_allowed(night);
        kind = allowed[std::size_t(rng.next_u64() % allowed.size())];
    }

    const worldgen::IslandLayout& world = **layout;
    const std::vector<eng::Handle<eng::Mesh>>& models = *d.models;
    bool placed = false;
    if (kind == kGhostCar) {
        if (const std::optional<RoadHit> hit = nearest_long_road(world, glm::vec2(eye.x, eye.z) + 160.0f * look)) {
            const float dir = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
            const worldgen::RoadPoint at = worldgen::road_point_at(world.roads[hit->road], hit->s);
            Apparition a{hit->road, hit->s, dir, false, 0.0f, kind, kLifetimes[kind], glm::vec3(0.0f), at.point.y};
            commands.spawn(a, eng::Name{std::string(kEngineNames[kind])}, eng::Mesh3d{models[kind]},
                           eng::MeshMaterial3d<eng::StandardMaterial>{d.ghost_material}, eng::Transform{at.point});
            placed = true;
        }
    } else if (kind == kRainbowCow) {
        std::vector<glm::vec3> herd;
        cows.each([&](const eng::GlobalTransform& cow) { herd.push_back(cow.translation()); });
        const std::vector<glm::vec3> near = rainbow_cow_candidates(herd, eye);
        if (!near.empty() && assets) {
            const glm::vec3 c = near[std::size_t(rng.next_u64() % near.size())];
            const float r1 = rng.next_unit(), r2 = rng.next_unit(), r3 = rng.next_unit();
            eng::EntityCommands cow =
                props::spawn_cow(commands, **assets, {c.x + 12.0f * r1 - 6.0f, c.y + 1.0f, c.z + 12.0f * r2 - 6.0f},
                                 kTau * r3);
            cow.insert(Apparition{std::nullopt, 0.0f, 1.0f, false, 0.0f, kind, kLifetimes[kind], glm::vec3(0.0f), c.y + 1.0f},
                       eng::MeshMaterial3d<eng::StandardMaterial>{d.rainbow_material}, RainbowCow{});
            placed = true;
        }
    } else if (const std::optional<Spot> spot = place_ahead(world, kind, {eye.x, eye.z}, look, rng)) {
        Apparition a{std::nullopt, 0.0f, 1.0f, false, 0.0f, kind, kLifetimes[kind], spot->velocity, spot->at.y};
        commands.spawn(a, eng::Name{std::string(kEngineNames[kind])}, eng::Mesh3d{models[kind]},
                       eng::MeshMaterial3d<eng::StandardMaterial>{d.body_material},
                       eng::Transform{spot->at, about(facing_yaw(spot->velocity), {0.0f, 1.0f, 0.0f}),
                                      glm::vec3(kScales[kind])});
        placed = true;
    }
    if (!placed) {
        d.next_check = 30.0f;
        return;
    }
    notices.write(common::Notify{std::string(kHints[kind]), 2});
}

void move_apparitions(eng::Commands commands, eng::Res<eng::Time> time,
                      std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> bodies,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      eng::Query<eng::Entity, Apparition&, eng::Transform&> apparitions,
                      eng::ResMut<SightingDirector> director) {
    const std::optional<glm::vec3> at = player ? player::driven_or_body_position(**player, bodies) : std::nullopt;
    director->current.reset();
    const worldgen::IslandLayout* world = layout ? &**layout : nullptr;
    const float dt = time->delta_secs(), e = time->elapsed_secs();
    apparitions.each([&](eng::Entity entity, Apparition& a, eng::Transform& t) {
        if (!director->current) director->current = entity;
        if (step_apparition(a, t, world, at, dt, e)) commands.entity(entity).despawn();
    });
}

void watch_apparitions(eng::Res<eng::Time> time, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       std::optional<eng::Res<player::PlayerState>> player, eng::ResMut<explore::Discoveries> found,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<const Apparition&, const eng::GlobalTransform&> apparitions,
                       eng::ResMut<SightingDirector> director, eng::ResMut<economy::Stats> stats,
                       eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                       eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds) {
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;
    std::optional<std::pair<std::size_t, glm::vec3>> watched;
    apparitions.each([&](const Apparition& a, const eng::GlobalTransform& t) {
        if (!watched && !a.leaving) watched = std::pair{a.kind, t.translation()};
    });
    SightingDirector& d = *director;
    if (!watched) {
        d.gaze = 0.0f;
        return;
    }
    const glm::vec3 eye = camera->translation();
    const glm::vec3 v = watched->second + glm::vec3(0.0f, 1.5f, 0.0f) - eye;
    const float l = glm::length(v);
    bool blocked = false;
    if (l > 0.0f && std::isfinite(l) && physics) {
        // The player's own body and car stand before the camera; they are not in the way.
        eng::QueryFilter filter;
        if (player) {
            if ((*player)->body) filter.excluded.push_back(*(*player)->body);
            if ((*player)->vehicle) filter.excluded.push_back(*(*player)->vehicle);
        }
        if (const std::optional<eng::RayHit> hit = (*physics)->raycast(eye, v / l, l, filter))
            blocked = hit->distance < l - kBlockerSlack;
    }
    const glm::vec3 forward = camera->forward();
    const bool in_view = l < kSightRange && !blocked && glm::dot(v / l, forward) > 0.9f;
    if (!in_view) {
        d.gaze = 0.0f;
        return;
    }
    d.gaze += time->delta_secs();
    if (d.gaze < kGazeToSight) return;
    d.gaze = -1000.0f;
    const std::size_t kind = std::min(watched->first, kKinds - 1);
    const std::uint64_t bit = std::uint64_t(1) << kind;
    const bool seen_before = (found->sightings & bit) != 0;
    found->sightings |= bit;
    found->dirty = true;
    stats->sightingsseen = std::uint32_t(std::popcount(found->sightings));
    stamps.write(feedback::Stamp{"SIGHTING!", common::palette::kSkyBlue});
    notices.write(common::Notify{std::string(kSightingLines[kind]), 0});
    earnings.write(economy::Earn{fmt::format("SIGHTING: {}", SIGHTINGS[kind].name), std::nullopt,
                                 sighting_reward(seen_before), false});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.7f, common::Sfx::Glitch});
}

void rainbow_cow_luck(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<SightingDirector> director,
                      std::optional<eng::Res<props::PropAssets>> assets,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                      eng::MessageReader<common::Punch> punches,
                      eng::Query<const eng::GlobalTransform&, eng::With<RainbowCow>> rainbow_cows,
                      eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                      eng::MessageWriter<feedback::Stamp> stamps) {
    if (!rainbow_cows.empty() && director->models && materials->get(director->rainbow_material)) {
        const float hue = std::fmod(90.0f * time->elapsed_secs(), 360.0f);
        eng::StandardMaterial* look = materials->get_mut(director->rainbow_material);
        look->emissive = glm::vec4(1.5f * hsl_linear(hue, 1.0f, 0.55f), 1.0f);
        look->base_color = glm::vec4(hsl_linear(std::fmod(hue + 40.0f, 360.0f), 1.0f, 0.7f), 1.0f);
    }
    std::vector<eng::Entity> lucky;
    for (const common::Punch& punch : punches.read()) {
        const eng::GlobalTransform* cow = rainbow_cows.get(punch.target);
        if (!cow || std::find(lucky.begin(), lucky.end(), punch.target) != lucky.end()) continue;
        lucky.push_back(punch.target);
        const glm::vec3 c = cow->translation();
        eng::EntityCommands ordinary = commands.entity(punch.target);
        ordinary.remove<RainbowCow, Apparition>();
        if (assets) ordinary.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material});
        earnings.write(economy::Earn{"RAINBOW COW! (LUCK +1000)", c, 500, true});
        stamps.write(feedback::Stamp{"LUCKY!", common::palette::kPurple});
        effects.write(common::SpawnFx{c + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 150, 1.0f, common::FxKind::Confetti});
    }
}

void SightingsPlugin::build(eng::App& app) const {
    app.init_resource<SightingDirector>();
    app.add_systems(eng::Update,
                    eng::systems<direct_sightings, move_apparitions, watch_apparitions, rainbow_cow_luck>().run_if(
                        eng::in_state(common::AppState::Playing)));
}

}  // namespace sightings

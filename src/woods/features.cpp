// The woods towns' sights and the campsite, between the road dressing and the gingerbread house:
// The Very Big Cuckoo Clock at Bad Dorvel with its beer garden, Dorvelhausen's maypole, and the
// caravans up the valley. The campsite draws from a stream of its own, so it never shifts the
// forest's.
#include <cmath>
#include <string>

#include "characters/look.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "culture/culture.h"
#include "culture/paint.h"
#include "engine/ecs/hierarchy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "worldgen/queries.h"
#include "woods/woods.h"

namespace woods {
namespace {

using culture::about_x;
using culture::about_y;
using culture::about_z;
using culture::kNoTurn;
using culture::kPi;
using culture::kTau;
using culture::srgb;

constexpr std::uint32_t kStaticLayer = 1;
constexpr std::uint32_t kPropLayer = 16;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr float kTownOffset = 26.0f;

const worldgen::Town* town_named(const worldgen::IslandLayout& layout, std::string_view name) {
    for (const worldgen::Town& t : layout.towns)
        if (t.name == name) return &t;
    return nullptr;
}

glm::vec2 unit_or_x(glm::vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    const float inv = 1.0f / len;
    if (!(len > 0.0f) || !std::isfinite(inv)) return {1.0f, 0.0f};
    return v * inv;
}

eng::ColliderPart box_part(glm::vec3 at, glm::vec3 half) {
    return eng::ColliderPart{at, kNoTurn, eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)};
}

eng::ColliderPart cylinder_part(glm::vec3 at, float half_height, float radius) {
    return eng::ColliderPart{at, kNoTurn, eng::Collider::cylinder(radius, 2.0f * half_height)};
}

struct Step {
    eng::Commands& commands;
    eng::Assets<eng::Mesh>& meshes;
    const eng::Handle<eng::StandardMaterial>& plain;
    const worldgen::IslandLayout& layout;

    eng::EntityCommands feature(std::string name, const eng::Handle<eng::Mesh>& mesh, glm::vec3 at, glm::quat turn,
                                std::vector<eng::ColliderPart> parts, std::uint32_t layer) {
        return commands.spawn(eng::Name{std::move(name)}, eng::Mesh3d{mesh},
                              eng::MeshMaterial3d<eng::StandardMaterial>{plain},
                              eng::Transform{at, turn, glm::vec3{1.0f}}, eng::RigidBody::Static,
                              eng::Collider::compound(std::move(parts)), eng::CollisionLayers{layer, kAllLayers});
    }
    float ground(glm::vec2 at) const { return worldgen::height_at(layout, at.x, at.y); }
};

std::vector<eng::ColliderPart> clock_parts() {
    std::vector<eng::ColliderPart> parts;
    for (const solids::SolidPiece& p : clock_pieces())
        parts.push_back(eng::ColliderPart{p.position, p.rotation, solids::collider_of(p)});
    return parts;
}

void raise_clock(Step& step) {
    const worldgen::Town* town = town_named(step.layout, kClockTown);
    if (!town) return;
    const glm::vec2 k = town_feature_spot(*town);
    const glm::vec2 f = unit_or_x(town->centre - k);
    const eng::Handle<eng::Mesh> mesh = step.meshes.add(meshgen::finish_mesh(build_cuckoo_clock_mesh()));
    const eng::Entity clock =
        step.feature("The Very Big Cuckoo Clock", mesh, {k.x, step.ground(k), k.y}, about_y(std::atan2(f.x, f.y)),
                     clock_parts(), kStaticLayer)
            .insert(CuckooClock{})
            .id();
    spawn_clock_parts(step.commands, clock, kHands, step.meshes, step.plain);
}

void lay_beer_garden(Step& step) {
    const worldgen::Town* town = town_named(step.layout, kClockTown);
    if (!town) return;
    const glm::vec2 g = town_feature_spot(*town);
    const glm::vec2 f = unit_or_x(town->centre - g);
    const glm::vec2 p{-f.y, f.x};
    const eng::Handle<eng::Mesh> table = step.meshes.add(meshgen::finish_mesh(culture::build_cafe_table_mesh()));
    const eng::Handle<eng::Mesh> tub = step.meshes.add(meshgen::finish_mesh(culture::build_flower_tub_mesh(11)));
    const glm::quat yaw = about_y(std::atan2(f.x, f.y));
    for (const glm::vec2 uv : kBenchSpots) {
        const glm::vec2 at = g + uv.x * f + uv.y * p;
        step.feature("Beer garden bench", table, {at.x, step.ground(at), at.y}, yaw,
                     {box_part({0.0f, 0.4f, 0.0f}, {1.1f, 0.4f, 0.75f})}, kPropLayer);
    }
    for (const float v : {-5.5f, 5.5f}) {
        const glm::vec2 at = g + 3.0f * f + v * p;
        step.commands.spawn(eng::Name{"tub of geraniums"}, eng::Mesh3d{tub},
                            eng::MeshMaterial3d<eng::StandardMaterial>{step.plain},
                            eng::Transform::from_translation({at.x, step.ground(at) + 0.02f, at.y}),
                            eng::RigidBody::Dynamic, eng::Mass{60.0f},
                            eng::Collider::compound({cylinder_part({0.0f, 0.35f, 0.0f}, 0.35f, 0.44f)}),
                            eng::CollisionLayers{kPropLayer, kAllLayers}, common::Grabbable{"tub of geraniums"});
    }
}

void raise_maypole(Step& step) {
    const worldgen::Town* town = town_named(step.layout, "Dorvelhausen");
    if (!town) return;
    const glm::vec2 m = town_feature_spot(*town);
    const eng::Handle<eng::Mesh> mesh = step.meshes.add(meshgen::finish_mesh(build_maypole_mesh()));
    step.feature("Maypole", mesh, {m.x, step.ground(m), m.y}, about_y(-town->angle),
                 {cylinder_part({0.0f, 9.0f, 0.0f}, 9.0f, 0.25f)}, kStaticLayer);
}

void pitch_campsite(Step& step, Region& region, const characters::CharacterAssets* people, const Campsite& site) {
    const glm::vec2 s = site.position;
    const glm::vec2 d1{std::cos(site.facing), std::sin(site.facing)};
    const glm::vec2 d2{std::cos(site.facing + kPi / 2.0f), std::sin(site.facing + kPi / 2.0f)};
    const glm::vec3 across{d2.x, 0.0f, d2.y};
    const float h0 = step.ground(s);
    SplitMix64 rng = campsite_stream(step.layout.seed);
    const std::array<eng::Handle<eng::Mesh>, 4> caravans = caravan_meshes(step.meshes, step.layout);

    for (const float v : {-1.0f, 1.0f})
        for (int k = 0; k < 5; ++k) {
            if (rng.next_unit() < 0.15f) continue;
            const float yaw0 = std::atan2(-v * d2.x, -v * d2.y);
            const std::size_t variant = rng.next_u64() % caravans.size();
            const float yaw = yaw0 + 0.16f * rng.next_unit() - 0.08f;
            const glm::vec2 at = s + 13.0f * static_cast<float>(k - 2) * d1 + 13.0f * v * d2;
            step.feature("Caravan", caravans[variant], {at.x, h0, at.y}, about_y(yaw),
                         {box_part({0.0f, 1.55f, 0.0f}, {1.15f, 1.05f, 3.0f})}, kStaticLayer);
        }

    const glm::vec2 q = s - 40.0f * d1;
    const glm::vec3 pole{q.x, h0 + 4.5f, q.y};
    const glm::vec4 white = srgb(0.97f, 0.97f, 0.97f);
    meshgen::add_cylinder(region.builder, pole, kNoTurn, 0.06f, 0.06f, 4.5f, 6, srgb(0.9f, 0.9f, 0.9f),
                          srgb(0.9f, 0.9f, 0.9f), true);
    region.solids.push_back(solids::SolidPiece{pole, kNoTurn, true, {0.1f, 4.5f, 0.1f}});
    const glm::quat flag = culture::turn_onto({1.0f, 0.0f, 0.0f}, across, {0.0f, 1.0f, 0.0f});
    const std::array<glm::vec4, 3> stripes{srgb(0.7f, 0.08f, 0.1f), white, srgb(0.08f, 0.2f, 0.55f)};
    for (int i = 0; i < 3; ++i)
        meshgen::add_box(region.builder,
                         {q.x + 0.9f * d2.x, h0 + 8.4f - 0.4f * static_cast<float>(i), q.y + 0.9f * d2.y},
                         {0.85f, 0.2f, 0.02f}, flag, stripes[static_cast<std::size_t>(i)], 1.0f);

    const glm::vec2 e = s + 40.0f * d1;
    const glm::vec3 a{q.x, h0 + 7.0f, q.y};
    const glm::vec3 b{e.x, h0 + 3.5f, e.y};
    const glm::vec3 w = 0.18f * across;
    const glm::vec3 drop{0.0f, 0.35f, 0.0f};
    const glm::vec4 orange = srgb(1.0f, 0.45f, 0.02f);
    for (int j = 0; j < 26; ++j) {
        const float t = (static_cast<float>(j) + 0.5f) / 26.0f;
        const glm::vec3 at = a + t * (b - a) - glm::vec3{0.0f, 1.6f * std::sin(kPi * t), 0.0f};
        const glm::vec4 c = j % 2 == 0 ? orange : white;
        meshgen::add_triangle(region.builder, at - w, at + w, at - drop, c);
        meshgen::add_triangle(region.builder, at + w, at - w, at - drop, c);
    }
    const glm::vec4 post = srgb(0.6f, 0.45f, 0.3f);
    meshgen::add_cylinder(region.builder, {e.x, h0 + 1.75f, e.y}, kNoTurn, 0.05f, 0.05f, 1.75f, 6, post, post, false);

    for (int i = 0; i < 6; ++i) {
        const float u1 = rng.next_unit();
        const float u2 = rng.next_unit();
        const glm::vec2 at = s + (52.0f * u1 - 26.0f) * d1 + (10.0f * u2 - 5.0f) * d2;
        const float y = step.ground(at) + 0.83f + 0.3f;
        characters::Look look = characters::random_look(rng.state);
        // Half the campers wear the last shirt of the ten.
        if (rng.next_unit() < 0.5f) look.shirt = 9;
        const float yaw = kTau * rng.next_unit();
        const float r1 = rng.next_unit(), r2 = rng.next_unit(), r3 = rng.next_unit(), r4 = rng.next_unit();
        if (!people) continue;
        const eng::Entity camper = characters::spawn_character(step.commands, *people, {at.x, y, at.y}, yaw, look);
        step.commands.entity(camper).insert(npc::Pedestrian{s, {s.x + 40.0f * r1 - 20.0f, s.y + 12.0f * r2 - 6.0f},
                                                            30.0f, 4.0f + 8.0f * r3, 0.0f, 3.0f + 9.0f * r4, 0.0f});
    }

    const glm::vec2 q2 = s - 30.0f * d1 - 30.0f * d2;
    add_post_sign(region.builder, region.solids, {q2.x, step.ground(q2), q2.y}, across,
                  {"CAMPING", "DE GEWONE BERG", "WELKOM!"}, 3.6f, 1.8f, srgb(0.12f, 0.4f, 0.2f),
                  srgb(0.98f, 0.95f, 0.85f));

    const eng::Handle<eng::Mesh> stall =
        step.meshes.add(meshgen::finish_mesh(culture::build_market_stall_mesh("SNACKBAR", {1.0f, 0.45f, 0.02f, 1.0f})));
    const glm::vec2 bar = s + 36.0f * d1 - 4.0f * d2;
    step.feature("Snackbar", stall, {bar.x, h0, bar.y}, about_y(std::atan2(-d1.x, -d1.y)),
                 {box_part({0.0f, 1.1f, 0.0f}, {1.2f, 1.1f, 0.8f})}, kStaticLayer)
        .insert(Snackbar{}, kSnackbarUse);
}

}  // namespace

glm::vec2 town_feature_spot(const worldgen::Town& town) {
    const glm::vec2 along{std::cos(town.angle), std::sin(town.angle)};
    const glm::vec2 across{-std::sin(town.angle), std::cos(town.angle)};
    return town.centre + kTownOffset * along + kTownOffset * across;
}

const std::array<solids::SolidPiece, 4>& clock_pieces() {
    static const std::array<solids::SolidPiece, 4> pieces{{
        {{0.0f, 1.0f, 0.0f}, kNoTurn, false, {3.6f, 1.0f, 2.2f}},
        {{-3.0f, 4.5f, 0.0f}, kNoTurn, false, {0.45f, 2.5f, 0.45f}},
        {{3.0f, 4.5f, 0.0f}, kNoTurn, false, {0.45f, 2.5f, 0.45f}},
        {{0.0f, 12.5f, 0.0f}, kNoTurn, false, {4.0f, 5.5f, 1.8f}},
    }};
    return pieces;
}

SplitMix64 campsite_stream(std::uint64_t world_seed) { return SplitMix64{world_seed ^ 0x9e3779b97f4ab62aull}; }

meshgen::MeshBuilder build_cuckoo_clock_mesh() {
    const glm::vec4 dark = srgb(0.24f, 0.13f, 0.07f);
    const glm::vec4 carved = srgb(0.42f, 0.27f, 0.14f);
    const glm::vec4 darkest = srgb(0.12f, 0.07f, 0.04f);
    const glm::vec4 stone = srgb(0.55f, 0.54f, 0.52f);
    const glm::vec4 dial = srgb(0.95f, 0.9f, 0.78f);
    const glm::vec4 chain = srgb(0.6f, 0.5f, 0.2f);
    const glm::vec4 cone_base = srgb(0.36f, 0.24f, 0.1f);
    const glm::vec4 upper_tip = srgb(0.55f, 0.4f, 0.14f);
    const glm::vec4 lower_tip = srgb(0.3f, 0.2f, 0.08f);
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.0f, 1.0f, 0.0f}, {3.6f, 1.0f, 2.2f}, kNoTurn, stone, 1.0f);
    for (const float x : {-3.0f, 3.0f}) meshgen::add_box(m, {x, 4.5f, 0.0f}, {0.45f, 2.5f, 0.45f}, kNoTurn, dark, 1.0f);
    meshgen::add_box(m, {0.0f, 11.0f, 0.0f}, {4.0f, 4.0f, 1.8f}, kNoTurn, dark, 1.0f);
    for (const float v : {-1.0f, 1.0f}) {
        meshgen::add_box(m, {2.35f * v, 17.1f, 0.0f}, {3.25f, 0.18f, 2.4f}, about_z(-0.72f * v), darkest, 1.0f);
        for (int j = 0; j < 7; ++j) {
            const float t = (static_cast<float>(j) + 0.5f) / 7.0f;
            meshgen::add_box(m, {(4.7f - 4.4f * t) * v, 15.0f + 4.1f * t, 2.45f}, {0.28f, 0.28f, 0.08f},
                             about_z(0.785f), carved, 1.0f);
        }
    }
    meshgen::add_triangle(m, {-4.0f, 15.0f, 1.81f}, {4.0f, 15.0f, 1.81f}, {0.0f, 19.0f, 1.81f}, dark);
    meshgen::add_triangle(m, {4.0f, 15.0f, -1.81f}, {-4.0f, 15.0f, -1.81f}, {0.0f, 19.0f, -1.81f}, dark);
    meshgen::add_box(m, {0.0f, 16.6f, 1.84f}, {0.75f, 0.9f, 0.03f}, kNoTurn, darkest, 1.0f);
    meshgen::add_box(m, {0.0f, 15.55f, 2.2f}, {1.0f, 0.08f, 0.45f}, kNoTurn, carved, 1.0f);
    const glm::quat facing = about_x(kPi / 2.0f);
    meshgen::add_cylinder(m, {0.0f, 11.0f, 1.82f}, facing, 2.9f, 2.9f, 0.06f, 28, darkest, darkest, true);
    meshgen::add_cylinder(m, {0.0f, 11.0f, 1.86f}, facing, 2.65f, 2.65f, 0.06f, 28, dial, dial, true);
    for (int k = 0; k < 12; ++k) {
        const float th = kTau * static_cast<float>(k) / 12.0f;
        const float h = k % 3 == 0 ? 0.34f : 0.2f;
        meshgen::add_box(m, {2.25f * std::sin(th), 11.0f + 2.25f * std::cos(th), 1.94f}, {0.07f, h, 0.03f},
                         about_z(-th), darkest, 1.0f);
    }
    for (std::uint32_t i = 0; i < 10; ++i) {
        const float phi = kTau * static_cast<float>(i) / 10.0f + 0.3f;
        meshgen::add_ellipsoid(m, {3.35f * std::sin(phi), 11.0f + 3.2f * std::cos(phi), 1.77f}, {0.6f, 0.35f, 0.2f},
                               3, 6, carved, darkest, 0.3f, 700 + i);
    }
    meshgen::add_ellipsoid(m, {0.0f, 19.4f, 0.0f}, {0.35f, 0.3f, 0.6f}, 4, 6, carved, darkest, 0.1f, 77);
    for (const float x : {-1.2f, 1.2f}) {
        meshgen::add_box(m, {x, 5.6f, 0.6f}, {0.05f, 1.4f, 0.05f}, kNoTurn, chain, 1.0f);
        meshgen::add_cone(m, {x, 2.6f, 0.6f}, kNoTurn, 0.45f, 1.8f, 7, cone_base, upper_tip);
        meshgen::add_cone(m, {x, 2.62f, 0.6f}, about_x(kPi), 0.45f, 0.5f, 7, cone_base, lower_tip);
    }
    return m;
}

void raise_woods_features(Region& region, eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                          const eng::Handle<eng::StandardMaterial>& plain, const worldgen::IslandLayout& layout,
                          const characters::CharacterAssets* people, const std::optional<Campsite>& site) {
    Step step{commands, meshes, plain, layout};
    raise_clock(step);
    lay_beer_garden(step);
    raise_maypole(step);
    if (site) pitch_campsite(step, region, people, *site);
}

}  // namespace woods

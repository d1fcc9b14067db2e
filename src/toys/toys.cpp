// The toy catalogue, dropping a bought toy in front of the player, and keeping their number bounded.
#include "toys/toys.h"

#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "toys/systems.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace toys {
namespace {

constexpr std::uint32_t kToyLayer = 16;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr float kTooFar = 500.0f;
constexpr float kTooLow = -60.0f;

const std::array<CatalogueEntry, kToyKinds> kCatalogue{{
    {"Beach Ball", "Big. Bouncy. Slightly deflated sense of purpose.", 5},
    {"Bowling Ball", "Heavy. Round. Looking for pins. Or cows.", 10},
    {"Rubber Duck (Large)", "Squeak not included. Duck included.", 15},
    {"Shopping Trolley", "One wheel always wants to go left.", 10},
    {"Hay Bale", "Rolls downhill with the confidence of a much bigger bale.", 8},
    {"Explosive Barrel", "Hit it hard and stand well back. Barrels nearby: also back.", 25},
    {"Piano", "Plays a chord whenever it hits something. It will hit something.", 40},
    {"Pinata", "Punch it three times. Something good happens. Probably money.", 20},
    {"Watermelon", "A fruit with a dramatic exit.", 3},
    {"Snowman", "Comes apart on impact. Don't get attached.", 12},
    {"Fridge (Running)", "Is your fridge running? Better go and catch it. (Reward.)", 30},
    {"Chickens (x3)", "They cluck. They run. They have no plan.", 6},
    {"Dominoes (x16)", "Push the first one. You know what to do.", 10},
    {"Ball Pit (x40)", "For the child within. The child within is chaos.", 15},
    {"Tyre Stack", "Five tyres. Just stacked. Waiting.", 8},
    {"Toilet", "Why is it in the catalogue? Why is it so cheap? Why do you want it?", 5},
    {"Bouncy Castle", "A castle, but bouncy. Jump in. Drive in. Everything bounces.", 45},
    {"Giant Marble", "400 kg of glass. Lost by a giant. Please don't return it.", 20},
    {"Cone Party (x10)", "Ten traffic cones in a circle. Road works, but fun.", 5},
    {"Garden Gnome (Fake)", "Definitely not one of the 50. (It's not.)", 5},
}};

eng::ColliderPart part(glm::vec3 at, eng::Collider c, glm::quat r = glm::quat(1, 0, 0, 0)) {
    return eng::ColliderPart{at, r, std::move(c)};
}
eng::Collider offset(glm::vec3 at, eng::Collider c) { return eng::Collider::compound({part(at, std::move(c))}); }

// The make-up of a single-bodied entry: its collider, mass, surface and grab label.
struct Body {
    eng::Collider collider;
    float mass = 1.0f;
    float lift = 0.0f;
    std::optional<float> restitution;
    std::optional<float> friction;
    std::string_view grab;
};

std::optional<Body> single_body(std::uint64_t kind) {
    using C = eng::Collider;
    switch (kind) {
    case 0: return Body{C::sphere(0.6f), 3.0f, 1.2f, 0.85f, {}, "beach ball"};
    case 1: return Body{C::sphere(0.3f), 60.0f, 0.5f, {}, {}, "bowling ball"};
    case 2:
        return Body{C::compound({part({0, 0.45f, 0}, C::sphere(0.55f)), part({0, 1.0f, -0.4f}, C::sphere(0.34f))}),
                    20.0f, 0.3f, 0.5f, {}, "giant duck"};
    case 3: return Body{offset({0, 0.6f, 0}, C::cuboid(0.62f, 0.9f, 1.04f)), 18.0f, 0.3f, {}, 0.05f, "shopping trolley"};
    case 4:
        return Body{C::compound({part({0, 0, 0}, C::cylinder(0.6f, 1.2f),
                                      glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)))}),
                    120.0f, 0.7f, {}, {}, "hay bale"};
    case 5: return Body{C::cylinder(0.35f, 1.0f), 40.0f, 0.55f, {}, {}, "explosive barrel"};
    case 6: return Body{offset({0, 0.75f, 0}, C::cuboid(1.5f, 1.5f, 0.7f)), 250.0f, 0.05f, {}, {}, "piano"};
    case 7: return Body{offset({0, 0.8f, 0}, C::cuboid(0.5f, 1.2f, 1.2f)), 6.0f, 0.1f, {}, {}, "pinata"};
    case 8: return Body{C::sphere(0.28f), 6.0f, 0.5f, {}, {}, "watermelon"};
    case 9:
        return Body{C::compound({part({0, 0.5f, 0}, C::sphere(0.5f)), part({0, 1.25f, 0}, C::sphere(0.36f)),
                                 part({0, 1.78f, 0}, C::sphere(0.25f))}),
                    60.0f, 0.05f, {}, {}, {}};
    case 10: return Body{offset({0, 0.9f, 0}, C::cuboid(0.8f, 1.8f, 0.7f)), 90.0f, 0.05f, {}, 0.2f, {}};
    case 15: return Body{offset({0, 0.45f, 0.08f}, C::cuboid(0.48f, 0.9f, 0.62f)), 35.0f, 0.05f, {}, {}, "toilet"};
    case 17: return Body{C::sphere(0.75f), 400.0f, 1.0f, {}, {}, {}};
    case 19: return Body{offset({0, 0.4f, 0}, C::cylinder(0.16f, 0.8f)), 8.0f, 0.05f, {}, {}, "garden gnome (fake)"};
    default: return std::nullopt;
    }
}

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 1e-6f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

glm::quat facing(float yaw) { return glm::angleAxis(yaw, glm::vec3(0, 1, 0)); }

// Spawns one dynamic toy body and gives back its commands for the entry's own parts.
eng::EntityCommands spawn_body(eng::Commands& commands, const ToyAssets& assets, std::uint64_t kind,
                               eng::Handle<eng::Mesh> mesh, eng::Transform at, eng::Collider collider, float mass,
                               std::optional<float> restitution, std::optional<float> friction,
                               std::string_view grab) {
    eng::EntityCommands e = commands.spawn(Toy{kind, 0.0f}, eng::Mesh3d{std::move(mesh)},
                                           eng::MeshMaterial3d<eng::StandardMaterial>{assets.toy_material}, at,
                                           eng::RigidBody::Dynamic, std::move(collider), eng::Mass{mass},
                                           eng::CollisionLayers{kToyLayer, kAllLayers});
    if (restitution) e.insert(eng::Restitution{*restitution});
    if (friction) e.insert(eng::Friction{*friction});
    if (!grab.empty()) e.insert(common::Grabbable{grab});
    return e;
}

struct Spawner {
    std::optional<ToyAssets> assets;
    // Paid for while the player had no body and no vehicle: they land once there is one.
    std::deque<SpawnToy> waiting;
};

// Where the player's purchases go from: origin, facing in the ground plane, extra distance.
struct Reference {
    glm::vec3 origin{0.0f};
    glm::vec2 dir{0.0f, -1.0f};
    float extra = 0.0f;
};

using RefQuery = eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle*>;

std::optional<Reference> find_reference(const std::optional<eng::Res<player::PlayerState>>& player,
                                        const std::optional<eng::Res<camera::CamRig>>& rig, RefQuery& refs) {
    if (!player) return std::nullopt;
    const player::PlayerState& p = **player;
    Reference r;
    glm::vec3 dir(0.0f);
    if (p.vehicle) {
        const auto found = refs.get(*p.vehicle);
        if (!found) return std::nullopt;
        const auto& [at, vehicle] = *found;
        r.origin = at.translation();
        dir = unit_or_zero(-glm::vec3(at.m[2]));
        r.extra = vehicle ? vehicle->half_extents.z + 2.0f : 4.0f;
    } else if (p.body) {
        const auto found = refs.get(*p.body);
        if (!found) return std::nullopt;
        r.origin = std::get<0>(*found).translation();
        if (rig) {
            dir = unit_or_zero((*rig)->look - (*rig)->eye);
            if (dir == glm::vec3(0.0f)) dir = glm::vec3(-std::sin((*rig)->yaw), 0.0f, -std::cos((*rig)->yaw));
        }
    } else {
        return std::nullopt;
    }
    const glm::vec2 flat(dir.x, dir.z);
    const float len = glm::length(flat);
    r.dir = len > 1e-6f && std::isfinite(len) ? flat / len : glm::vec2(0.0f, -1.0f);
    return r;
}

float distance_for(std::uint64_t kind) {
    if (kind == 16) return 7.0f;
    if (kind == 12) return 3.0f;
    return 3.5f;
}

void spawn_entry(std::uint64_t kind, const Reference& ref, const worldgen::IslandLayout& layout,
                 const ToyAssets& assets, const props::PropAssets* street, eng::Commands& commands,
                 eng::MessageWriter<common::Notify>& notices) {
    const float d = distance_for(kind) + ref.extra;
    const Drop drop{glm::vec2(ref.origin.x, ref.origin.z) + ref.dir * d, ref.dir};
    const glm::vec2 p = drop.point;
    const float ground = worldgen::height_at(layout, p.x, p.y);
    const float yaw = std::atan2(ref.dir.x, ref.dir.y);
    const glm::quat turn = facing(yaw);
    const eng::Handle<eng::Mesh>& mesh = assets.meshes[kind];

    if (const std::optional<Body> b = single_body(kind)) {
        eng::EntityCommands e = spawn_body(commands, assets, kind, kind == 17 ? assets.marble_mesh : mesh,
                                           eng::Transform{glm::vec3(p.x, ground + b->lift, p.y), turn},
                                           b->collider, b->mass, b->restitution, b->friction, b->grab);
        switch (kind) {
        case 5: e.insert(Barrel{}); break;
        case 6: e.insert(Piano{}); break;
        case 7: e.insert(Pinata{}); break;
        case 8: e.insert(Melon{}); break;
        case 9: e.insert(Snowman{}); break;
        case 10:
            e.insert(Fridge{});
            notices.write(common::Notify{"Your fridge is running. You'd better go and catch it (punch it).", 2});
            break;
        case 17:
            e.insert(eng::MeshMaterial3d<eng::StandardMaterial>{assets.marble_material});
            commands.spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{assets.toy_material},
                           eng::Transform{}, eng::ChildOf{e.id()});
            break;
        case 19: e.insert(FakeGnome{}); break;
        default: break;
        }
        return;
    }
    switch (kind) {
    case 11:
        for (int k = 0; k < 3; ++k) {
            const float a = 2.1f * static_cast<float>(k);
            const glm::vec3 at(p.x + 0.8f * std::cos(a), ground + 0.4f, p.y - 0.8f * std::sin(a));
            spawn_body(commands, assets, kind, mesh, eng::Transform{at, turn},
                       offset({0, 0.3f, 0}, eng::Collider::sphere(0.2f)), 2.0f, {}, {}, "chicken")
                .insert(eng::LockedAxes::rotation_locked(), Chicken{0.0f, yaw, static_cast<float>(k + 1)});
        }
        break;
    case 12:
        for (const auto& [xz, domino_yaw] : domino_path(drop)) {
            const glm::vec3 at(xz.x, worldgen::height_at(layout, xz.x, xz.y) + 0.52f, xz.y);
            spawn_body(commands, assets, kind, mesh, eng::Transform{at, facing(domino_yaw)},
                       eng::Collider::cuboid(0.5f, 1.0f, 0.1f), 5.0f, {}, {}, {});
        }
        break;
    case 13: {
        const std::array<glm::vec2, 40> draws = ball_pit_draws(p.x);
        for (std::size_t l = 0; l < draws.size(); ++l) {
            const glm::vec3 at(p.x + 2.4f * draws[l].x - 1.2f, ground + 1.5f + 0.08f * static_cast<float>(l),
                               p.y + 2.4f * draws[l].y - 1.2f);
            spawn_body(commands, assets, kind, assets.ball_meshes[l % assets.ball_meshes.size()], eng::Transform{at},
                       eng::Collider::sphere(0.15f), 0.3f, 0.6f, {}, {});
        }
        break;
    }
    case 14:
        for (int i = 0; i < 5; ++i)
            spawn_body(commands, assets, kind, mesh,
                       eng::Transform{glm::vec3(p.x, ground + 0.16f + 0.29f * static_cast<float>(i), p.y)},
                       eng::Collider::cylinder(0.54f, 0.28f), 12.0f, {}, {}, "tyre");
        break;
    case 16: {
        using C = eng::Collider;
        // Its pad bounces whatever lands on it, as a trampoline does.
        commands.spawn(Toy{kind, 0.0f}, eng::Name{"Bouncy Castle"}, eng::Mesh3d{mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{assets.toy_material},
                       eng::Transform{glm::vec3(p.x, ground + 0.02f, p.y), turn}, eng::RigidBody::Static,
                       C::compound({part({0, 0.3f, 0}, C::cuboid(4.0f, 0.6f, 4.0f)),
                                    part({0, 0.95f, 1.8f}, C::cuboid(2.8f, 0.7f, 0.3f)),
                                    part({0, 0.95f, -1.8f}, C::cuboid(2.8f, 0.7f, 0.3f)),
                                    part({1.8f, 0.95f, 0}, C::cuboid(0.3f, 0.7f, 2.8f)),
                                    part({-1.8f, 0.95f, 0}, C::cuboid(0.3f, 0.7f, 2.8f))}),
                       eng::Restitution{0.9f}, eng::CollisionLayers{kToyLayer, kAllLayers},
                       props::Pad{{}, glm::vec3(ref.dir.x, 0.0f, ref.dir.y), 3});
        break;
    }
    case 18:
        // Real traffic cones from the street furniture, counted as toys.
        if (!street) break;
        for (int m = 0; m < 10; ++m) {
            const float a = 6.2831855f * static_cast<float>(m) / 10.0f;
            const glm::vec3 at(p.x + 2.5f * std::cos(a), ground + 0.05f, p.y - 2.5f * std::sin(a));
            props::spawn_street_prop(commands, *street, props::StreetKind::Cone, at, 0.0f).insert(Toy{kind, 0.0f});
        }
        break;
    default: break;
    }
}

void spawn_toys(eng::MessageReader<SpawnToy> requests, std::optional<eng::Res<player::PlayerState>> player,
                std::optional<eng::Res<camera::CamRig>> rig, RefQuery refs,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                std::optional<eng::Res<props::PropAssets>> street, eng::Commands commands,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                eng::Local<Spawner> spawner) {
    for (const SpawnToy& r : requests.read()) {
        if (r.kind >= kToyKinds) {
            eng::log_warn("[toys] No toy number {} in the catalogue; nothing spawned", r.kind);
            continue;
        }
        spawner->waiting.push_back(r);
    }
    if (spawner->waiting.empty()) return;
    const std::optional<Reference> ref = find_reference(player, rig, refs);
    if (!ref) return;
    if (!spawner->assets) spawner->assets = build_toy_assets(*meshes, *materials);
    static const worldgen::IslandLayout kNoLayout{};
    const worldgen::IslandLayout& ground = layout ? **layout : kNoLayout;
    while (!spawner->waiting.empty()) {
        spawn_entry(spawner->waiting.front().kind, *ref, ground, *spawner->assets, street ? &**street : nullptr,
                    commands, notices);
        spawner->waiting.pop_front();
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.2f, common::Sfx::Pop});
    }
}

void tidy_toys(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
               eng::Query<const eng::GlobalTransform&> refs, eng::Query<eng::Entity, Toy&, const eng::GlobalTransform&> toys,
               eng::Commands commands) {
    const std::size_t count = toys.count();
    const std::optional<glm::vec3> ref = reference_point(player, refs);
    const float dt = time->delta_secs();
    std::optional<eng::Entity> oldest;
    float oldest_age = 0.0f;
    toys.each([&](eng::Entity e, Toy& toy, const eng::GlobalTransform& at) {
        toy.age += dt;
        const glm::vec3 p = at.translation();
        if ((ref && glm::distance(p, *ref) > kTooFar) || p.y < kTooLow) {
            commands.entity(e).despawn();
            return;
        }
        if (!oldest || toy.age > oldest_age) {
            oldest = e;
            oldest_age = toy.age;
        }
    });
    if (count > kMaxToys && oldest) commands.entity(*oldest).despawn();
}

}  // namespace

const std::array<CatalogueEntry, kToyKinds>& catalogue() { return kCatalogue; }

std::array<std::pair<glm::vec2, float>, 16> domino_path(const Drop& drop) {
    std::array<std::pair<glm::vec2, float>, 16> path;
    const glm::vec2 side(-drop.dir.y, drop.dir.x);
    for (std::size_t j = 0; j < path.size(); ++j) {
        const float t = 0.7f * static_cast<float>(j);
        const glm::vec2 at = drop.point + drop.dir * t + side * (1.2f * std::sin(0.35f * t));
        const glm::vec2 tangent = glm::normalize(drop.dir + side * (0.42f * std::cos(0.35f * t)));
        path[j] = {at, std::atan2(tangent.x, tangent.y)};
    }
    return path;
}

std::array<glm::vec2, 40> ball_pit_draws(float x) {
    const std::uint64_t seed = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x)) ^ 0xBA11u;
    ::SplitMix64 rng{seed ^ 0x9E3779B97F4A7C15ull};
    std::array<glm::vec2, 40> draws;
    for (glm::vec2& d : draws) {
        const float a = rng.next_unit();
        d = glm::vec2(a, rng.next_unit());
    }
    return draws;
}

void ToysPlugin::build(eng::App& app) const {
    app.add_message<SpawnToy>().add_systems(
        eng::Update, eng::systems<spawn_toys, fuse_nearby_barrels, react_to_hits, burn_fuses, run_fridges,
                                  run_chickens, tidy_toys>()
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace toys

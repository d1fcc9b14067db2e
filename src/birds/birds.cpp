#include "birds/birds.h"

#include <cmath>
#include <numbers>

#include "engine/asset.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "npc/pedestrians.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace birds {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr std::size_t kTries = 6000;
constexpr float kScareReach = 40.0f;  // m
constexpr float kFastSpeed = 9.0f;    // m/s: faster than this scares

struct KindLook {
    const char* name;
    glm::vec3 body, beak, root, tip;
    float scale;
};
constexpr KindLook kLooks[2] = {
    {"Birds", {0.16f, 0.15f, 0.18f}, {0.9f, 0.7f, 0.2f}, {0.18f, 0.17f, 0.2f}, {0.1f, 0.1f, 0.12f}, 1.0f},
    {"Seagulls", {0.95f, 0.95f, 0.95f}, {1.0f, 0.75f, 0.2f}, {0.93f, 0.94f, 0.95f}, {0.25f, 0.26f, 0.3f}, 1.3f},
};

glm::vec4 linear(glm::vec3 srgb) { return eng::srgb_to_linear(glm::vec4(srgb, 1.0f)); }

eng::Mesh body_mesh(glm::vec3 c, glm::vec3 k) {
    meshgen::MeshBuilder m;
    meshgen::add_ellipsoid(m, {0.0f, 0.0f, 0.0f}, {0.11f, 0.1f, 0.3f}, 5, 8, linear(c), linear(c * 0.85f), 0.0f, 0);
    meshgen::add_ellipsoid(m, {0.0f, 0.05f, -0.27f}, glm::vec3(0.08f), 4, 6, linear(c), linear(c), 0.0f, 0);
    meshgen::add_cone(m, {0.0f, 0.04f, -0.34f}, glm::quat(0.7071068f, -0.7071068f, 0.0f, 0.0f), 0.03f, 0.09f, 5,
                      linear(k), linear(k));
    meshgen::add_triangle(m, {0.0f, 0.02f, 0.22f}, {-0.12f, 0.0f, 0.42f}, {0.12f, 0.0f, 0.42f}, linear(c));
    return meshgen::finish_mesh(m);
}

eng::Mesh wing_mesh(glm::vec3 root, glm::vec3 tip) {
    meshgen::MeshBuilder m;
    m.positions = {{0.0f, 0.0f, -0.12f}, {0.0f, 0.0f, 0.1f}, {0.55f, 0.0f, 0.08f}, {0.62f, 0.0f, -0.06f}};
    m.normals.assign(4, glm::vec3(0.0f, 1.0f, 0.0f));
    m.colours = {linear(root), linear(root), linear(tip), linear(tip)};
    m.indices = {0, 1, 2, 0, 2, 3};
    return meshgen::finish_mesh(m);
}

bool coastal(float x, float z, const HeightAt& height) {
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * std::numbers::pi_v<float> / 4.0f;
        if (height(x + 60.0f * std::cos(a), z + 60.0f * std::sin(a)) < -0.5f) return true;
    }
    return false;
}

void spawn_flocks(std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (!layout) return;
    const worldgen::IslandLayout& world = **layout;
    eng::StandardMaterial look;
    look.perceptual_roughness = 0.8f;
    look.double_sided = true;  // the wings are single quads, seen from above and below
    const eng::Handle<eng::StandardMaterial> material = materials->add(look);
    std::array<eng::Handle<eng::Mesh>, 2> bodies, wings;
    for (std::uint8_t k = 0; k < 2; ++k) {
        bodies[k] = meshes->add(body_mesh(kLooks[k].body, kLooks[k].beak));
        wings[k] = meshes->add(wing_mesh(kLooks[k].root, kLooks[k].tip));
    }
    const HeightAt height = [&world](float x, float z) { return worldgen::height_at(world, x, z); };
    SplitMix64 draws{flock_seed(world.seed)};
    const std::vector<Placement> placed = place_flocks(draws, height);
    eng::log_info("Birds: {} flocks", placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placement& p = placed[i];
        const KindLook& kind = kLooks[p.kind];
        const glm::vec3 centre(p.x, std::max(height(p.x, p.z), 0.0f) + kFlockHeight, p.z);
        const eng::Entity flock =
            commands
                .spawn(eng::Name{kind.name}, eng::Transform::from_translation(centre), eng::GlobalTransform{},
                       eng::Visibility{},
                       Flock{{p.x, p.z}, centre, 0.0f, 1.7f * float(i), float(i) + 2.0f, p.kind})
                .id();
        const std::uint64_t n = draws.next_u64() % 5 + 6;
        for (std::uint64_t b = 0; b < n; ++b) {
            Bird bird;
            bird.flock = flock;
            bird.radius = 8.0f + 14.0f * draws.next_unit();
            bird.lift = -4.0f + 10.0f * draws.next_unit();
            const float speed = 0.25f + 0.2f * draws.next_unit();
            bird.speed = draws.next_unit() < 0.5f ? speed : -speed;
            bird.angle = kTwoPi * draws.next_unit();
            eng::Transform at = eng::Transform::from_translation(centre);
            at.scale = glm::vec3(kind.scale);
            const eng::Entity body = commands
                                         .spawn(eng::Name{"Bird"}, at, eng::GlobalTransform{}, eng::Visibility{},
                                                eng::Mesh3d{bodies[p.kind]},
                                                eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                                eng::NotShadowCaster{})
                                         .id();
            for (int w = 0; w < 2; ++w) {
                const float side = w == 0 ? 1.0f : -1.0f;
                eng::Transform t = eng::Transform::from_translation({0.08f * side, 0.04f, 0.0f});
                t.scale = glm::vec3(side, 1.0f, 1.0f);
                bird.wings[w] = commands
                                    .spawn(t, eng::GlobalTransform{}, eng::Visibility{}, eng::Mesh3d{wings[p.kind]},
                                           eng::MeshMaterial3d<eng::StandardMaterial>{material}, Wing{},
                                           eng::NotShadowCaster{}, eng::ChildOf{body})
                                    .id();
            }
            commands.entity(body).insert(bird);
        }
    }
}

void show(eng::Visibility& v, bool shown) {
    const eng::Visibility::Mode want = shown ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    if (v.mode != want) v.mode = want;
}

void animate_birds(eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*> movers,
                   eng::Query<eng::Entity, Flock&, eng::Mut<eng::Visibility>, eng::Without<Bird>> flocks,
                   eng::Query<const Bird&, eng::Transform&, eng::Mut<eng::Visibility>, eng::Without<Wing>, eng::Without<Flock>> birds,
                   eng::Query<eng::Transform&, eng::With<Wing>, eng::Without<Bird>> wings, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!layout) return;
    const float dt = time->delta_secs();
    const float t = static_cast<float>(time->elapsed_secs_f64());
    const bool dark = clock && night((*clock)->time);
    std::optional<glm::vec3> threat;
    bool fast = false;
    if (const std::optional<eng::Entity> mover = player->vehicle ? player->vehicle : player->body)
        if (auto found = movers.get(*mover)) {
            auto [g, v] = *found;
            threat = g.translation();
            fast = v && scary_speed(glm::length(v->value));
        }
    const worldgen::IslandLayout& world = **layout;
    const HeightAt height = [&world](float x, float z) { return worldgen::height_at(world, x, z); };
    flocks.each([&](eng::Entity, Flock& f, eng::Mut<eng::Visibility> v) {
        if (v->mode != (dark ? eng::Visibility::Hidden : eng::Visibility::Inherited)) show(v.write(), !dark);
        if (dark) return;
        if (std::optional<common::PlaySfx> cry = step_flock(f, dt, t, threat, fast, height)) sounds.write(*cry);
    });
    birds.each([&](const Bird& b, eng::Transform& tr, eng::Mut<eng::Visibility> v) {
        if (v->mode != (dark ? eng::Visibility::Hidden : eng::Visibility::Inherited)) show(v.write(), !dark);
        if (dark) return;
        auto f = flocks.get(b.flock);
        if (!f) return;
        const Flock& flock = std::get<1>(*f);
        const BirdPose pose = bird_pose(b, flock.centre, flock.scare, t);
        tr.translation = pose.at;
        tr.rotation = pose.rotation;
        for (int w = 0; w < 2; ++w)
            if (eng::Transform* wt = wings.get(b.wings[w]))
                wt->rotation = glm::angleAxis(w == 0 ? pose.wing : -pose.wing, glm::vec3(0.0f, 0.0f, 1.0f));
    });
}

}  // namespace

std::uint64_t flock_seed(std::uint64_t world_seed) { return world_seed ^ 0x9e3779b97f4acdc0ull; }

std::vector<Placement> place_flocks(SplitMix64& draws, const HeightAt& height) {
    std::vector<Placement> placed;
    std::size_t gulls = 0, inland = 0;
    for (std::size_t i = 0; i < kTries && placed.size() < kMaxFlocks; ++i) {
        const float x = draws.next_unit() * 1843.2f - 921.6f;
        const float z = draws.next_unit() * 1843.2f - 921.6f;
        const float h = height(x, z);
        if (!(h >= 0.5f)) continue;
        bool crowded = false;
        for (const Placement& p : placed) crowded = crowded || glm::length(glm::vec2(p.x - x, p.z - z)) < kFlockSpacing;
        if (crowded) continue;
        if (coastal(x, z, height)) {
            if (gulls < kMaxOfAKind) {
                placed.push_back({x, z, kSeagulls});
                ++gulls;
            }
        } else if (h > 8.0f && inland < kMaxOfAKind) {
            placed.push_back({x, z, kInland});
            ++inland;
        }
    }
    return placed;
}

bool scary_speed(float speed) { return speed > kFastSpeed; }

bool night(float time_of_day) { return sky::sun_height(time_of_day) < -0.08f; }

std::optional<common::PlaySfx> step_flock(Flock& f, float dt, float t, std::optional<glm::vec3> threat,
                                          bool threat_fast, const HeightAt& height) {
    if (threat && threat_fast && glm::length(*threat - f.centre) < kScareReach && f.scare < 0.3f) f.scare = 1.0f;
    f.scare = std::max(f.scare - 0.08f * dt, 0.0f);
    std::optional<common::PlaySfx> cry;
    f.cry_timer -= dt;
    if (f.cry_timer <= 0.0f && f.kind == kSeagulls) {
        f.cry_timer = 4.0f + 6.0f * std::abs(std::sin(f.phase + 7.3f * t));
        const float a = f.phase + t;
        cry = common::PlaySfx{f.centre + glm::vec3(12.0f * std::cos(a), 3.0f, 12.0f * std::sin(a)), 0.8f,
                              0.9f + 0.3f * std::abs(std::sin(3.1f * f.phase)), common::Sfx::GullCry};
    }
    const float cx = f.home.x + 60.0f * std::sin(f.phase + 0.03f * t);
    const float cz = f.home.y + 60.0f * std::cos(2.0f * f.phase + 0.023f * t);
    f.centre = {cx, std::max(height(cx, cz), 0.0f) + kFlockHeight + 30.0f * f.scare, cz};
    return cry;
}

BirdPose bird_pose(const Bird& b, glm::vec3 c, float s, float t) {
    BirdPose pose;
    const float a = b.angle + t * b.speed * (1.0f + 1.5f * s);
    const float r = b.radius * (1.0f + 1.2f * s);
    pose.at = {c.x + r * std::cos(a), c.y + b.lift + 1.5f * std::sin(b.angle + 0.8f * t), c.z + r * std::sin(a)};
    const float sigma = b.speed < 0.0f ? -1.0f : 1.0f;
    const float yaw = std::atan2(sigma * std::sin(a), -sigma * std::cos(a));
    pose.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                    glm::angleAxis(0.35f * sigma, glm::vec3(0.0f, 0.0f, 1.0f));
    if (s < 0.2f && std::sin(0.4f * t + b.angle) > 0.55f)
        pose.wing = 0.12f;
    else
        pose.wing = 0.7f * std::sin((9.0f + 6.0f * s) * t + 3.0f * b.angle);
    return pose;
}

void BirdsPlugin::build(eng::App& app) const {
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_flocks>());
    app.add_systems(eng::Update, eng::systems<animate_birds>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace birds

// The street party in the world: the stage, its lights and ball and the dancers at the start,
// and every frame the beat, the lights, the moves and the one credit.
#include <cmath>
#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "happenings/helpers.h"
#include "happenings/party.h"
#include "happenings/road_systems.h"
#include "meshgen/meshgen.h"
#include "npc/traffic.h"
#include "noise/noise.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace happenings {
namespace {

constexpr std::uint32_t kPropsLayer = 16;
constexpr float kDancerRise = 1.23f;

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

eng::Mesh stage_mesh() {
    meshgen::MeshBuilder m;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    meshgen::add_box(m, {0.0f, 0.3f, 0.0f}, {3.0f, 0.3f, 1.8f}, none, lin(0.25f, 0.2f, 0.3f), 1.0f);
    const glm::quat cone = glm::angleAxis(kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_box(m, {3.5f * s, 1.2f, 0.0f}, {0.5f, 1.2f, 0.5f}, none, lin(0.06f, 0.06f, 0.07f), 1.0f);
        for (const float y : {0.6f, 1.6f})
            meshgen::add_cylinder(m, {3.5f * s, y, -0.51f}, cone, 0.28f, 0.28f, 0.01f, 14, lin(0.3f, 0.3f, 0.32f),
                                  lin(0.3f, 0.3f, 0.32f), true);
        meshgen::add_box(m, {2.8f * s, 2.2f, 0.0f}, {0.05f, 1.6f, 0.05f}, none, lin(0.7f, 0.7f, 0.72f), 1.0f);
    }
    meshgen::add_box(m, {0.0f, 3.6f, 0.0f}, {2.8f, 0.35f, 0.03f}, none, color_from_hex(0xE91E63),
                     1.0f);
    meshgen::add_box(m, {0.0f, 3.6f, -0.04f}, {2.4f, 0.18f, 0.01f}, none,
                     color_from_hex(0xFFEB3B), 1.0f);
    return meshgen::finish_mesh(m);
}

const glm::vec3 kLightColours[4] = {{1.0f, 0.2f, 0.5f}, {0.2f, 0.6f, 1.0f}, {0.3f, 1.0f, 0.3f}, {1.0f, 0.8f, 0.1f}};

}  // namespace

eng::Mesh facet_mesh(float radius, std::uint32_t cuts) {
    // The icosahedron, each edge cut in `cuts`, every facet its own three vertices.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const glm::vec3 v[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    const std::uint32_t n = std::max<std::uint32_t>(cuts, 1);
    eng::Mesh mesh;
    const auto on_ball = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, float i, float j) {
        const float fn = static_cast<float>(n);
        return radius * glm::normalize(a + (b - a) * (i / fn) + (c - a) * (j / fn));
    };
    const auto facet = [&](glm::vec3 p, glm::vec3 q, glm::vec3 r) {
        const glm::vec3 normal = glm::normalize(glm::cross(q - p, r - p));
        for (const glm::vec3& x : {p, q, r}) {
            mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
            mesh.positions.push_back(x);
            mesh.normals.push_back(normal);
        }
    };
    for (const auto& face : f) {
        const glm::vec3 a = v[face[0]], b = v[face[1]], c = v[face[2]];
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::uint32_t j = 0; i + j < n; ++j) {
                const float fi = static_cast<float>(i), fj = static_cast<float>(j);
                facet(on_ball(a, b, c, fi, fj), on_ball(a, b, c, fi + 1, fj), on_ball(a, b, c, fi, fj + 1));
                if (i + j + 1 < n)
                    facet(on_ball(a, b, c, fi + 1, fj), on_ball(a, b, c, fi + 1, fj + 1),
                          on_ball(a, b, c, fi, fj + 1));
            }
    }
    return mesh;
}

bool start_party(RoadStart& w, const worldgen::IslandLayout& layout, glm::vec3 player, SplitMix64& rng,
                 const eng::PhysicsWorld* physics, const site_search::Clearance& room) {
    const std::optional<std::size_t> town = party_town(layout, player);
    if (!town || !w.people || !w.meshes || !w.materials) return false;
    const worldgen::Town& t = layout.towns[*town];
    const std::optional<glm::vec3> spot = stage_spot(
        layout, t, rng, [&](glm::vec3 size, glm::vec3 centre) { return room.blocked(size / 2.0f, centre, {1, 0, 0, 0}); });
    if (!spot) return false;
    std::optional<float> hit;
    if (physics)
        if (const std::optional<eng::RayHit> h =
                physics->raycast(*spot + glm::vec3(0.0f, 30.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), 60.0f))
            hit = h->distance;
    const glm::vec3 at{spot->x, stage_height(spot->y, hit), spot->z};
    const float yaw = rng.next_unit() * 2.0f * kPi;
    const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));

    eng::StandardMaterial deck;
    deck.perceptual_roughness = 0.6f;
    const eng::Collider floor = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 0.3f, 0.0f}, {1, 0, 0, 0}, eng::Collider::cuboid(6.0f, 0.6f, 3.6f)}});
    w.commands.spawn(Part{}, Stage{}, eng::Name{"Party Stage"}, eng::Mesh3d{w.meshes->add(stage_mesh())},
                     eng::MeshMaterial3d<eng::StandardMaterial>{w.materials->add(deck)}, eng::Transform{at, turn},
                     eng::RigidBody::Static, floor, eng::CollisionLayers{kPropsLayer, 0xFFFFFFFFu});
    for (int i = 0; i < 4; ++i) {
        eng::PointLight light;
        light.color = glm::vec3(lin(kLightColours[i].x, kLightColours[i].y, kLightColours[i].z));
        light.intensity = 0.0f;
        light.range = 16.0f;
        light.radius = 0.0f;
        w.commands.spawn(Part{}, DiscoLight{static_cast<std::uint8_t>(i)}, light,
                         eng::Transform::from_translation(at + glm::vec3(0.0f, 3.6f, 0.0f)));
    }
    eng::StandardMaterial mirror;
    mirror.base_color = lin(0.85f, 0.87f, 0.9f);
    mirror.emissive = glm::vec4(0.5f, 0.5f, 0.6f, 1.0f);
    mirror.metallic = 1.0f;
    mirror.perceptual_roughness = 0.12f;
    w.commands.spawn(Part{}, MirrorBall{}, eng::Mesh3d{w.meshes->add(facet_mesh(0.4f, 6))},
                     eng::MeshMaterial3d<eng::StandardMaterial>{w.materials->add(mirror)},
                     eng::Transform::from_translation(at + mirror_ball_offset(turn)), eng::NotShadowCaster{});
    for (std::size_t i = 0; i < kDancers; ++i) {
        const float u1 = rng.next_unit(), u2 = rng.next_unit();
        const glm::vec3 off = turn * glm::vec3(u1 * 10.0f - 5.0f, 0.0f, -(u2 * 3.8f + 2.8f));
        const float x = at.x + off.x, z = at.z + off.z;
        const glm::vec3 place{x, worldgen::height_at(layout, x, z) + kDancerRise, z};
        const characters::Look look = characters::random_look(rng.state);
        const float facing = rng.next_unit() * 2.0f * kPi;
        const eng::Entity person = characters::spawn_character(w.commands, *w.people, place, facing, look);
        const glm::vec2 flat{x, z};
        w.commands.entity(person).insert(Part{}, npc::Pedestrian{flat, flat, 2.0f, 9999.0f, 0.0f, 9999.0f, 0.0f},
                                         Dancer{static_cast<float>(i) * 0.7f});
    }
    w.notices.write(common::Notify{party_headline(t.name), 0});
    return true;
}

void party_stage(eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> day, eng::ResMut<Happenings> h,
                 eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                 eng::Query<const eng::GlobalTransform&, eng::With<Stage>> stages, Dancers dancers,
                 eng::Query<const DiscoLight&, eng::Transform&, eng::PointLight&> lights,
                 eng::Query<eng::Transform&, eng::With<MirrorBall>, eng::Without<DiscoLight>> balls, std::optional<eng::ResMut<economy::Stats>> stats,
                 eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<economy::Earn> earnings, eng::Local<Beat> beat) {
    const eng::GlobalTransform* stage = nullptr;
    stages.each([&](const eng::GlobalTransform& g) {
        if (!stage) stage = &g;
    });
    if (!stage) return;
    const double t = time->elapsed_secs_f64();
    const float dt = time->delta_secs();
    dancers.each([&](eng::Entity e, const Dancer& d, characters::Character& c, eng::LinearVelocity& v) {
        const DanceMove m = dance_move(d.phase, t, dt);
        c.target_yaw = m.facing;
        if (m.arm == 0) c.arms_up = 0.3f;
        if (m.arm == 1) c.arms_forward = 0.3f;
        if (m.hop && std::abs(v.value.y) < 0.3f) v.value.y = 2.4f;
        if (m.cheer)
            says.write(chatter::say_line_ref(e, chatter::code(chatter::SpeakerKind::Partygoer),
                                             chatter::code(*m.cheer ? chatter::Topic::Cheer : chatter::Topic::Party),
                                             2.3f));
    });
    const glm::vec3 at = stage->translation();
    if (const std::optional<bool> b = beat_step(*beat, dt))
        sounds.write(*b ? common::PlaySfx{at + glm::vec3(0.0f, 1.2f, 0.0f), 0.25f, 2.6f, common::Sfx::Pop}
                        : common::PlaySfx{at + glm::vec3(0.0f, 1.2f, 0.0f), 0.9f, 0.55f, common::Sfx::Thud});
    const bool night = party_night(day ? (*day)->time : 0.5f);
    const float level = disco_level(night, beat->timer);
    const glm::vec3 floor = dance_floor(at, stage->rotation());
    lights.each([&](const DiscoLight& l, eng::Transform& tr, eng::PointLight& p) {
        tr.translation = disco_light_position(l.index, t, floor);
        p.intensity = level;
    });
    balls.each([&](eng::Transform& tr) {
        tr.rotation = glm::angleAxis(1.4f * dt, glm::vec3(0.0f, 1.0f, 0.0f)) * tr.rotation;
    });
    std::optional<glm::vec3> you;
    if (player->vehicle) {
        if (const eng::GlobalTransform* g = places.get(*player->vehicle)) you = g->translation();
    } else if (player->body) {
        if (const eng::GlobalTransform* g = places.get(*player->body)) you = g->translation();
    }
    if (!dance_counts(h.read().partied, night, you, floor)) return;
    h->partied = true;
    if (stats) (*stats)->parties += 1;
    earnings.write(economy::Earn{"YOU DANCED (BADLY)", std::nullopt, 20, false});
}

}  // namespace happenings

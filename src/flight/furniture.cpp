// The island strip dressed for flying: a glide path per end from the ground beyond it, end 0
// closed by a painted X and a sign, four PAPI lamps by end 1's aim point that turn white when
// seen from above their angles.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/log.h"
#include "engine/numeric.h"
#include "flight/flight.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"

namespace flight {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMinGlide = 3.0f;
constexpr float kClearance = 15.0f;  // m over every obstacle on the approach
constexpr int kGlideSamples = 54;    // 150 .. 1475 m out, 25 m apart
constexpr float kAimFraction = 0.15f;
constexpr float kXOffset = 45.0f;    // m in from the closed end
constexpr float kXTurn = 0.7f;       // rad either side of the centreline
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr glm::vec4 kRedLamp{1.0f, 0.1f, 0.05f, 1.0f};  // sRGB
// Linear, and red alone: the tone mapping curve works channel by channel, so a weak green
// beside a red many times past white climbs on while the red flattens, and the lamp showed pale
// orange.
constexpr glm::vec4 kRedGlow{4.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kWhiteGlow{9.0f, 9.0f, 8.5f, 1.0f};
// Each lamp's threshold above or below the glide path, by index.
constexpr float kLampOffsets[4] = {0.5f, 0.17f, -0.17f, -0.5f};

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

glm::quat yaw_of(glm::vec2 v, float extra = 0.0f) {
    return glm::angleAxis(std::atan2(v.x, v.y) + extra, glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::vec2 xz(glm::vec3 p) { return {p.x, p.z}; }

// The left of the landing direction.
glm::vec2 left_of(glm::vec2 inward) { return {inward.y, -inward.x}; }

float ground_or_sea(const worldgen::IslandLayout& layout, glm::vec2 p) {
    return std::max(worldgen::height_at(layout, p.x, p.y), 0.0f);
}

eng::StandardMaterial red_lamp() {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(kRedLamp);
    m.emissive = kRedGlow;
    return m;
}

meshgen::MeshBuilder sign_mesh(std::uint32_t closed_end) {
    meshgen::MeshBuilder b;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 post = linear(0.3f, 0.3f, 0.32f);
    for (const float x : {-2.4f, 2.4f}) meshgen::add_box(b, {x, 1.5f, 0.0f}, {0.12f, 1.5f, 0.12f}, none, post, 1.0f);
    meshgen::add_box(b, {0.0f, 3.6f, 0.0f}, {2.9f, 1.0f, 0.08f}, none, linear(0.85f, 0.12f, 0.1f), 1.0f);
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({closed_sign_line(closed_end), "CAR SOCCER IN PROGRESS"}, 5.4f, 1.6f, 0.1f);
    // Read from the board's -Z side.
    landmarks::add_block_text(b, lines, {0.0f, 3.6f, -0.09f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.03f,
                              {linear(1.0f, 1.0f, 0.95f)});
    return b;
}

void close_end(eng::Commands& commands, const worldgen::IslandLayout& layout, const RunwayEnds& r,
               eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    const RunwayEnd& end = r.end[0];
    eng::StandardMaterial paint;
    paint.base_color = linear(1.0f, 0.82f, 0.1f);
    paint.unlit = true;
    const eng::Handle<eng::StandardMaterial> yellow = materials.add(paint);
    const eng::Handle<eng::Mesh> bar = meshes.add(eng::Mesh::cuboid({3.5f, 0.04f, 30.0f}));
    const glm::vec2 mid = xz(end.position) + end.inward * kXOffset;
    for (const float turn : {kXTurn, -kXTurn})
        commands.spawn(eng::Name{"Closed runway X"}, eng::Mesh3d{bar}, eng::MeshMaterial3d<eng::StandardMaterial>{yellow},
                       eng::Transform{{mid.x, r.elevation + 0.08f, mid.y}, yaw_of(end.inward, turn)});

    const glm::vec2 at = xz(end.position) - end.inward * 12.0f + left_of(end.inward) * (r.width * 0.5f + 10.0f);
    const eng::Handle<eng::Mesh> sign = meshes.add(meshgen::finish_mesh(sign_mesh(end.designator)));
    const eng::Handle<eng::StandardMaterial> white = materials.add(eng::StandardMaterial{});
    // Its lettered -Z face looks along the landing direction, back at the runway.
    commands.spawn(eng::Name{"Closed runway sign"}, eng::Mesh3d{sign}, eng::MeshMaterial3d<eng::StandardMaterial>{white},
                   eng::Transform{{at.x, ground_or_sea(layout, at), at.y}, yaw_of(end.inward, kPi)},
                   eng::RigidBody::Static,
                   eng::Collider::compound({{{0.0f, 2.3f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, eng::Collider::cuboid(5.8f, 4.6f, 0.3f)}}),
                   eng::CollisionLayers{1, kAllLayers});
}

void put_up_papi(eng::Commands& commands, const worldgen::IslandLayout& layout, const RunwayEnds& r, float glide,
                 eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    const eng::Handle<eng::Mesh> head = meshes.add(eng::Mesh::cuboid({0.9f, 0.5f, 0.5f}));
    const eng::Handle<eng::Mesh> post = meshes.add(eng::Mesh::cuboid({0.2f, 0.5f, 0.2f}));
    eng::StandardMaterial grey_paint;
    grey_paint.base_color = linear(0.4f, 0.4f, 0.42f);
    const eng::Handle<eng::StandardMaterial> grey = materials.add(grey_paint);
    const RunwayEnd& end = r.end[1];
    const glm::vec2 aim = xz(end.position) + end.inward * (kAimFraction * r.length);
    for (std::uint32_t k = 0; k < 4; ++k) {
        const float across = static_cast<float>(3 - k) * 2.2f + r.width * 0.5f + 12.0f;
        const glm::vec2 at = aim + left_of(end.inward) * across;
        const eng::Handle<eng::StandardMaterial> own = materials.add(red_lamp());
        const eng::Entity lamp =
            commands
                .spawn(eng::Name{"PAPI lamp"}, PapiLamp{own, k, glide, false}, eng::Mesh3d{head},
                       eng::MeshMaterial3d<eng::StandardMaterial>{own},
                       eng::Transform{{at.x, ground_or_sea(layout, at) + 0.65f, at.y}, yaw_of(end.inward)},
                       eng::NotShadowCaster{})
                .id();
        commands.spawn(eng::Mesh3d{post}, eng::MeshMaterial3d<eng::StandardMaterial>{grey},
                       eng::Transform::from_xyz(0.0f, -0.4f, 0.0f), eng::ChildOf{lamp});
    }
}

}  // namespace

float quarter_up(float needed_degrees) { return std::min(std::ceil(needed_degrees * 4.0f) / 4.0f, kMaxGlide); }

float glide_angle(const worldgen::IslandLayout& layout, const RunwayEnds& r, std::size_t end) {
    const RunwayEnd& e = r.end[end];
    const glm::vec2 aim = xz(e.position) + e.inward * (kAimFraction * r.length);
    float needed = kMinGlide;
    float obstacle_height = 0.0f, obstacle_distance = 0.0f;
    for (int i = 0; i < kGlideSamples; ++i) {
        const float d = static_cast<float>(150 + 25 * i);
        const float h = ground_or_sea(layout, aim - e.inward * d);
        const float angle = glm::degrees(std::atan((h + kClearance - r.elevation) / d));
        if (angle > needed) {
            needed = angle;
            obstacle_height = h - r.elevation;
            obstacle_distance = d;
        }
    }
    eng::log_info("Runway end {}: {:.1f} degrees needed (the ground {} m up, {} m out)", end, needed,
                  eng::round_to<std::int64_t>(obstacle_height), eng::round_to<std::int64_t>(obstacle_distance));
    return quarter_up(needed);
}

std::array<float, 2> glide_slope_angles(const worldgen::IslandLayout& layout) {
    const RunwayEnds r = runway_ends(layout.runway);
    const float first = glide_angle(layout, r, 0);
    return {first, glide_angle(layout, r, 1)};
}

std::string closed_sign_line(std::uint32_t designator) { return fmt::format("RUNWAY {:02} CLOSED", designator); }

float seen_angle(glm::vec3 viewer, glm::vec3 lamp) {
    const glm::vec3 v = viewer - lamp;
    return glm::degrees(std::atan2(v.y, std::max(glm::length(glm::vec2(v.x, v.z)), 1.0f)));
}

bool lamp_white(float seen_degrees, float glide, std::uint32_t index) {
    return index < 4 && seen_degrees > glide + kLampOffsets[index];
}

void dress_runway(eng::Commands& commands, const worldgen::IslandLayout& layout, eng::Assets<eng::Mesh>& meshes,
                  eng::Assets<eng::StandardMaterial>& materials) {
    if (!(layout.runway.length >= kShortestRunway)) return;
    const std::array<float, 2> glide = glide_slope_angles(layout);
    eng::log_info("Runway glide paths: {:.2f} and {:.2f} degrees", glide[0], glide[1]);
    const RunwayEnds r = runway_ends(layout.runway);
    close_end(commands, layout, r, meshes, materials);
    put_up_papi(commands, layout, r, glide[1], meshes, materials);
}

void spawn_runway_furniture(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    dress_runway(commands, *layout, *meshes, *materials);
}

void update_papi_lamps(eng::Res<Flight> flight, eng::Res<player::PlayerState> player,
                       eng::Query<eng::Mut<PapiLamp>, const eng::GlobalTransform&> lamps,
                       eng::Query<const eng::GlobalTransform&> bodies,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    const eng::GlobalTransform* viewer = nullptr;
    if (flight->flying) {
        if (player->vehicle) viewer = bodies.get(*player->vehicle);
    } else {
        viewer = cameras.single();
    }
    if (!viewer) return;
    const glm::vec3 eye = viewer->translation();
    lamps.each([&](eng::Mut<PapiLamp> lamp, const eng::GlobalTransform& at) {
        if (lamp->index > 3) return;
        const bool white = lamp_white(seen_angle(eye, at.translation()), lamp->glide, lamp->index);
        if (white == lamp->white) return;
        lamp.write().white = white;
        if (eng::StandardMaterial* m = materials->get_mut(lamp->material)) {
            m->base_color = white ? glm::vec4(1.0f) : eng::srgb_to_linear(kRedLamp);
            m->emissive = white ? kWhiteGlow : kRedGlow;
        }
    });
}

}  // namespace flight

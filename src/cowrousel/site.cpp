// Where the Cow-rousel goes and what it is made of: beside the fair on dry level ground, a
// platform, a striped canopy, eight galloping cows and the ring arm.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <glm/gtc/constants.hpp>

#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "meshgen/taken.h"
#include "site_search/site_search.h"
#include "worldgen/queries.h"

namespace cowrousel {
namespace {

constexpr int kTries = 400;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
const glm::vec4 kGold = lin(1.0f, 0.8f, 0.2f);
const glm::vec4 kRed = lin(0.85f, 0.12f, 0.15f);
const glm::vec4 kCream = lin(0.97f, 0.96f, 0.92f);
const glm::vec4 kWood = lin(0.5f, 0.34f, 0.2f);
const glm::vec4 kColumn = lin(0.95f, 0.85f, 0.6f);
const glm::vec4 kBlack = lin(0.08f, 0.08f, 0.08f);
const glm::vec4 kPink = lin(1.0f, 0.65f, 0.7f);
const glm::vec4 kHorn = lin(0.9f, 0.85f, 0.7f);
const glm::vec4 kSaddle = lin(0.75f, 0.1f, 0.15f);
const glm::vec4 kIron = lin(0.55f, 0.55f, 0.6f);
const glm::vec4 kBrass = lin(1.0f, 0.78f, 0.15f);
const glm::vec4 kCord = lin(0.3f, 0.3f, 0.3f);

glm::quat yaw(float a) { return glm::angleAxis(a, kUp); }
glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f)); }
glm::quat about_z(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 0.0f, 1.0f)); }

void cylinder(meshgen::MeshBuilder& b, glm::vec3 at, float r, float half, std::uint32_t seg, glm::vec4 c, bool caps) {
    meshgen::add_cylinder(b, at, kNoTurn, r, r, half, seg, c, c, caps);
}

// A text block standing out along `facing`, up +Y.
void sign(meshgen::MeshBuilder& b, const std::vector<landmarks::SignLine>& lines, glm::vec3 at, glm::vec3 facing) {
    landmarks::add_block_text(b, lines, at, glm::cross(kUp, facing), kUp, 0.005f, {kGold});
}

}  // namespace

std::optional<glm::vec2> search_centre(const fair::Fair& fair, const landmarks::LandmarkSites& sites,
                                       const worldgen::IslandLayout& layout) {
    if (fair.striker_position && fair.gallery_position) {
        const glm::vec3 m = 0.5f * (*fair.striker_position + *fair.gallery_position);
        return glm::vec2(m.x, m.z);
    }
    for (const landmarks::LandmarkSite& s : sites.sites)
        if (s.kind == landmarks::LandmarkKind::FerrisWheel) return glm::vec2(s.position.x, s.position.z);
    if (layout.towns.empty()) return std::nullopt;
    return layout.towns.front().centre;
}

std::optional<Site> find_site(const worldgen::IslandLayout& layout, glm::vec2 centre, const Blocked& blocked) {
    SplitMix64 rng = site_search::draws(layout.seed, kSiteSalt);
    for (int i = 0; i < kTries; ++i) {
        const float a = rng.next_unit() * glm::two_pi<float>();
        const float r = 14.0f + rng.next_unit() * (16.0f + 0.5f * float(i));
        const glm::vec2 c = centre + r * glm::vec2(std::cos(a), std::sin(a));
        float lowest = 0.0f, highest = 0.0f;
        bool ok = true;
        for (int k = -1; k < 8 && ok; ++k) {
            const float t = float(k) * glm::quarter_pi<float>();
            const glm::vec2 s = k < 0 ? c : c + 6.5f * glm::vec2(std::cos(t), std::sin(t));
            if (!site_search::cell_free(layout, s.x, s.y) ||
                worldgen::ground_kind_at(layout, s.x, s.y) == worldgen::GroundKind::Runway) {
                ok = false;
                break;
            }
            const float h = worldgen::height_at(layout, s.x, s.y);
            lowest = k < 0 ? h : std::min(lowest, h);
            highest = k < 0 ? h : std::max(highest, h);
        }
        if (!ok || !ground_ok(lowest, highest)) continue;
        if (blocked(6.8f, 5.0f, {c.x, highest + 2.8f, c.y})) continue;
        return Site{{c.x, highest, c.y}};
    }
    return std::nullopt;
}

Layout plan(glm::vec3 base, glm::vec2 centre) {
    Layout l;
    const glm::vec2 d = centre - glm::vec2(base.x, base.z);
    const float len = glm::length(d);
    l.towards = len > 0.0f && std::isfinite(len) ? d / len : glm::vec2(1.0f, 0.0f);
    l.arm_angle = std::atan2(l.towards.y, l.towards.x) + 0.9f;
    l.post = 5.7f * glm::vec2(std::cos(l.arm_angle), std::sin(l.arm_angle));
    l.boarding = {base.x + 6.2f * l.towards.x, base.y, base.z + 6.2f * l.towards.y};
    return l;
}

meshgen::MeshBuilder base_mesh(float a) {
    meshgen::MeshBuilder b;
    const glm::vec2 dir{std::cos(a), std::sin(a)};
    const glm::vec2 p = 5.7f * dir;
    cylinder(b, {0.0f, -0.075f, 0.0f}, 5.3f, 0.525f, 32, kWood, true);
    cylinder(b, {0.0f, 0.5f, 0.0f}, 5.35f, 0.05f, 32, kGold, false);
    cylinder(b, {p.x, 1.6f, p.y}, 0.08f, 1.6f, 8, kRed, true);
    const glm::vec2 arm = p - 0.75f * dir;
    meshgen::add_box(b, {arm.x, 3.1f, arm.y}, {0.05f, 0.05f, 0.75f}, yaw(std::atan2(-dir.x, -dir.y)), kGold, 1.0f);
    const std::vector<landmarks::SignLine> lines = landmarks::layout_sign_lines({"GRAB", "THE BRASS", "RING"}, 0.8f, 0.6f, 0.03f);
    const glm::vec3 out{dir.y, 0.0f, -dir.x};
    const glm::vec2 f = p + 0.09f * dir, g = p - 0.09f * dir;
    sign(b, lines, {f.x, 1.4f, f.y}, out);
    sign(b, lines, {g.x, 1.4f, g.y}, -out);
    return b;
}

meshgen::MeshBuilder top_mesh() {
    meshgen::MeshBuilder b;
    cylinder(b, {0.0f, 1.9f, 0.0f}, 0.9f, 1.45f, 16, kColumn, true);
    for (int j = 0; j < 16; ++j) {
        const float a0 = float(j) * glm::two_pi<float>() / 16.0f, a1 = a0 + glm::pi<float>() / 8.0f;
        const glm::vec3 e0{5.4f * std::cos(a0), 3.7f, 5.4f * std::sin(a0)}, e1{5.4f * std::cos(a1), 3.7f, 5.4f * std::sin(a1)};
        const glm::vec3 apex{0.0f, 5.0f, 0.0f};
        const glm::vec4 roof = j % 2 == 0 ? kRed : kCream, valance = j % 2 == 0 ? kCream : kRed;
        meshgen::add_triangle(b, e0, apex, e1, roof);
        meshgen::add_triangle(b, e1, apex, e0, roof);
        const glm::vec3 d0 = e0 - glm::vec3(0.0f, 0.4f, 0.0f), d1 = e1 - glm::vec3(0.0f, 0.4f, 0.0f);
        meshgen::add_quad(b, e0, e1, d1, d0, valance);
        meshgen::add_quad(b, d0, d1, e1, e0, valance);
        meshgen::add_ellipsoid(b, {5.45f * std::cos(a0), 3.3f, 5.45f * std::sin(a0)}, glm::vec3(0.07f), 3, 6, kGold,
                               kGold, 0.0f, 0);
    }
    meshgen::add_ellipsoid(b, {0.0f, 5.1f, 0.0f}, glm::vec3(0.25f), 4, 10, kGold, kGold, 0.0f, 0);
    return b;
}

meshgen::MeshBuilder cow_mesh(std::size_t k) {
    meshgen::MeshBuilder b;
    const glm::vec4 body = k == 6 ? kGold : k == 3 ? kPink : kCream;
    meshgen::add_rounded_box(b, glm::vec3(0.0f), {0.26f, 0.24f, 0.5f}, kNoTurn, 0.12f, 2, body, 1.0f, glm::vec3(0.0f));
    if (k != 6)
        for (const glm::vec3 at : {glm::vec3(0.27f, 0.05f, 0.1f), glm::vec3(-0.27f, -0.02f, -0.2f),
                                   glm::vec3(0.0f, 0.25f, -0.25f), glm::vec3(0.27f, -0.05f, -0.3f)})
            meshgen::add_box(b, at, {at.x == 0.0f ? 0.15f : 0.005f, at.y > 0.2f ? 0.005f : 0.1f, 0.12f}, kNoTurn, kBlack,
                             1.0f);
    meshgen::add_rounded_box(b, {0.0f, 0.3f, 0.58f}, {0.17f, 0.18f, 0.2f}, about_x(-0.4f), 0.08f, 2, body, 1.0f,
                             glm::vec3(0.0f));
    meshgen::add_rounded_box(b, {0.0f, 0.22f, 0.78f}, {0.14f, 0.09f, 0.07f}, kNoTurn, 0.04f, 2, kPink, 1.0f,
                             glm::vec3(0.0f));
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_cone(b, {0.12f * s, 0.47f, 0.55f}, about_z(-0.6f * s), 0.03f, 0.12f, 6, kHorn, kHorn);
        meshgen::add_ellipsoid(b, {0.1f * s, 0.38f, 0.72f}, glm::vec3(0.03f), 3, 6, kBlack, kBlack, 0.0f, 0);
    }
    struct Leg {
        float sx, z, t;
    };
    for (const Leg l : {Leg{-1.0f, 0.3f, 0.9f}, Leg{1.0f, 0.3f, 0.9f}, Leg{-1.0f, -0.35f, -0.9f}, Leg{1.0f, -0.35f, -0.9f}})
        meshgen::add_box(b, {0.15f * l.sx, -0.28f, l.z + 0.12f * l.t}, {0.06f, 0.18f, 0.06f}, about_x(0.7f * l.t), body,
                         1.0f);
    meshgen::add_box(b, {0.0f, 0.25f, -0.05f}, {0.28f, 0.03f, 0.2f}, kNoTurn, kSaddle, 1.0f);
    meshgen::add_box(b, {0.0f, 0.255f, -0.05f}, {0.29f, 0.008f, 0.21f}, kNoTurn, kGold, 1.0f);
    cylinder(b, {0.0f, 0.4f, 0.0f}, 0.03f, 1.7f, 8, kGold, true);
    return b;
}

eng::Mesh build_ring_mesh(glm::vec4 colour) {
    meshgen::MeshBuilder b;
    meshgen::add_torus(b, glm::vec3(0.0f), kNoTurn, 0.16f, 0.035f, 16, 6, colour);
    cylinder(b, {0.0f, 0.25f, 0.0f}, 0.008f, 0.1f, 4, kCord, false);
    return meshgen::finish_mesh(b);
}

std::string hint_text() { return fmt::format("The Cow-rousel: G to ride (${}, three times round)", kFare); }

void build_cowrousel(eng::Commands& commands, Cowrousel& c, const Site& site, glm::vec2 centre,
                     eng::Assets<eng::Mesh>& meshes, eng::Handle<eng::StandardMaterial> material) {
    const glm::vec3 at = site.base;
    const Layout l = plan(at, centre);
    const eng::MeshMaterial3d<eng::StandardMaterial> paint{material};
    commands.spawn(eng::Name{"Cow-rousel"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(base_mesh(l.arm_angle)))}, paint,
                   eng::Transform::from_translation(at), eng::RigidBody::Static,
                   eng::Collider::compound({{{0.0f, -0.075f, 0.0f}, kNoTurn, eng::Collider::cylinder(5.3f, 1.05f)},
                                            {{l.post.x, 1.6f, l.post.y}, kNoTurn, eng::Collider::cylinder(0.1f, 3.2f)}}),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu}, common::Interactable{}, kCowrouselUse,
                   common::Hint{hint_text()});
    c.top = commands
                .spawn(eng::Name{"Cow-rousel top"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(top_mesh()))}, paint,
                       eng::Transform::from_translation(at + glm::vec3(0.0f, 0.45f, 0.0f)))
                .id();
    c.cows.clear();
    for (std::size_t k = 0; k < 8; ++k)
        c.cows.push_back(commands
                             .spawn(eng::Name{"Carousel cow"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh_moved(cow_mesh(k)))},
                                    paint, eng::Transform::from_translation(at),
                                    eng::Visibility{eng::Visibility::Inherited})
                             .id());
    c.iron_ring_mesh = meshes.add(build_ring_mesh(kIron));
    c.brass_ring_mesh = meshes.add(build_ring_mesh(kBrass));
    const float a = l.arm_angle;
    c.ring = commands
                 .spawn(eng::Name{"Carousel ring"}, eng::Mesh3d{c.iron_ring_mesh}, paint,
                        eng::Transform{at + glm::vec3(4.35f * std::cos(a), 2.7f, 4.35f * std::sin(a)),
                                       yaw(glm::pi<float>() - a)},
                        eng::Visibility{eng::Visibility::Inherited})
                 .id();
    c.arm_angle = a;
    c.boarding = l.boarding;
    c.position = at;
    eng::log_info("[cowrousel] the Cow-rousel at [{:.0f}, {:.0f}, {:.0f}]", at.x, at.y, at.z);
}

}  // namespace cowrousel

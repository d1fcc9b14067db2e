// The park as it is laid out once: paths and beds merged into one mesh, the fountain, the
// plaque, trees, benches with bins, lamps, the ice cream stand and the pigeons.
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/common.h"
#include "culture/culture.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "park/helpers.h"
#include "park/park.h"
#include "props/props.h"
#include "wind/wind.h"

namespace park {
namespace {

constexpr std::uint32_t kLayoutFixedLayer = 1;
constexpr std::uint32_t kLayoutPropLayer = 16;
constexpr std::uint32_t kLayoutAllLayers = 0xFFFFFFFFu;
constexpr std::uint32_t kFirstTreeId = 2'900'001;

// A quad whose face points up whichever way its corners came.
void add_up_quad(meshgen::MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 colour) {
    if (glm::cross(b - a, c - a).y < 0.0f) {
        meshgen::add_quad(mesh, a, d, c, b, colour);
    } else {
        meshgen::add_quad(mesh, a, b, c, d, colour);
    }
}

struct Ground {
    const worldgen::IslandLayout& layout;
    const worldgen::ParkFrame& frame;
    glm::vec3 at(float u, float v, float up) const {
        const glm::vec2 p = frame.point(u, v);
        return {p.x, worldgen::height_at(layout, p.x, p.y) + up, p.y};
    }
    glm::vec3 polar(float r, float a, float up) const { return at(r * std::cos(a), r * std::sin(a), up); }
};

float uniform(SplitMix64& s, float lo, float hi) { return lo + s.next_unit() * (hi - lo); }

void add_arms(meshgen::MeshBuilder& mesh, const worldgen::IslandLayout& layout, const worldgen::ParkFrame& frame) {
    const glm::vec4 path = srgb(0.74f, 0.66f, 0.52f);
    const glm::vec2 dirs[4] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
    for (std::uint32_t a = 0; a < 4; ++a)
        for (std::uint32_t k = 0; k < 12; ++k) {
            const float s0 = 6.0f + float(k) * 0.725f, s1 = 6.0f + float(k + 1) * 0.725f;
            const auto q = project_path_quad(layout, frame, {{{s0, -1.4f}, {s1, -1.4f}, {s1, 1.4f}, {s0, 1.4f}}}, dirs[a]);
            add_up_quad(mesh, q[0], q[1], q[2], q[3], shade(path, arm_brightness(a, k)));
        }
}

void add_paving(meshgen::MeshBuilder& mesh, const Ground& g) {
    const glm::vec4 paving = srgb(0.72f, 0.70f, 0.66f);
    const struct {
        float inner, outer;
        glm::vec4 colour;
    } bands[2] = {{3.3f, 5.2f, paving}, {5.2f, 6.6f, shade(paving, 0.9f)}};
    for (std::uint32_t i = 0; i < 40; ++i) {
        const float a0 = float(i) / 40.0f * kTau, a1 = float(i + 1) / 40.0f * kTau;
        for (const auto& b : bands)
            add_up_quad(mesh, g.polar(b.inner, a0, 0.05f), g.polar(b.inner, a1, 0.05f), g.polar(b.outer, a1, 0.05f),
                        g.polar(b.outer, a0, 0.05f), b.colour);
    }
}

void add_beds(meshgen::MeshBuilder& mesh, const Ground& g, SplitMix64& draws) {
    const glm::vec4 palette[6] = {srgb(0.95f, 0.15f, 0.20f), srgb(1.0f, 0.78f, 0.12f), srgb(0.92f, 0.42f, 0.72f),
                                  srgb(0.55f, 0.30f, 0.85f), srgb(1.0f, 0.50f, 0.12f), srgb(0.97f, 0.97f, 0.95f)};
    const glm::vec4 soil = srgb(0.26f, 0.17f, 0.10f), stem = srgb(0.2f, 0.5f, 0.16f);
    for (std::uint32_t b = 0; b < 4; ++b) {
        const glm::vec4 inner = palette[draws.next_u64() % 6];
        const glm::vec4 outer = palette[draws.next_u64() % 6];
        const float start = float(b) * kPi / 2.0f + kPi / 4.0f - 0.55f;
        for (std::uint32_t w = 0; w < 10; ++w) {
            const float a = start + float(w) * 0.11f, a1 = a + 0.11f;
            add_up_quad(mesh, g.polar(7.0f, a, 0.14f), g.polar(7.0f, a1, 0.14f), g.polar(8.6f, a1, 0.14f),
                        g.polar(8.6f, a, 0.14f), soil);
            for (const float r : {7.0f, 8.6f}) {
                const glm::vec3 p = g.polar(r, a, 0.0f), q = g.polar(r, a1, 0.0f);
                const glm::vec3 chord = q - p;
                const float len = glm::length(glm::vec2(chord.x, chord.z));
                const glm::vec3 mid{0.5f * (p.x + q.x), 0.5f * (p.y + q.y) + 0.12f, 0.5f * (p.z + q.z)};
                meshgen::add_box(mesh, mid, {0.09f, 0.12f, 0.5f * len + 0.05f},
                                 about_y(look_yaw({chord.x, chord.z})), kStone, 1.0f);
            }
            for (const auto& [row, colour] : {std::pair{7.5f, inner}, std::pair{8.1f, outer}})
                for (std::uint32_t j = 0; j < 3; ++j) {
                    const float r = row + uniform(draws, -0.12f, 0.12f);
                    const float angle = a + (float(j) + 0.5f) * 0.11f / 3.0f;
                    const glm::vec3 base = g.polar(r, angle, 0.14f);
                    const float s = uniform(draws, 0.22f, 0.36f);
                    meshgen::add_box(mesh, base + glm::vec3(0.0f, 0.5f * s, 0.0f), {0.02f, 0.5f * s, 0.02f}, kNoTurn,
                                     stem, 1.0f);
                    meshgen::add_ellipsoid(mesh, base + glm::vec3(0.0f, s, 0.0f), {0.11f, 0.09f, 0.11f}, 3, 5, colour,
                                           shade(colour, 0.75f), 0.0f, 0);
                }
        }
    }
}

eng::Collider one_box(glm::vec3 at, glm::vec3 half) {
    return eng::Collider::compound({eng::ColliderPart{at, kNoTurn, eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)}});
}

eng::Collider fountain_collider() {
    std::vector<eng::ColliderPart> parts;
    for (std::uint32_t i = 0; i < 16; ++i) parts.push_back(fountain_wall_part(i));
    parts.push_back({{0.0f, 1.3f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.75f, 2.6f)});
    parts.push_back({{0.0f, 3.3f, 0.0f}, kNoTurn, eng::Collider::cylinder(0.5f, 1.8f)});
    return eng::Collider::compound(std::move(parts));
}

eng::Handle<eng::Mesh> add_mesh(eng::Assets<eng::Mesh>& meshes, const meshgen::MeshBuilder& b) {
    return meshes.add(meshgen::finish_mesh(b));
}

void spawn_fountain(eng::Commands& commands, const props::PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
                    eng::Assets<eng::StandardMaterial>& materials, glm::vec3 at, float yaw) {
    const eng::Entity fountain =
        commands
            .spawn(eng::Name{"Fountain"}, ParkFountain{}, eng::Mesh3d{add_mesh(meshes, build_fountain_mesh())},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{at, about_y(yaw)},
                   eng::RigidBody::Static, eng::CollisionLayers{kLayoutFixedLayer, kLayoutAllLayers}, fountain_collider())
            .id();
    // The statue, then the water.
    commands.spawn(eng::Mesh3d{add_mesh(meshes, build_statue_mesh())},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{},
                   eng::ChildOf{fountain});
    eng::StandardMaterial water;
    water.base_color = eng::srgb_to_linear(glm::vec4(0.32f, 0.60f, 0.72f, 1.0f));
    water.base_color.a = 0.88f;
    water.alpha_mode = eng::AlphaMode::Blend;
    water.perceptual_roughness = 0.06f;
    water.reflectance = 0.6f;
    commands.spawn(eng::Mesh3d{add_mesh(meshes, build_water_mesh())},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(water)}, eng::Transform{},
                   eng::NotShadowCaster{}, eng::ChildOf{fountain});
}

void spawn_pigeons(eng::Commands& commands, const props::PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
                   const std::vector<PigeonSpot>& spots) {
    const eng::Handle<eng::Mesh> body = add_mesh(meshes, build_pigeon_body_mesh());
    const eng::Handle<eng::Mesh> wings[2] = {add_mesh(meshes, build_wing_mesh(-1.0f)),
                                             add_mesh(meshes, build_wing_mesh(1.0f))};
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const PigeonSpot& s = spots[i];
        const Pigeon p{s.at, s.at, 0.0f, glm::vec3(0.0f), 3.0f * s.wander, 1.7f * float(i), 0.0f};
        const eng::Entity pigeon =
            commands
                .spawn(eng::Name{"Pigeon"}, p, eng::Mesh3d{body},
                       eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material},
                       eng::Transform{s.at, about_y(s.yaw)}, eng::NotShadowCaster{})
                .id();
        for (int w = 0; w < 2; ++w) {
            const float side = w == 0 ? -1.0f : 1.0f;
            commands.spawn(Wing{side}, eng::Mesh3d{wings[w]},
                           eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material},
                           eng::Transform{{0.07f * side, 0.17f, 0.02f}}, eng::NotShadowCaster{},
                           eng::ChildOf{pigeon});
        }
    }
}

}  // namespace

float arm_brightness(std::uint32_t arm, std::uint32_t segment) {
    const std::uint32_t n = mix32(arm * 131u + 0x57b16cecu);
    const std::uint32_t h = mix32((segment * 97u * 0x27d4eb2du) ^ n);
    return 1.0f + (float(h >> 8) * (1.0f / 16777216.0f) - 0.5f) * 0.06f;
}

std::array<glm::vec3, 4> project_path_quad(const worldgen::IslandLayout& layout, const worldgen::ParkFrame& park,
                                           const std::array<glm::vec2, 4>& corners, glm::vec2 dir) {
    std::array<glm::vec3, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const float s = corners[i].x, t = corners[i].y;
        const glm::vec2 uv = s * glm::vec2(dir.x, -dir.y) + t * glm::vec2(dir.y, dir.x);
        const glm::vec2 p = park.point(uv.x, uv.y);
        out[i] = {p.x, worldgen::height_at(layout, p.x, p.y) + 0.035f, p.y};
    }
    return out;
}

float look_yaw(glm::vec2 d) {
    const float len = glm::length(d);
    const float inv = 1.0f / len;
    if (!(std::isfinite(inv) && inv > 0.0f)) return std::atan2(-0.0f, -1.0f);
    return std::atan2(-d.x * inv, -d.y * inv);
}

std::optional<ParkPlan> plan_park(const worldgen::IslandLayout& layout, const std::vector<std::uint8_t>& tree_kinds) {
    const std::optional<worldgen::ParkFrame> frame = worldgen::city_park(layout);
    if (!frame) return std::nullopt;
    ParkPlan plan;
    plan.frame = *frame;
    const Ground g{layout, plan.frame};
    const glm::vec2 c = frame->centre;
    plan.centre_height = worldgen::height_at(layout, c.x, c.y);
    SplitMix64 draws{layout.seed ^ 0x9e3779b97f4ae659ull};

    add_arms(plan.paths, layout, plan.frame);
    add_paving(plan.paths, g);
    add_beds(plan.paths, g, draws);

    plan.plaque = {g.at(2.3f, -7.6f, 0.0f), frame->yaw};

    const struct {
        float u, v;
        std::uint8_t kind;
    } places[3] = {{10.6f, 10.6f, 1}, {4.3f, 12.2f, 5}, {12.2f, 4.3f, 1}};
    const glm::vec2 quadrants[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const glm::vec2 q : quadrants)
        for (const auto& place : places) {
            std::vector<std::size_t> fitting;
            for (std::size_t i = 0; i < tree_kinds.size(); ++i)
                if (tree_kinds[i] == place.kind) fitting.push_back(i);
            if (fitting.empty()) continue;
            ParkTree t;
            t.variant = fitting[draws.next_u64() % fitting.size()];
            t.scale = uniform(draws, 0.85f, 1.05f);
            t.yaw = draws.next_unit() * kTau;
            t.at = g.at(q.x * place.u, q.y * place.v, -0.1f);
            t.id = kFirstTreeId + std::uint32_t(plan.trees.size());
            plan.trees.push_back(t);
        }

    const glm::vec2 benches[8] = {{9.4f, 2.5f},  {-9.4f, 2.5f}, {9.4f, -2.5f}, {-9.4f, -2.5f},
                                  {2.5f, 9.4f},  {-2.5f, 9.4f}, {2.5f, -9.4f}, {-2.5f, -9.4f}};
    for (std::size_t i = 0; i < 8; ++i) {
        const glm::vec2 b = benches[i];
        const glm::vec2 su{b.x < 0.0f ? -1.0f : 1.0f, b.y < 0.0f ? -1.0f : 1.0f};
        const glm::vec2 look = i < 4 ? -su.y * frame->z_axis : -su.x * frame->x_axis;
        const float yaw = look_yaw(look);
        plan.benches.push_back({g.at(b.x, b.y, 0.0f), yaw});
        if (i % 3 == 0) {
            const glm::vec2 bin = i < 4 ? glm::vec2(b.x + 1.5f * su.x, b.y) : glm::vec2(b.x, b.y + 1.5f * su.y);
            plan.bins.push_back({g.at(bin.x, bin.y, 0.0f), yaw});
        }
    }

    std::vector<glm::vec2> lamps = {{13.4f, 2.1f}, {-13.4f, -2.1f}, {2.1f, -13.4f}, {-2.1f, 13.4f}};
    for (int k = 0; k < 4; ++k) {
        const float a = float(k) * kPi / 2.0f + kPi / 4.0f;
        lamps.emplace_back(6.0f * std::cos(a), 6.0f * std::sin(a));
    }
    for (const glm::vec2 l : lamps) {
        const glm::vec3 at = g.at(l.x, l.y, 0.0f);
        plan.lamps.push_back({at, look_yaw(c - glm::vec2(at.x, at.z))});
    }

    plan.stand = {g.at(-8.0f, -11.6f, 0.0f), frame->yaw};

    for (int i = 0; i < 12; ++i) {
        const float angle = draws.next_unit() * kTau;
        const float d = uniform(draws, 3.8f, 6.2f);
        const float w = draws.next_unit();
        const float yaw = draws.next_unit() * kTau;
        plan.pigeons.push_back({g.at(d * std::cos(angle), d * std::sin(angle), 0.05f), yaw, w});
    }
    return plan;
}

std::string park_log_line(glm::vec3 centre) {
    auto shortest = [](float v) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    };
    return fmt::format("The City's park: a fountain, 12 trees, 8 benches and 12 pigeons at [{}, {}, {}]",
                       shortest(centre.x), shortest(centre.y), shortest(centre.z));
}

meshgen::MeshBuilder build_plaque_mesh() {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.0f, 0.45f, 0.0f}, {0.12f, 0.45f, 0.12f}, kNoTurn, kStone, 1.0f);
    meshgen::add_box(m, {0.0f, 0.95f, 0.0f}, {0.62f, 0.36f, 0.04f}, about_x(0.5f), srgb(0.45f, 0.33f, 0.16f), 1.0f);
    const std::vector<landmarks::SignLine> lines = landmarks::layout_sign_lines(
        {"THE AVERAGE", "CITIZEN", "IN HONOUR OF NOTHING", "IN PARTICULAR"}, 1.1f, 0.6f, 0.03f);
    landmarks::add_block_text(m, lines, {0.0f, 0.9716f, -0.0395f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.8776f, 0.4794f},
                              0.012f, {srgb(0.95f, 0.85f, 0.5f)});
    return m;
}

bool lay_out(eng::Commands& commands, const worldgen::IslandLayout& layout, const props::PropAssets& assets,
             eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    std::vector<std::uint8_t> kinds;
    for (const props::TreeVariant& v : assets.tree_variants) kinds.push_back(v.species);
    const std::optional<ParkPlan> plan = plan_park(layout, kinds);
    if (!plan) return false;
    const glm::vec2 c = plan->frame.centre;
    const float yaw = plan->frame.yaw;

    commands.spawn(eng::Name{"Park paths"}, eng::Mesh3d{add_mesh(meshes, plan->paths)},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{});

    spawn_fountain(commands, assets, meshes, materials, {c.x, plan->centre_height + 0.02f, c.y}, yaw);

    const eng::Entity plaque =
        commands
            .spawn(eng::Name{"Plaque"}, eng::Mesh3d{add_mesh(meshes, build_plaque_mesh())},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material},
                   eng::Transform{plan->plaque.at, about_y(plan->plaque.yaw)}, eng::RigidBody::Static,
                   one_box({0.0f, 0.6f, 0.0f}, {0.45f, 0.6f, 0.15f}), eng::CollisionLayers{kLayoutPropLayer, kLayoutAllLayers})
            .id();
    commands.entity(plaque).insert(props::StreetProp{4}, common::Breakable{3.5f, 0.9f});

    for (const ParkTree& t : plan->trees) {
        const props::TreeVariant& v = assets.tree_variants[t.variant];
        commands.spawn(eng::Name{"Tree"}, props::Tree{t.id, 30.0f * t.scale, t.scale, 4, v.species, false},
                       eng::Mesh3d{v.mesh}, props::tree_far_mesh(v),
                       eng::MeshMaterial3d<wind::WindMaterial>{assets.tree_material},
                       eng::Transform{t.at, about_y(t.yaw), glm::vec3(t.scale)}, eng::RigidBody::Static,
                       eng::Collider::compound({eng::ColliderPart{{0.0f, 0.5f * v.trunk_height, 0.0f}, kNoTurn,
                                                                  eng::Collider::cylinder(v.trunk_radius,
                                                                                          v.trunk_height)}}),
                       eng::CollisionLayers{kLayoutFixedLayer, kLayoutAllLayers}, common::Breakable{4.5f, 0.8f});
    }

    std::size_t bin = 0;
    for (std::size_t i = 0; i < plan->benches.size(); ++i) {
        const ParkFurniture& b = plan->benches[i];
        props::spawn_street_prop(commands, assets, props::StreetKind::Bench, b.at, b.yaw);
        if (i % 3 == 0 && bin < plan->bins.size()) {
            const ParkFurniture& n = plan->bins[bin++];
            props::spawn_street_prop(commands, assets, props::StreetKind::Bin, n.at, n.yaw);
        }
    }
    for (const ParkFurniture& l : plan->lamps) props::spawn_street_lamp(commands, assets, l.at, l.yaw);

    const eng::Entity stand =
        commands
            .spawn(eng::Name{"Ice cream stand"},
                   eng::Mesh3d{add_mesh(meshes, culture::build_market_stall_mesh("ICE CREAM",
                                                                                 {0.95f, 0.45f, 0.65f, 1.0f}))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material},
                   eng::Transform{plan->stand.at, about_y(plan->stand.yaw)}, eng::RigidBody::Static,
                   one_box({0.0f, 1.1f, 0.0f}, {1.2f, 1.1f, 0.8f}), eng::CollisionLayers{kLayoutPropLayer, kLayoutAllLayers})
            .id();
    commands.entity(stand).insert(props::StreetProp{4}, common::Breakable{3.5f, 0.9f});
    commands.entity(stand).insert(IceCreamStand{}, common::Interactable{}, kIceCreamUse,
                                  common::Hint{"Ice cream stand (G: an ice cream, $2)"});

    spawn_pigeons(commands, assets, meshes, plan->pigeons);

    eng::log_info("{}", park_log_line({c.x, plan->centre_height, c.y}));
    return true;
}

}  // namespace park

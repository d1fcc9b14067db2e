// Street furniture: lamps along every road, a hydrant, bench, bin or mailbox beside some of
// them, cones at road works and pumps at the gas stations, all from one stream of the world
// seed; and the lamp heads' glow at dusk.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/common.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "props/helpers.h"
#include "props/pieces.h"
#include "props/play.h"
#include "sky/sky.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace props {
namespace {

constexpr std::uint64_t kStreetSeed = 0x9E3779B97F4F02F2ull;

// A road's ground-plane box grown by its half width: most roads are far from any one spot.
struct RoadBox {
    glm::vec2 lo{0.0f}, hi{0.0f};
};

struct RoadIndex {
    const worldgen::IslandLayout* layout;
    std::vector<RoadBox> boxes;

    explicit RoadIndex(const worldgen::IslandLayout& l) : layout(&l) {
        boxes.reserve(l.roads.size());
        for (const worldgen::Road& r : l.roads) {
            RoadBox b{glm::vec2(std::numeric_limits<float>::max()), glm::vec2(std::numeric_limits<float>::lowest())};
            for (const glm::vec3& p : r.points) {
                b.lo = glm::min(b.lo, glm::vec2(p.x, p.z));
                b.hi = glm::max(b.hi, glm::vec2(p.x, p.z));
            }
            b.lo -= glm::vec2(r.half_width);
            b.hi += glm::vec2(r.half_width);
            boxes.push_back(b);
        }
    }

    bool box_near(std::size_t i, glm::vec2 p, float margin) const {
        const RoadBox& b = boxes[i];
        return p.x >= b.lo.x - margin && p.x <= b.hi.x + margin && p.y >= b.lo.y - margin && p.y <= b.hi.y + margin;
    }

    // As `worldgen::near_road`, skipping the roads whose box is too far to matter.
    bool near_road(glm::vec2 p, float margin) const {
        for (const worldgen::RoundPlace& rp : layout->round_places)
            if (rp.radius + margin > glm::length(p - glm::vec2(rp.centre.x, rp.centre.z))) return true;
        for (std::size_t i = 0; i < layout->roads.size(); ++i) {
            const worldgen::Road& r = layout->roads[i];
            if (r.points.empty() || !box_near(i, p, margin)) continue;
            if (r.half_width + margin > worldgen::road_nearest(r, p.x, p.y).d) return true;
        }
        return false;
    }

    // A spot beside road `own` that no furniture may take: carriageway ground, another road's
    // verge (unless that stretch is marked and unpaved) or a round place.
    bool blocked(std::size_t own, glm::vec2 p) const {
        const worldgen::IslandLayout& l = *layout;
        if (worldgen::ground_kind_at(l, p.x, p.y) == worldgen::GroundKind::Road) return true;
        if (near_road(p, 0.25f)) return true;
        for (std::size_t i = 0; i < l.roads.size(); ++i) {
            if (i == own) continue;
            const worldgen::Road& r = l.roads[i];
            if (!box_near(i, p, 1.6f)) continue;
            const worldgen::RoadDistance near = worldgen::road_nearest(r, p.x, p.y);
            if (!(near.d < r.half_width + 1.6f)) continue;
            if (r.has_pavement == 0 && worldgen::segment_marked(l, r, near.s)) continue;
            return true;
        }
        return false;
    }
};

bool near_a_town(const worldgen::IslandLayout& l, glm::vec2 p) {
    for (const worldgen::Town& t : l.towns)
        if (glm::length(p - t.centre) < t.radius + 40.0f) return true;
    return false;
}

float ground_at(const worldgen::IslandLayout& l, glm::vec2 p) {
    if (const std::optional<float> top = worldgen::pavement_height_at(l, p.x, p.y)) return *top;
    return worldgen::height_at(l, p.x, p.y);
}

std::optional<StreetKind> furniture_for(float r) {
    if (r < 0.18f) return StreetKind::Hydrant;
    if (r < 0.30f) return StreetKind::Bench;
    if (r < 0.42f) return StreetKind::Bin;
    if (r < 0.48f) return StreetKind::Mailbox;
    return std::nullopt;
}

void furnish_road(const RoadIndex& index, std::size_t i, SplitMix64& rng, std::vector<StreetSpot>& out) {
    const worldgen::IslandLayout& l = *index.layout;
    const worldgen::Road& road = l.roads[i];
    const float length = worldgen::total_length(road);
    const bool paved = road.has_pavement != 0;
    const float e = paved ? 22.0f : 45.0f;
    for (std::uint64_t n = 0;; ++n) {
        const float s = e / 2.0f + static_cast<float>(n) * e;
        if (!(s < length)) break;
        const auto k = static_cast<std::uint64_t>(s / e);
        if (!paved && worldgen::segment_marked(l, road, s)) continue;
        const worldgen::RoadPoint rp = worldgen::road_point_at(road, s);
        glm::vec2 o{-rp.direction.z, rp.direction.x};
        const float ol = glm::length(o);
        o = ol > 0.0f ? o / ol : glm::vec2(0.0f);
        if (k % 2 == 1) o = -o;
        const glm::vec2 p{rp.point.x, rp.point.z};
        if (!paved && !near_a_town(l, p)) continue;
        const glm::vec2 lamp = p + o * (road.half_width + (paved ? 0.55f : 1.6f));
        if (index.blocked(i, lamp)) continue;
        const float yaw = std::atan2(-o.x, -o.y);
        out.push_back({StreetKind::Lamp, {lamp.x, ground_at(l, lamp), lamp.y}, yaw});
        const glm::vec2 q = lamp + 3.0f * glm::vec2(rp.direction.x, rp.direction.z);
        if (index.blocked(i, q)) continue;
        if (const std::optional<StreetKind> kind = furniture_for(rng.next_unit()))
            out.push_back({*kind, {q.x, ground_at(l, q), q.y}, yaw});
    }
    if (paved) return;
    const float r = rng.next_unit();
    if (!(length > 200.0f) || !(r < 0.4f) || road.from == worldgen::islet_end) return;
    const float s0 = 60.0f + rng.next_unit() * (length - 120.0f);
    for (int c = 0; c < 8; ++c) {
        const worldgen::RoadPoint rp = worldgen::road_point_at(road, s0 + 3.0f * static_cast<float>(c));
        glm::vec2 side{-rp.direction.z, rp.direction.x};
        const float sl = glm::length(side);
        side = sl > 0.0f ? side / sl : glm::vec2(0.0f);
        const glm::vec2 at = glm::vec2(rp.point.x, rp.point.z) + side * (road.half_width * 0.5f);
        out.push_back({StreetKind::Cone, {at.x, rp.point.y + 0.05f, at.y}, 0.0f});
    }
}

eng::VisibilityRange street_range(StreetKind kind) {
    eng::VisibilityRange range;
    const bool lamp = kind == StreetKind::Lamp;
    range.end_begin = lamp ? 550.0f : 260.0f;
    range.end_end = lamp ? 650.0f : 320.0f;
    return range;
}

// The shape standing on the origin, and how the body moves.
struct Build {
    eng::Collider shape;
    eng::Handle<eng::Mesh> PropAssets::*mesh;
    bool dynamic;
    float mass;
    std::string_view grab;
};

eng::Collider standing(eng::Collider c, float half_height) {
    return eng::Collider::compound({eng::ColliderPart{{0.0f, half_height, 0.0f}, kNoTurn, std::move(c)}});
}

Build build_of(StreetKind kind) {
    switch (kind) {
        case StreetKind::Lamp: return {standing(eng::Collider::cylinder(0.1f, 5.6f), 2.8f), &PropAssets::lamp_pole, false, 0, {}};
        case StreetKind::Hydrant: return {standing(eng::Collider::cylinder(0.18f, 1.0f), 0.5f), &PropAssets::hydrant, false, 0, {}};
        case StreetKind::Cone:
            return {standing(eng::Collider::cone(0.22f, 0.7f), 0.35f), &PropAssets::traffic_cone, true, 4.0f, "traffic cone"};
        case StreetKind::Bench:
            return {standing(eng::Collider::cuboid(1.8f, 1.0f, 0.5f), 0.5f), &PropAssets::bench, true, 40.0f, "bench"};
        case StreetKind::Bin: return {standing(eng::Collider::cylinder(0.3f, 0.94f), 0.47f), &PropAssets::bin, true, 25.0f, "bin"};
        case StreetKind::GasPump: return {standing(eng::Collider::cuboid(0.8f, 1.8f, 0.6f), 0.9f), &PropAssets::gas_pump, false, 0, {}};
        case StreetKind::Mailbox:
            return {standing(eng::Collider::cuboid(0.36f, 1.3f, 0.6f), 0.65f), &PropAssets::mailbox, true, 30.0f, "mailbox"};
    }
    return build_of(StreetKind::Lamp);
}

}  // namespace

std::array<glm::vec3, 3> pump_spots(const worldgen::Lot& lot, float base_height) {
    const float w = std::clamp(std::round(lot.size.x), 16.0f, 26.0f);
    const glm::quat turn = about_y(-lot.angle);
    std::array<glm::vec3, 3> out;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 local{static_cast<float>(i - 1) * w / 4.0f, 0.0f, -3.0f};
        out[static_cast<std::size_t>(i)] = turn * local + glm::vec3(lot.centre.x, base_height, lot.centre.y);
    }
    return out;
}

std::vector<StreetSpot> plan_street_props(const worldgen::IslandLayout& layout) {
    std::vector<StreetSpot> out;
    SplitMix64 rng{layout.seed ^ kStreetSeed};
    const RoadIndex index(layout);
    for (std::size_t i = 0; i < layout.roads.size(); ++i) furnish_road(index, i, rng, out);
    for (const worldgen::Lot& lot : layout.lots) {
        if (lot.kind != worldgen::BuildingKind::GasStation) continue;
        const bool known = lot.town >= 0 && static_cast<std::size_t>(lot.town) < layout.towns.size();
        const float base = known ? layout.towns[static_cast<std::size_t>(lot.town)].base_height
                                 : worldgen::height_at(layout, lot.centre.x, lot.centre.y);
        for (const glm::vec3& at : pump_spots(lot, base)) out.push_back({StreetKind::GasPump, at, -lot.angle});
    }
    return out;
}

eng::EntityCommands spawn_street_prop(eng::Commands& commands, const PropAssets& assets, StreetKind kind,
                                      glm::vec3 at, float yaw) {
    const Build b = build_of(kind);
    const eng::RigidBody body = b.dynamic ? eng::RigidBody::Dynamic : eng::RigidBody::Static;
    eng::EntityCommands e = commands.spawn(
        StreetProp{static_cast<std::uint8_t>(kind)}, eng::Mesh3d{assets.*b.mesh},
        eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{at, about_y(yaw)},
        street_range(kind), b.shape, eng::CollisionLayers{kStreetLayer, kAllLayers}, body, StreetBody{b.shape, body});
    if (b.dynamic) {
        e.insert(eng::Mass{b.mass}, common::Grabbable{b.grab});
        if (kind == StreetKind::Bench)
            e.insert(common::Interactable{}, kBenchUse, common::Hint{"A bench: G to sit down (walk on to get up)"});
        return e;
    }
    e.insert(common::Breakable{3.0f, 0.9f}, Settle{});
    if (kind == StreetKind::GasPump) {
        e.insert(FuelPump{});
    } else {
        e.insert(Declutter{});
    }
    return e;
}

StreetRound street_round(StreetKind kind) {
    // The collider's own sizes: cylinders and cones by radius and height, boxes by half diagonal.
    switch (kind) {
        case StreetKind::Lamp: return {0.1f, 5.6f};
        case StreetKind::Hydrant: return {0.18f, 1.0f};
        case StreetKind::Cone: return {0.22f, 0.7f};
        case StreetKind::Bench: return {0.5f * std::hypot(1.8f, 0.5f), 1.0f};
        case StreetKind::Bin: return {0.3f, 0.94f};
        case StreetKind::GasPump: return {0.5f * std::hypot(0.8f, 0.6f), 1.8f};
        case StreetKind::Mailbox: return {0.5f * std::hypot(0.36f, 0.6f), 1.3f};
    }
    return {};
}

void spawn_street_lamp(eng::Commands& commands, const PropAssets& assets, glm::vec3 at, float yaw) {
    eng::EntityCommands lamp = spawn_street_prop(commands, assets, StreetKind::Lamp, at, yaw);
    lamp.insert(common::Breakable{2.5f, 0.92f});
    commands.spawn(eng::Mesh3d{assets.lamp_head}, eng::MeshMaterial3d<eng::StandardMaterial>{assets.lamp_light_material},
                   eng::Transform{}, eng::NotShadowCaster{}, eng::ChildOf{lamp.id()});
}

void place_street_props(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                        eng::Res<PropAssets> assets) {
    if (!layout) return;
    const std::vector<StreetSpot> spots = plan_street_props(**layout);
    for (const StreetSpot& s : spots) {
        if (s.kind == StreetKind::Lamp) {
            spawn_street_lamp(commands, *assets, s.at, s.yaw);
        } else {
            eng::EntityCommands e = spawn_street_prop(commands, *assets, s.kind, s.at, s.yaw);
            // Set down on the ground already: asleep until something touches them, so a thousand
            // bins and benches cost the first seconds of play nothing.
            if (build_of(s.kind).dynamic) e.insert(eng::Sleeping{});
        }
    }
    eng::log_info("Placed {} street props", spots.size());
}

float lamp_darkness(float a) {
    float theta = 0.0f;
    if (a >= 0.2f && a < 0.8f) {
        theta = (a - 0.2f) / 0.6f * kPi;
    } else if (a >= 0.8f) {
        theta = (a - 0.8f) / 0.4f * kPi + kPi;
    } else {
        theta = (a + 0.2f) / 0.4f * kPi + kPi;
    }
    const float sn = std::sin(theta), cs = 0.9f * std::cos(theta);
    const float e = sn / std::sqrt(sn * sn + cs * cs + 0.1764f);
    const float t = std::clamp((e - 0.08f) / -0.23f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void light_street_lamps(eng::Res<sky::TimeOfDay> clock, eng::Res<PropAssets> assets,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<float> last) {
    const float d = lamp_darkness(clock->time);
    if (std::fabs(d - *last) < 0.02f) return;
    *last = d;
    if (eng::StandardMaterial* m = materials->get_mut(assets->lamp_light_material))
        m->emissive = glm::vec4(9.0f * d, 7.5f * d, 4.0f * d, 1.0f);
}

}  // namespace props

// Town edges: the green direction sign out of town, the town name or speed signs at the
// edge, and the zebra crossing a little way in.
#include "roadside/shared.h"

#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "props/props.h"

#include <fmt/format.h>

#include <algorithm>

namespace roadside {
namespace {

constexpr float kEdgeStep = 2.0f;
constexpr float kEdgeReach = 12.0f;  // past the radius: the town's edge
constexpr float kSignReach = 34.0f;  // past the radius: the direction sign
constexpr float kSpotSpacing = 3.0f;
constexpr float kZebraSpacing = 15.0f;

const glm::vec4 kBoardGreen = srgb(0.05f, 0.38f, 0.20f);
const glm::vec4 kWhite = srgb(0.96f, 0.96f, 0.94f);
const glm::vec4 kTownEdgesPostGrey = srgb(0.55f, 0.57f, 0.60f);
const glm::vec4 kDistanceYellow = srgb(1.0f, 0.85f, 0.3f);
const glm::vec4 kZebraWhite = srgb(0.92f, 0.92f, 0.90f);

bool names_town(const worldgen::IslandLayout& layout, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < layout.towns.size();
}

// Away from town A, whichever end we stand at.
glm::vec2 outward_at(const worldgen::Road& road, float s, bool start_end) {
    const glm::vec2 d = ground_unit(worldgen::road_point_at(road, s).direction, {0.0f, 0.0f});
    return start_end ? d : -d;
}

void spawn_town_sign(DressRun& run, const worldgen::Town& town, glm::vec2 at, glm::vec2 facing, bool crossed) {
    const eng::Entity e = spawn_roadside_piece(
        run.sign_material, run.commands, town_sign_mesh(run.meshes, town, crossed), {at.x, run.ground(at) - 0.05f, at.y},
        facing.x, facing.y, raised(eng::Collider::cuboid(1.6f, 2.6f, 0.12f), 1.3f), "Town sign");
    run.commands.entity(e).insert(props::Declutter{});
    run.add_far(e, town_sign_mesh(run.meshes, town, crossed, meshgen::Detail::Far));
}

void spawn_speed_sign(DressRun& run, EdgeSign kind, glm::vec2 at, glm::vec2 facing) {
    const std::size_t which = kind == EdgeSign::Round50 ? 0 : kind == EdgeSign::Round80 ? 1 : kind == EdgeSign::Panel30 ? 2 : 3;
    const eng::Entity e = spawn_roadside_piece(run.sign_material, run.commands, run.speed_signs[which],
                                               {at.x, run.ground(at) - 0.05f, at.y}, facing.x, facing.y,
                                               raised(eng::Collider::cylinder(0.08f, 2.4f), 1.2f), "Speed limit");
    run.add_far(e, run.far_speed_signs[which]);
    ++run.placed.speed_limits;
}

bool blocked_edge_spot(const DressRun& run, glm::vec2 s) {
    if (run.ground(s) <= 0.3f) return true;
    if (in_woods(s.x) && run.roads.near_road(s.x, s.y, 1.2f)) return true;
    return worldgen::near_tunnel_portal(run.layout, s.x, s.y);
}

void place_direction_sign(DressRun& run, const worldgen::Road& road, const worldgen::Town& to, float s_sign,
                          bool start_end) {
    const glm::vec3 p = worldgen::road_point_at(road, s_sign).point;
    const glm::vec2 o = outward_at(road, s_sign, start_end);
    const glm::vec2 spot = glm::vec2{p.x, p.z} + (road.half_width + 2.4f) * right_of(o);
    if (blocked_edge_spot(run, spot)) return;
    const float length = worldgen::total_length(road);
    const float metres = start_end ? length - s_sign : s_sign;
    const eng::Entity e = spawn_roadside_piece(
        run.sign_material, run.commands, run.add(direction_sign_mesh(to.name, metres)),
        {spot.x, run.ground(spot) - 0.05f, spot.y}, -o.x, -o.y, raised(eng::Collider::cuboid(0.3f, 3.2f, 0.3f), 1.6f),
        "Direction sign");
    run.add_far(e, run.add(direction_sign_mesh(to.name, metres, meshgen::Detail::Far)));
    ++run.placed.direction_signs;
}

void place_edge_signs(DressRun& run, const worldgen::Road& road, const worldgen::Town& town, float s_edge,
                      bool start_end) {
    const glm::vec3 p = worldgen::road_point_at(road, s_edge).point;
    const glm::vec2 o = outward_at(road, s_edge, start_end);
    const EdgeSigns plan = edge_signs(town.culture);
    for (const float side : {1.0f, -1.0f}) {
        const glm::vec2 spot = glm::vec2{p.x, p.z} + (road.half_width + 1.6f) * side * right_of(o);
        const glm::vec3 spot3{spot.x, p.y, spot.y};
        if (within(run.edge_spots, spot3, kSpotSpacing)) continue;
        run.edge_spots.push_back(spot3);  // even a spot that fails below keeps the next one away
        if (blocked_edge_spot(run, spot)) continue;
        const bool leaving = side > 0.0f;
        const glm::vec2 facing = leaving ? -o : o;
        const EdgeSign kind = leaving ? plan.leaving : plan.arriving;
        if (kind == EdgeSign::None) continue;
        if (kind == EdgeSign::TownSign || kind == EdgeSign::CrossedTownSign) {
            spawn_town_sign(run, town, spot, facing, kind == EdgeSign::CrossedTownSign);
            continue;
        }
        spawn_speed_sign(run, kind, spot, facing);
        if (leaving || !plan.town_sign_behind) continue;
        const glm::vec2 behind = spot + 4.0f * o;
        if (in_woods(behind.x) && run.roads.near_road(behind.x, behind.y, 1.2f)) continue;
        if (worldgen::near_tunnel_portal(run.layout, behind.x, behind.y)) continue;
        if (run.roads.near_road(behind.x, behind.y, 0.6f)) continue;
        if (inside_site(run.sites, behind)) continue;
        spawn_town_sign(run, town, behind, o, false);
    }
}

void paint_zebra(DressRun& run, const worldgen::Road& road, const worldgen::Town& town, float s_edge,
                 bool start_end) {
    const float length = worldgen::total_length(road);
    const float s = start_end ? std::max(s_edge - 0.45f * town.radius, 8.0f)
                              : std::min(s_edge + 0.45f * town.radius, length - 8.0f);
    if (worldgen::segment_marked(run.layout, road, s) || road.half_width > 6.0f) return;
    const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
    const glm::vec3 p = at.point;
    if (in_north(p.x)) return;
    if (within(run.zebra_centres, p, kZebraSpacing)) return;
    run.zebra_centres.push_back(p);
    const glm::vec2 d2 = ground_unit(at.direction, {0.0f, 1.0f});
    const glm::vec3 d{d2.x, 0.0f, d2.y};
    const glm::vec3 r{-d2.y, 0.0f, d2.x};
    const float y = p.y + 0.075f;
    for (const float t : zebra_offsets(road.half_width)) {
        glm::vec3 c = p + (t + 0.25f) * r;
        c.y = y;
        const glm::vec3 across = 0.25f * r, along = 1.6f * d;
        meshgen::add_quad(run.zebras, c - across - along, c + across - along, c + across + along,
                          c - across + along, kZebraWhite);
    }
}

}  // namespace

std::string distance_label(float metres) { return fmt::format("{:.1f} KM", std::max(metres / 1000.0f, 0.1f)); }

std::optional<TownEdge> find_town_edge(const worldgen::Road& road, const worldgen::Town& town, bool start_end) {
    const float length = worldgen::total_length(road);
    std::optional<float> edge;
    for (std::size_t k = 0;; ++k) {
        const float step = kEdgeStep * static_cast<float>(k);
        const float s = start_end ? step : length - step;
        if (!(s >= 0.0f && s <= length)) return std::nullopt;
        const glm::vec3 p = worldgen::road_point_at(road, s).point;
        const float d = glm::length(glm::vec2{p.x, p.z} - town.centre);
        if (!edge && d > town.radius + kEdgeReach) edge = s;
        if (d > town.radius + kSignReach) return TownEdge{*edge, s};
    }
}

std::vector<float> zebra_offsets(float half_width) {
    std::vector<float> out;
    for (std::size_t k = 0;; ++k) {
        const float t = 0.6f - half_width + static_cast<float>(k);
        if (!(t < half_width - 0.5f)) break;
        out.push_back(t);
    }
    return out;
}

EdgeSigns edge_signs(std::uint8_t culture) {
    switch (culture) {
        case 3:
        case 8: return {EdgeSign::CrossedTownSign, EdgeSign::TownSign, false};
        case 0:
        case 5:
        case 6: return {EdgeSign::Panel50, EdgeSign::Panel30, true};
        case 4: return {EdgeSign::Round80, EdgeSign::Round50, false};
        default: return {EdgeSign::Round80, EdgeSign::Round50, true};
    }
}

meshgen::MeshBuilder direction_sign_mesh(const std::string& destination, float metres, meshgen::Detail detail) {
    const float n = static_cast<float>(character_count(destination));
    const float w = std::min(std::max(0.32f * n + 1.6f, 3.2f), 7.0f);
    const float hw = w / 2.0f;
    glm::vec4 batten = kTownEdgesPostGrey;
    batten.r *= 0.85f, batten.g *= 0.85f, batten.b *= 0.85f;
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    for (const float x : {-(hw - 0.4f), hw - 0.4f})
        meshgen::add_box(b, {x, 1.6f, -0.06f}, {0.07f, 1.6f, 0.07f}, kNoTurn, kTownEdgesPostGrey, 1.0f);
    meshgen::add_box(b, {0.0f, 3.2f, 0.02f}, {hw, 0.75f, 0.02f}, kNoTurn, kBoardGreen, 1.0f);
    meshgen::add_box(b, {0.0f, 3.2f, -0.02f}, {hw, 0.75f, 0.02f}, kNoTurn, kTownEdgesPostGrey, 1.0f);
    for (const float y : {2.75f, 3.65f})
        meshgen::add_box(b, {0.0f, y, -0.07f}, {hw - 0.15f, 0.05f, 0.03f}, kNoTurn, batten, 1.0f);
    for (const float y : {3.9f, 2.5f})
        meshgen::add_box(b, {0.0f, y, 0.045f}, {hw - 0.1f, 0.03f, 0.005f}, kNoTurn, kWhite, 1.0f);
    const auto lines = landmarks::layout_sign_lines({"> " + destination, distance_label(metres)}, w - 0.5f, 1.2f, 0.06f);
    landmarks::add_block_text(b, lines, {0.0f, 3.2f, 0.05f}, kRight, kUp, 0.02f, {kWhite, kDistanceYellow});
    return b;
}

void dress_town_end(DressRun& run, std::size_t index, bool start_end) {
    const worldgen::Road& road = run.layout.roads[index];
    const std::int64_t a = start_end ? road.from : road.to;
    const std::int64_t b = start_end ? road.to : road.from;
    if (!names_town(run.layout, a) || !names_town(run.layout, b)) return;
    const worldgen::Town& town = run.layout.towns[static_cast<std::size_t>(a)];
    const worldgen::Town& destination = run.layout.towns[static_cast<std::size_t>(b)];
    const std::optional<TownEdge> edge = find_town_edge(road, town, start_end);
    if (!edge) return;
    place_direction_sign(run, road, destination, edge->sign, start_end);
    place_edge_signs(run, road, town, edge->edge, start_end);
    paint_zebra(run, road, town, edge->edge, start_end);
}

void spawn_zebras(DressRun& run) {
    run.commands.spawn(eng::Name{"Zebra crossings"}, eng::Mesh3d{run.add(run.zebras)},
                       eng::MeshMaterial3d<eng::StandardMaterial>{run.paint_material}, eng::Transform{});
}

}  // namespace roadside

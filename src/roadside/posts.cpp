// Posts by region: Leitpfosten in the woods, snow poles in the north, chevron boards in
// the island's and the mainland's sharp bends.
#include "roadside/shared.h"

#include "common/common.h"
#include "props/props.h"

#include <algorithm>

namespace roadside {
namespace {

constexpr float kSharpBend = 0.698132f;  // 40 degrees
constexpr float kSnowPoleStart = 3472.0f;

struct PostMeshes {
    eng::Handle<eng::Mesh> snow_pole, leitpfosten, chevron_right, chevron_left;
};

meshgen::MeshBuilder snow_pole_mesh() {
    const glm::vec4 orange = srgb(1.0f, 0.33f, 0.04f), white = srgb(0.96f, 0.96f, 0.93f);
    const glm::quat lean(0.99939f, 0.0f, 0.0f, -0.035f);
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0909f, 1.2968f, 0.0f}, {0.025f, 1.3f, 0.025f}, lean, orange, 1.0f);
    meshgen::add_box(b, {0.1574f, 2.2445f, 0.0f}, {0.03f, 0.1f, 0.03f}, lean, white, 1.0f);
    return b;
}

meshgen::MeshBuilder leitpfosten_mesh() {
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.93f), black = srgb(0.05f, 0.05f, 0.06f);
    const glm::vec4 orange = srgb(1.0f, 0.5f, 0.05f);
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.5f, 0.0f}, {0.06f, 0.5f, 0.05f}, kNoTurn, white, 1.0f);
    meshgen::add_box(b, {0.0f, 0.88f, 0.0f}, {0.063f, 0.12f, 0.053f}, kNoTurn, black, 1.0f);
    meshgen::add_box(b, {0.0f, 0.88f, 0.056f}, {0.025f, 0.08f, 0.004f}, kNoTurn, orange, 1.0f);
    for (const float y : {0.83f, 0.94f})
        meshgen::add_box(b, {0.0f, y, -0.056f}, {0.022f, 0.022f, 0.004f}, kNoTurn, white, 1.0f);
    return b;
}

// The checks every post of this stage passes, for the spot beside road point p at s.
bool post_spot_ok(const DressRun& run, std::size_t index, float s, glm::vec3 p, glm::vec2 spot) {
    const worldgen::IslandLayout& layout = run.layout;
    const worldgen::Road& road = layout.roads[index];
    // All must hold, so the cheap ones go first and the scan over every road last.
    return std::fabs(run.ground(spot) - p.y) < 1.0f && clear_of_towns(layout, p, 25.0f) && !in_tunnel(layout, p) &&
           !worldgen::near_tunnel_portal(layout, spot.x, spot.y) && !islets::is_on_bridge(layout, index, s) &&
           !run.roads.near_road(spot.x, spot.y, 0.6f) &&
           !worldgen::other_road_at(layout, {spot.x, p.y, spot.y}, road, 2.5f);
}

void spawn_post(DressRun& run, const eng::Handle<eng::Mesh>& mesh, glm::vec2 spot, glm::vec2 facing,
                eng::Collider collider, const char* name) {
    const eng::Entity e = spawn_roadside_piece(run.sign_material, run.commands, mesh,
                                               {spot.x, run.ground(spot), spot.y}, facing.x, facing.y,
                                               std::move(collider), name);
    run.commands.entity(e).insert(props::Declutter{}, common::Breakable{1.0f, 0.97f});
}

struct PostStage {
    DressRun& run;
    PostMeshes meshes;
};

// Both sides at one stop, left first; one side failing leaves the other free to stand.
void line_both_sides(PostStage& stage, std::size_t index, float s, const worldgen::RoadPoint& at, glm::vec2 d,
                     bool snow) {
    DressRun& run = stage.run;
    const worldgen::Road& road = run.layout.roads[index];
    const float off = road.half_width + (snow ? 2.7f : 1.0f);
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec2 spot = glm::vec2{at.point.x, at.point.z} + off * side * right_of(d);
        if (!post_spot_ok(run, index, s, at.point, spot)) continue;
        if (snow) {
            spawn_post(run, stage.meshes.snow_pole, spot, -side * d,
                       raised(eng::Collider::cylinder(0.05f, 2.6f), 1.3f), "Snow pole");
            ++run.placed.snow_poles;
        } else {
            spawn_post(run, stage.meshes.leitpfosten, spot, -side * d,
                       raised(eng::Collider::cuboid(0.12f, 1.0f, 0.1f), 0.5f), "Leitpfosten");
            ++run.placed.leitpfosten;
        }
    }
}

// A board on the outside of a sharp bend at s; false when the road runs straight enough.
bool board_bend(PostStage& stage, std::size_t index, float s, const worldgen::RoadPoint& at, glm::vec2 d) {
    DressRun& run = stage.run;
    const worldgen::Road& road = run.layout.roads[index];
    const float length = worldgen::total_length(road);
    const glm::vec2 d1 = ground_unit(worldgen::road_point_at(road, std::max(s - 15.0f, 0.0f)).direction, {0.0f, 1.0f});
    const glm::vec2 d2 = ground_unit(worldgen::road_point_at(road, std::min(s + 15.0f, length)).direction, {0.0f, 1.0f});
    const float cosine = glm::dot(d1, d2) / (glm::length(d1) * glm::length(d2));
    if (!(std::acos(std::clamp(cosine, -1.0f, 1.0f)) > kSharpBend)) return false;
    const bool right_turn = d1.x * d2.y > d1.y * d2.x;
    const float side = right_turn ? -1.0f : 1.0f;
    const glm::vec2 spot = glm::vec2{at.point.x, at.point.z} + (road.half_width + 2.0f) * side * right_of(d);
    if (post_spot_ok(run, index, s, at.point, spot)) {
        spawn_post(run, right_turn ? stage.meshes.chevron_right : stage.meshes.chevron_left, spot, -d,
                   raised(eng::Collider::cylinder(0.06f, 2.4f), 1.2f), "Chevron board");
        ++run.placed.chevron_boards;
    }
    return true;
}

}  // namespace

void place_posts(DressRun& run) {
    PostStage stage{run, {run.add(snow_pole_mesh()), run.add(leitpfosten_mesh()), run.add(chevron_board_mesh(false)),
                          run.add(chevron_board_mesh(true))}};
    for (std::size_t index = 0; index < run.layout.roads.size(); ++index) {
        const worldgen::Road& road = run.layout.roads[index];
        if (road.has_pavement || closed_loop(road)) continue;
        const float length = worldgen::total_length(road);
        // Whole metres, so that the stops land where the steps say.
        for (std::int64_t metre = 20;;) {
            const float s = static_cast<float>(metre);
            if (!(s < length - 20.0f)) break;
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const glm::vec2 d = ground_unit(at.direction, {0.0f, 1.0f});
            const float x = at.point.x;
            if (in_woods(x)) {
                line_both_sides(stage, index, s, at, d, false);
                metre += 50;
            } else if (in_north(x)) {
                if (x >= kSnowPoleStart) {
                    line_both_sides(stage, index, s, at, d, true);
                    metre += 40;
                } else {
                    metre += 20;
                }
            } else {
                metre += board_bend(stage, index, s, at, d) ? 12 : 6;
            }
        }
    }
}

}  // namespace roadside

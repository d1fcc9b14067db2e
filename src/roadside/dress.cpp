// The dressing pass: one run over the whole road network when play begins, stage after
// stage, then the two log lines.
#include "roadside/shared.h"

#include "common/common.h"
#include "engine/log.h"
#include "engine/transform.h"

#include <fmt/format.h>

namespace roadside {
namespace {

constexpr float kShortestDressedRoad = 80.0f;

eng::Handle<eng::StandardMaterial> vertex_colour_material(eng::Assets<eng::StandardMaterial>& materials,
                                                          float roughness) {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);
    m.perceptual_roughness = roughness;
    return materials.add(m);
}

// Times one stage into its slot.
template <typename F>
void timed(Furniture& placed, std::size_t slot, F&& stage) {
    const auto start = std::chrono::steady_clock::now();
    stage();
    placed.stage_times[slot] += std::chrono::steady_clock::now() - start;
}

}  // namespace

bool clear_of_towns(const worldgen::IslandLayout& layout, glm::vec3 p, float margin) {
    for (const worldgen::Town& town : layout.towns)
        if (!(glm::length(glm::vec2{p.x, p.z} - town.centre) >= town.radius + margin)) return false;
    return true;
}

bool in_tunnel(const worldgen::IslandLayout& layout, glm::vec3 p) {
    return worldgen::tunnel_at(layout, p + glm::vec3{0.0f, 1.0f, 0.0f}) != nullptr;
}

bool inside_site(const landmarks::LandmarkSites& sites, glm::vec2 p) {
    return landmarks::inside_any_site(sites, p.x, p.y);
}

bool within(const std::vector<glm::vec3>& spots, glm::vec3 p, float distance) {
    for (const glm::vec3& q : spots)
        if (glm::length(q - p) < distance) return true;
    return false;
}

std::string power_line_summary(const Furniture& placed) {
    return fmt::format("Power lines: {} runs, {} spans", placed.power_routes, placed.power_spans);
}

std::string furniture_summary(const Furniture& p) {
    return fmt::format(
        "Road furniture: {} direction signs, {} speed limits, {} guardrails, {} dead-end barriers, {} junction signs, "
        "{} dead-end signs, {} snow poles, {} Leitpfosten, {} chevron boards, {} hectometer posts, {} "
        "Amsterdammertjes, {} Interstate shields and limits",
        p.direction_signs, p.speed_limits, p.guardrails, p.dead_end_barriers, p.junction_signs, p.dead_end_signs,
        p.snow_poles, p.leitpfosten, p.chevron_boards, p.hectometer_posts, p.amsterdammertjes, p.interstate);
}

Furniture dress_roads(eng::Commands& commands, const worldgen::IslandLayout& layout,
                      const landmarks::LandmarkSites& sites, eng::Assets<eng::Mesh>& meshes,
                      eng::Assets<eng::StandardMaterial>& materials) {
    const landmarks::RoadGrid roads(layout, kRoadGridMargin);
    DressRun run{commands, layout, sites, roads, meshes, vertex_colour_material(materials, 0.6f),
                 vertex_colour_material(materials, 0.8f), {}, {}, {}, {}, {}, {}, {}, {}};
    run.speed_signs = {run.add(round_speed_sign_mesh(50)), run.add(round_speed_sign_mesh(80)),
                       run.add(speed_limit_panel_mesh(30)), run.add(speed_limit_panel_mesh(50))};
    constexpr meshgen::Detail kFar = meshgen::Detail::Far;
    run.far_speed_signs = {run.add(round_speed_sign_mesh(50, kFar)), run.add(round_speed_sign_mesh(80, kFar)),
                           run.add(speed_limit_panel_mesh(30, kFar)), run.add(speed_limit_panel_mesh(50, kFar))};

    timed(run.placed, 0, [&] {
        for (std::size_t i = 0; i < layout.roads.size(); ++i) {
            const worldgen::Road& road = layout.roads[i];
            if (road.has_pavement || closed_loop(road) || !(worldgen::total_length(road) >= kShortestDressedRoad))
                continue;
            dress_town_end(run, i, true);
            dress_town_end(run, i, false);
            run_guardrails(run, i);
        }
    });
    timed(run.placed, 1, [&] { string_power_lines(run); });
    timed(run.placed, 2, [&] { place_posts(run); });
    timed(run.placed, 3, [&] { place_hectometer_posts(run); });
    timed(run.placed, 4, [&] { place_interstate_signs(run); });
    timed(run.placed, 5, [&] { place_bollards(run); });
    timed(run.placed, 6, [&] { sign_streets(run); });
    timed(run.placed, 7, [&] { spawn_zebras(run); });
    eng::log_info("{}", furniture_summary(run.placed));
    return run.placed;
}

void dress_road_network(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                        std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                        eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    static const landmarks::LandmarkSites kNoSites;
    dress_roads(commands, *layout, sites ? **sites : kNoSites, *meshes, *materials);
}

void RoadsidePlugin::build(eng::App& app) const {
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<dress_road_network>().after(landmarks::LandmarkSet));
}

}  // namespace roadside

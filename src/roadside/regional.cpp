// Regional road furniture: hectometer posts on the country roads round the Dutch village,
// an Interstate shield and a 65 limit near both ends of every wide road, and the
// Amsterdammertjes in groups along the village's central pavements.
#include "roadside/shared.h"

#include "common/common.h"
#include "props/props.h"

#include <fmt/format.h>

namespace roadside {
namespace {

constexpr std::uint8_t kDutch = 3;
constexpr float kNarrowest = 6.0f;  // hectometer posts up to, Interstate signs beyond
constexpr float kPostReach = 700.0f;
constexpr float kShortestInterstate = 200.0f;
constexpr float kBollardStep = 1.8f;
constexpr std::size_t kBollardStride = 4;

bool level(const DressRun& run, glm::vec2 spot, float road_height) {
    return std::fabs(run.ground(spot) - road_height) < 1.0f;
}

meshgen::MeshBuilder hectometer_post_mesh(const std::string& text, meshgen::Detail detail) {
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.93f), green = srgb(0.05f, 0.36f, 0.18f);
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    meshgen::add_box(b, {0.0f, 0.45f, 0.0f}, {0.04f, 0.45f, 0.04f}, kNoTurn, white, 1.0f);
    meshgen::add_box(b, {0.0f, 1.0f, 0.0f}, {0.2f, 0.12f, 0.02f}, kNoTurn, green, 1.0f);
    const std::vector<landmarks::SignLine> lines = landmarks::layout_sign_lines({text}, 0.34f, 0.17f, 0.03f);
    landmarks::add_block_text(b, lines, {0.0f, 1.0f, 0.021f}, kRight, kUp, 0.004f, {white});
    landmarks::add_block_text(b, lines, {0.0f, 1.0f, -0.021f}, -kRight, kUp, 0.004f, {white});
    return b;
}

meshgen::MeshBuilder interstate_shield_mesh() {
    const glm::vec4 red = srgb(0.75f, 0.06f, 0.06f), blue = srgb(0.02f, 0.15f, 0.5f),
                    white = srgb(0.97f, 0.97f, 0.95f), grey = srgb(0.55f, 0.57f, 0.60f);
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, 1.25f, -0.05f}, kNoTurn, 0.05f, 0.05f, 1.25f, 8, grey, grey, true);
    meshgen::add_box(b, {0.0f, 2.35f, -0.02f}, {0.4f, 0.42f, 0.006f}, kNoTurn, grey, 1.0f);
    meshgen::add_box(b, {0.0f, 2.35f, 0.0f}, {0.39f, 0.41f, 0.012f}, kNoTurn, white, 1.0f);
    meshgen::add_box(b, {0.0f, 2.29f, 0.004f}, {0.36f, 0.32f, 0.012f}, kNoTurn, blue, 1.0f);
    meshgen::add_box(b, {0.0f, 2.66f, 0.004f}, {0.36f, 0.07f, 0.012f}, kNoTurn, red, 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"INTERSTATE"}, 0.62f, 0.1f, 0.02f),
                              {0.0f, 2.66f, 0.02f}, kRight, kUp, 0.006f, {white});
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"0"}, 0.4f, 0.42f, 0.09f), {0.0f, 2.29f, 0.02f},
                              kRight, kUp, 0.01f, {white});
    return b;
}

meshgen::MeshBuilder bollard_mesh() {
    const glm::vec4 dark = srgb(0.18f, 0.045f, 0.03f), light = srgb(0.27f, 0.07f, 0.045f);
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, 0.45f, 0.0f}, kNoTurn, 0.085f, 0.07f, 0.45f, 10, dark, light, false);
    meshgen::add_cylinder(b, {0.0f, 0.92f, 0.0f}, kNoTurn, 0.08f, 0.08f, 0.02f, 10, light, light, true);
    meshgen::add_cylinder(b, {0.0f, 0.98f, 0.0f}, kNoTurn, 0.07f, 0.035f, 0.04f, 10, light, light, true);
    return b;
}

const worldgen::Town* dutch_town_of(const worldgen::IslandLayout& layout, const worldgen::Road& road) {
    for (const std::int64_t t : {road.from, road.to})
        if (t >= 0 && t < static_cast<std::int64_t>(layout.towns.size()) &&
            layout.towns[static_cast<std::size_t>(t)].culture == kDutch)
            return &layout.towns[static_cast<std::size_t>(t)];
    return nullptr;
}

float flat_distance(glm::vec3 p, glm::vec2 q) { return std::hypot(p.x - q.x, p.z - q.y); }

// Whether another road crosses near the bollard spot at about the street's height.
bool crossed_near(const worldgen::IslandLayout& layout, std::size_t street, glm::vec2 spot, float height) {
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        if (i == street) continue;
        const worldgen::Road& other = layout.roads[i];
        if (other.points.empty()) continue;
        const float reach = other.half_width + 48.0f;
        const glm::vec3 last = other.points.back();
        if (!any_point_within(other.points, kBollardStride, spot, reach) &&
            !(std::hypot(last.x - spot.x, last.z - spot.y) < reach))
            continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(other, spot.x, spot.y);
        if (near.d < other.half_width + 8.0f &&
            std::fabs(worldgen::road_point_at(other, near.s).point.y - height) < 3.0f)
            return true;
    }
    return false;
}

bool near_round_place(const worldgen::IslandLayout& layout, glm::vec2 spot) {
    for (const worldgen::RoundPlace& r : layout.round_places)
        if (std::hypot(r.centre.x - spot.x, r.centre.z - spot.y) < r.radius + 5.2f) return true;
    return false;
}

}  // namespace

bool any_point_within(const std::vector<glm::vec3>& points, std::size_t step, glm::vec2 centre, float radius) {
    const std::size_t stride = std::max<std::size_t>(step, 1);
    for (std::size_t i = 0; i < points.size(); i += stride) {
        const float dx = points[i].x - centre.x, dz = points[i].z - centre.y;
        if (dx * dx + dz * dz < radius * radius) return true;
    }
    return false;
}

std::string hectometer_reading(std::size_t road, std::int64_t metres) {
    const float km = static_cast<float>(metres) / 1000.0f + static_cast<float>(road % 9) * 2.7f + 3.0f;
    std::string text = fmt::format("{:.1f}", km);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

bool bollard_sample_kept(std::uint64_t k) { return k % 7 <= 3; }

void place_hectometer_posts(DressRun& run) {
    const worldgen::IslandLayout& layout = run.layout;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        if (road.has_pavement || closed_loop(road) || !(road.half_width <= kNarrowest)) continue;
        const worldgen::Town* village = dutch_town_of(layout, road);
        if (!village) continue;
        const float length = worldgen::total_length(road);
        for (std::int64_t metre = 100;; metre += 100) {
            const float s = static_cast<float>(metre);
            if (!(s < length - 20.0f)) break;
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const float from_village = flat_distance(at.point, village->centre);
            if (!(from_village > village->radius && from_village < village->radius + kPostReach)) continue;
            if (islets::is_on_bridge(layout, i, s)) continue;
            const glm::vec2 d = ground_unit(at.direction, {0.0f, 1.0f});
            const glm::vec2 spot = glm::vec2{at.point.x, at.point.z} + (road.half_width + 1.5f) * right_of(d);
            if (worldgen::other_road_at(layout, {spot.x, at.point.y, spot.y}, road, 2.0f) ||
                run.roads.near_road(spot.x, spot.y, 0.5f) || !level(run, spot, at.point.y))
                continue;
            const std::string reading = hectometer_reading(i, metre);
            const eng::Entity e = spawn_roadside_piece(
                run.sign_material, run.commands, run.add(hectometer_post_mesh(reading, meshgen::Detail::Near)),
                {spot.x, run.ground(spot), spot.y}, -d.x, -d.y,
                raised(eng::Collider::cuboid(0.12f, 1.1f, 0.1f), 0.55f), "Hectometer post");
            run.commands.entity(e).insert(props::Declutter{}, common::Breakable{1.0f, 0.97f});
            run.add_far(e, run.add(hectometer_post_mesh(reading, meshgen::Detail::Far)));
            ++run.placed.hectometer_posts;
        }
    }
}

void place_interstate_signs(DressRun& run) {
    const worldgen::IslandLayout& layout = run.layout;
    const eng::Handle<eng::Mesh> shield = run.add(interstate_shield_mesh());
    const eng::Handle<eng::Mesh> limit = run.add(speed_limit_panel_mesh(65));
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        const float length = worldgen::total_length(road);
        if (!(road.half_width > kNarrowest) || closed_loop(road) || !(length >= kShortestInterstate)) continue;
        for (const bool start_end : {true, false}) {
            for (const float v : {70.0f, 90.0f}) {
                const float s = start_end ? v : length - v;
                const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
                glm::vec2 t = ground_unit(at.direction, {0.0f, 1.0f});
                if (!start_end) t = -t;
                const glm::vec2 spot = glm::vec2{at.point.x, at.point.z} + (road.half_width + 2.2f) * right_of(t);
                const bool ok = clear_of_towns(layout, at.point, 25.0f) && !in_tunnel(layout, at.point) &&
                                !worldgen::near_tunnel_portal(layout, spot.x, spot.y) &&
                                !islets::is_on_bridge(layout, i, s) &&
                                !worldgen::other_road_at(layout, {spot.x, at.point.y, spot.y}, road, 2.5f) &&
                                !run.roads.near_road(spot.x, spot.y, 0.6f) && !inside_site(run.sites, spot) &&
                                level(run, spot, at.point.y);
                if (!ok) continue;
                const bool is_shield = v == 70.0f;
                const eng::Entity e = spawn_roadside_piece(
                    run.sign_material, run.commands, is_shield ? shield : limit,
                    {spot.x, run.ground(spot) - 0.05f, spot.y}, -t.x, -t.y,
                    raised(eng::Collider::cylinder(0.08f, 2.5f), 1.25f), is_shield ? "Interstate shield" : "Speed limit");
                run.commands.entity(e).insert(props::Declutter{});
                ++run.placed.interstate;
            }
        }
    }
}

void place_bollards(DressRun& run) {
    const worldgen::IslandLayout& layout = run.layout;
    const eng::Handle<eng::Mesh> mesh = run.add(bollard_mesh());
    for (const worldgen::Town& town : layout.towns) {
        if (town.culture != kDutch) continue;
        for (std::size_t i = 0; i < layout.roads.size(); ++i) {
            const worldgen::Road& street = layout.roads[i];
            if (!street.has_pavement) continue;
            const float length = worldgen::total_length(street);
            if (!(flat_distance(worldgen::road_point_at(street, length / 2.0f).point, town.centre) <
                  0.6f * town.radius))
                continue;
            for (const float sigma : {-1.0f, 1.0f}) {
                for (std::uint64_t k = 1;; ++k) {
                    const float s = 1.0f + kBollardStep * static_cast<float>(k - 1);
                    if (!(s < length - 1.0f)) break;
                    if (!bollard_sample_kept(k)) continue;
                    const worldgen::RoadPoint at = worldgen::road_point_at(street, s);
                    const glm::vec2 d = ground_unit(at.direction, {0.0f, 0.0f});
                    const glm::vec2 out = sigma * right_of(d);
                    const glm::vec2 spot = glm::vec2{at.point.x, at.point.z} + (street.half_width + 0.35f) * out;
                    if (crossed_near(layout, i, spot, at.point.y) || near_round_place(layout, spot)) continue;
                    const std::optional<float> top = worldgen::pavement_height_at(layout, spot.x, spot.y);
                    if (!top) continue;
                    const eng::Entity e = spawn_roadside_piece(
                        run.sign_material, run.commands, mesh, {spot.x, *top, spot.y}, out.x, out.y,
                        raised(eng::Collider::cylinder(0.085f, 1.0f), 0.5f), "Amsterdammertje");
                    run.commands.entity(e).insert(props::Declutter{}, common::Breakable{6.0f, 0.6f});
                    ++run.placed.amsterdammertjes;
                }
            }
        }
    }
}

}  // namespace roadside

// Town streets: stop signs or give-way triangles before the crossings, dead-end signs
// where a street turns off toward a dead end, and a barrier across every dead end.
#include "roadside/shared.h"

#include "engine/log.h"
#include "engine/numeric.h"
#include "landmarks/landmarks.h"
#include "worldgen/passes.h"
#include "worldgen/road_crossings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace roadside {
namespace {

constexpr float kSignSpacing = 2.0f;
constexpr float kOnAnotherRoad = 0.3f;  // a sign spot this close to a carriageway stands on it

const glm::vec4 kSignRed = srgb(0.82f, 0.07f, 0.06f);
const glm::vec4 kSignWhite = srgb(0.97f, 0.97f, 0.95f);
const glm::vec4 kPostGrey = srgb(0.55f, 0.57f, 0.60f);
const glm::vec4 kBackGrey = srgb(0.5f, 0.52f, 0.55f);
const glm::vec4 kGiveWayYellow = srgb(1.0f, 0.8f, 0.1f);
const glm::vec4 kBarrierRed = srgb(0.82f, 0.08f, 0.06f);
const glm::vec4 kBarrierWhite = srgb(0.96f, 0.96f, 0.94f);
const glm::vec4 kBarrierGrey = srgb(0.32f, 0.33f, 0.35f);

bool stop_sign_culture(std::uint8_t culture) { return culture == 2 || american_culture(culture); }

std::uint8_t culture_of(const worldgen::IslandLayout& layout, std::uint64_t town) {
    return town < layout.towns.size() ? layout.towns[town].culture : 0;
}

float sign_height(const worldgen::IslandLayout& layout, glm::vec3 p) {
    if (const std::optional<float> top = worldgen::pavement_height_at(layout, p.x, p.z)) return *top;
    return worldgen::height_at(layout, p.x, p.z);
}

}  // namespace

meshgen::MeshBuilder junction_sign_mesh(std::uint8_t culture, meshgen::Detail detail) {
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    meshgen::add_cylinder(b, {0.0f, 1.25f, -0.04f}, kNoTurn, 0.04f, 0.04f, 1.25f, 8, kPostGrey, kPostGrey, true);
    if (stop_sign_culture(culture)) {
        // 22.5 degrees about its own axis puts a flat edge on top, then a quarter turn about x faces it out.
        const glm::quat plate(0.69352f, 0.69352f, 0.13795f, 0.13795f);
        struct Plate { float z, radius, half; glm::vec4 colour; };
        // The plate's eight sides are the sign's shape: a far sign cuts them as a near one does.
        meshgen::MeshBuilder far_plates;
        meshgen::MeshBuilder& plates = detail == meshgen::Detail::Near ? b : far_plates;
        for (const Plate& p : {Plate{0.0f, 0.4f, 0.015f, kSignWhite}, Plate{0.012f, 0.36f, 0.008f, kSignRed},
                               Plate{-0.02f, 0.405f, 0.006f, kBackGrey}})
            meshgen::add_cylinder(plates, {0.0f, 2.45f, p.z}, plate, p.radius, p.radius, p.half, 8, p.colour,
                                  p.colour, true);
        if (detail != meshgen::Detail::Near) {
            meshgen::append_transformed(b, far_plates, glm::mat3(1.0f), glm::vec3(0.0f));
            // Its letters are a pixel tall where the far sign takes over, and most of its triangles.
            return b;
        }
        landmarks::add_block_text(b, landmarks::layout_sign_lines({"STOP"}, 0.5f, 0.2f, 0.05f), {0.0f, 2.45f, 0.025f},
                                  kRight, kUp, 0.012f, {kSignWhite});
        return b;
    }
    const glm::vec4 border = culture == 1 ? kSignWhite : kSignRed;
    const glm::vec4 field = culture == 1 ? kSignRed : culture == 7 ? kGiveWayYellow : kSignWhite;
    meshgen::add_triangle(b, {-0.433f, 2.7f, 0.01f}, {0.0f, 1.95f, 0.01f}, {0.433f, 2.7f, 0.01f}, border);
    meshgen::add_triangle(b, {-0.32908f, 2.64f, 0.02f}, {0.0f, 2.07f, 0.02f}, {0.32908f, 2.64f, 0.02f}, field);
    meshgen::add_triangle(b, {-0.433f, 2.7f, -0.01f}, {0.433f, 2.7f, -0.01f}, {0.0f, 1.95f, -0.01f}, kBackGrey);
    return b;
}

std::optional<BarrierLayout> barrier_layout(float half_width) {
    const float w = 2.0f * half_width - 0.3f;
    // The legs stand 0.1 m in from each end: a narrower street has no rail left between them.
    if (!(w > 0.2f)) return std::nullopt;
    const float rail = w - 0.2f;
    const std::uint32_t n = std::max<std::uint32_t>(eng::saturating_cast<std::uint32_t>(std::floor(rail / 0.6f)), 1);
    return BarrierLayout{w, n, rail / static_cast<float>(n)};
}

meshgen::MeshBuilder barrier_mesh(const BarrierLayout& layout) {
    const float w = layout.width, e = w / 2.0f - 0.1f, l = layout.segment_length;
    meshgen::MeshBuilder b;
    for (const float x : {-e, e}) {
        meshgen::add_box(b, {x, 0.65f, 0.0f}, {0.06f, 0.65f, 0.06f}, kNoTurn, kBarrierGrey, 1.0f);
        meshgen::add_box(b, {x, 0.02f, 0.0f}, {0.25f, 0.02f, 0.18f}, kNoTurn, kBarrierGrey, 1.0f);
    }
    for (std::uint32_t k = 0; k < layout.segments; ++k) {
        const float x = 0.1f - w / 2.0f + (static_cast<float>(k) + 0.5f) * l;
        const bool even = k % 2 == 0;
        meshgen::add_box(b, {x, 1.05f, 0.07f}, {l / 2.0f, 0.13f, 0.03f}, kNoTurn, even ? kBarrierRed : kBarrierWhite,
                         1.0f);
        meshgen::add_box(b, {x, 0.6f, 0.07f}, {l / 2.0f, 0.13f, 0.03f}, kNoTurn, even ? kBarrierWhite : kBarrierRed,
                         1.0f);
    }
    meshgen::add_box(b, {e, 1.55f, 0.07f}, {0.32f, 0.17f, 0.02f}, kNoTurn, kBarrierWhite, 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"END"}, 0.5f, 0.26f, 0.05f), {e, 1.55f, 0.095f},
                              kRight, kUp, 0.01f, {kBarrierRed});
    return b;
}

namespace {

void sign_junctions(DressRun& run, const landmarks::RoadGrid& roads, const worldgen::StreetCrossings& streets) {
    // By culture: the sign's near and far meshes.
    std::vector<std::pair<std::uint8_t, std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>>>> cache;
    for (const worldgen::CrossingSpot& spot : worldgen::crossing_spots(run.layout, streets)) {
        const glm::vec3 p = spot.position;
        if (roads.near_road(p.x, p.z, kOnAnotherRoad)) continue;
        if (within(run.sign_spots, p, kSignSpacing)) continue;
        run.sign_spots.push_back(p);
        const std::uint8_t culture = culture_of(run.layout, spot.town);
        auto cached = std::find_if(cache.begin(), cache.end(), [&](const auto& row) { return row.first == culture; });
        if (cached == cache.end())
            cached = cache.insert(cache.end(), {culture, {run.add(junction_sign_mesh(culture)),
                                                          run.add(junction_sign_mesh(culture, meshgen::Detail::Far))}});
        const eng::Entity sign = spawn_roadside_piece(
            run.sign_material, run.commands, cached->second.first, {p.x, sign_height(run.layout, p), p.z},
            -spot.facing.x, -spot.facing.z, raised(eng::Collider::cylinder(0.06f, 2.5f), 1.25f), "Junction sign");
        run.add_far(sign, cached->second.second);
        ++run.placed.junction_signs;
    }
}

void sign_dead_ends(DressRun& run, const landmarks::RoadGrid& roads, const worldgen::StreetCrossings& streets) {
    const eng::Handle<eng::Mesh> diamond = run.add(dead_end_sign_mesh(true));
    const eng::Handle<eng::Mesh> square = run.add(dead_end_sign_mesh(false));
    for (const worldgen::SignSpot& spot : worldgen::dead_end_sign_spots(run.layout, streets)) {
        const glm::vec3 p = spot.position;
        if (roads.near_road(p.x, p.z, kOnAnotherRoad) || within(run.sign_spots, p, kSignSpacing)) continue;
        const bool no_town = spot.town < 0 || static_cast<std::uint64_t>(spot.town) >= run.layout.towns.size();
        const bool american = no_town || american_culture(run.layout.towns[static_cast<std::size_t>(spot.town)].culture);
        spawn_roadside_piece(run.sign_material, run.commands, american ? diamond : square,
                             {p.x, sign_height(run.layout, p), p.z}, -spot.facing.x, -spot.facing.z,
                             raised(eng::Collider::cylinder(0.05f, 2.4f), 1.2f), "Dead end sign");
        run.sign_spots.push_back(p);
        ++run.placed.dead_end_signs;
        eng::log_debug("[roads] dead-end sign at {:.1f}, {:.1f}, {:.1f}", p.x, p.y, p.z);
    }
}

bool round_place_at(const worldgen::IslandLayout& layout, std::size_t road, bool last_end) {
    for (const worldgen::RoundPlace& place : layout.round_places)
        if (place.road == road && place.at_end == (last_end ? 1u : 0u)) return true;
    return false;
}

}  // namespace

void sign_streets(DressRun& run) {
    const worldgen::StreetCrossings streets = worldgen::street_crossings(run.layout);
    sign_junctions(run, run.roads, streets);
    sign_dead_ends(run, run.roads, streets);
    close_dead_ends(run);
}

void close_dead_ends(DressRun& run) {
    const worldgen::IslandLayout& layout = run.layout;
    const std::vector<worldgen::JoinBox> boxes = worldgen::join_boxes(layout);
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& street = layout.roads[i];
        if (!street.has_pavement || street.points.size() < 2) continue;
        for (const bool last_end : {false, true}) {
            const glm::vec3 end = last_end ? street.points.back() : street.points.front();
            const glm::vec3 next = last_end ? street.points[street.points.size() - 2] : street.points[1];
            const glm::vec2 d = ground_unit(end - next, {0.0f, 0.0f});
            if (d == glm::vec2{0.0f}) continue;
            if (round_place_at(layout, i, last_end) || worldgen::street_end_joined(layout, boxes, i, end)) continue;
            const std::optional<BarrierLayout> barrier = barrier_layout(street.half_width);
            if (!barrier) continue;
            spawn_roadside_piece(run.sign_material, run.commands, run.add(barrier_mesh(*barrier)),
                                 {end.x - 0.6f * d.x, end.y + 0.03f, end.z - 0.6f * d.y}, -d.x, -d.y,
                                 raised(eng::Collider::cuboid(barrier->width, 1.0f, 0.2f), 0.8f), "Road closed");
            ++run.placed.dead_end_barriers;
        }
    }
}

}  // namespace roadside

// The interstate's dressing: the welcome gantry past the strait, the destination gantries near
// both ends, joke billboards in the open country and the portal where the road runs off the
// generated world. One stream of the world seed runs through the whole scenery pass.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "landmarks/landmarks.h"
#include "mainland/scenery.h"
#include "worldgen/queries.h"
#include "worldgen/roadside.h"

namespace mainland {
namespace {

using desert::linear;

constexpr float kWideRoad = 6.0f;  // half widths above this are the interstate's
constexpr float kGantryReach = 320.0f;
constexpr float kBillboardMargin = 260.0f;
// A destination gantry this close along the road to one already standing the same way round would
// hide it (its board in front of the other's letters).
constexpr float kGantryGap = 60.0f;

constexpr std::array<std::string_view, 12> kBillboards{
    "EAT AT DINER|IT'S A DINER",        "YOU ARE HERE|PROBABLY",     "BUY LAND|IT'S BIGGER HERE",
    "DORVEL YORK|50% MORE DORVEL",      "LAWYER?|PROBABLY",          "PIE|12 KM",
    "JESUS THE PLUMBER|FIXES ANYTHING", "WORLD'S OKAYEST|MUSEUM",    "DON'T LOOK|AT THIS SIGN",
    "CACTUS FOR SALE|DO NOT HUG",       "MOTEL DORVEL|WE HAVE BEDS", "SLOW DOWN|OR DON'T"};

glm::vec4 sign_green() { return linear(0.05f, 0.36f, 0.16f); }
glm::vec4 sign_white() { return linear(0.96f, 0.96f, 0.94f); }

glm::vec4 board_colour(std::uint64_t pick) {
    switch (pick & 3u) {
        case 0: return linear(0.98f, 0.85f, 0.2f);
        case 1: return linear(0.95f, 0.95f, 0.92f);
        case 2: return linear(0.2f, 0.5f, 0.9f);
        default: return linear(0.9f, 0.25f, 0.2f);
    }
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        lines.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) return lines;
        start = bar + 1;
    }
}

void gantry_at(SceneryPass& pass, const worldgen::Road& road, float s, bool reversed,
               const std::vector<std::string>& lines, glm::vec4 board, glm::vec4 text) {
    const worldgen::RoadPoint rp = worldgen::road_point_at(road, s);
    add_sign_gantry(pass.plan.signs, pass.plan.sign_solids, pass.layout, rp.point,
                    reversed ? -rp.direction : rp.direction, road.half_width, lines, board, text);
    pass.plan.gantry_sites.push_back(rp.point);
    pass.road_gantries.emplace_back(s, reversed);
    ++pass.plan.gantries;
}

void welcome_gantry(SceneryPass& pass, const worldgen::Road& road) {
    if (road.points.empty() || !(road.points.front().x < desert::kWest)) return;
    for (std::size_t i = 0; i < road.points.size(); ++i) {
        const glm::vec3& p = road.points[i];
        const float g = worldgen::height_at(pass.layout, p.x, p.z);
        if (!(p.x > 1084.0f && g > 1.5f && p.y - g < 1.5f)) continue;
        const float from = (i < road.lengths.size() ? road.lengths[i] : 0.0f) + 30.0f;
        if (const std::optional<float> s = find_roadside_spot(pass.layout, road, from, true))
            gantry_at(pass, road, *s, false, {"THE MAINLAND", "IT'S BIGGER"}, linear(0.75f, 0.3f, 0.12f), sign_white());
        return;
    }
}

bool crowded(const SceneryPass& pass, float s, bool reversed) {
    return std::any_of(pass.road_gantries.begin(), pass.road_gantries.end(), [&](const std::pair<float, bool>& g) {
        return g.second == reversed && std::abs(g.first - s) < kGantryGap;
    });
}

void destination_gantries(SceneryPass& pass, const worldgen::Road& road, float length) {
    if (!(length > 600.0f)) return;
    const std::optional<float> ahead = find_roadside_spot(pass.layout, road, length - kGantryReach, true);
    if (ahead && !crowded(pass, *ahead, false))
        gantry_at(pass, road, *ahead, false, {road_end_name(pass.layout, road.to), kilometres(length - *ahead)},
                  sign_green(), sign_white());
    const std::optional<float> behind = find_roadside_spot(pass.layout, road, kGantryReach, false);
    if (behind && !crowded(pass, *behind, true))
        gantry_at(pass, road, *behind, true, {road_end_name(pass.layout, road.from), kilometres(*behind)},
                  sign_green(), sign_white());
}

void billboards(SceneryPass& pass, const worldgen::Road& road, float length) {
    const worldgen::IslandLayout& layout = pass.layout;
    const float h = road.half_width;
    const glm::vec4 post = linear(0.45f, 0.32f, 0.2f);
    float d = kBillboardMargin;
    while (d < length - kBillboardMargin) {
        const worldgen::RoadPoint rp = worldgen::road_point_at(road, d);
        const glm::vec3 P = rp.point;
        d += 380.0f + 240.0f * pass.stream.u();
        if (near_any_town(layout, {P.x, P.z}, 60.0f) || std::abs(P.y - worldgen::height_at(layout, P.x, P.z)) > 1.0f ||
            P.x > desert::kEast || P.x <= desert::kWest)
            continue;
        glm::vec2 side = billboard_side(rp.direction);
        if (!(pass.stream.u() < 0.5f)) side = -side;
        const glm::vec3 p{side.x, 0.0f, side.y};
        const glm::vec2 B = glm::vec2{P.x, P.z} + side * (h + 16.0f);
        const float g = worldgen::height_at(layout, B.x, B.y);
        if (pass.reach.near_road(B.x, B.y, 3.0f)) continue;
        const std::string_view text = kBillboards[pass.stream.m() % kBillboards.size()];
        const glm::vec4 board = board_colour(pass.stream.m());
        const glm::vec4 ink = dark_text_on(board) ? linear(0.08f, 0.08f, 0.1f) : linear(0.97f, 0.97f, 0.95f);
        const glm::quat facing = desert::arc_from_z(p);
        const glm::vec3 base{B.x, g, B.y};
        for (const float k : {-1.0f, 1.0f}) {
            const glm::vec3 centre = base + k * 3.8f * glm::vec3{p.z, 0.0f, -p.x} + glm::vec3{0.0f, 3.5f, 0.0f};
            const glm::vec3 half{0.15f, 3.5f, 0.15f};
            meshgen::add_box(pass.plan.signs, centre, half, desert::kNoTurn, post, 1.0f);
            pass.plan.sign_solids.push_back({centre, desert::kNoTurn, false, half});
        }
        meshgen::add_box(pass.plan.signs, base + glm::vec3{0.0f, 6.2f, 0.0f}, {4.6f, 1.9f, 0.1f}, facing, board, 1.0f);
        const std::vector<landmarks::SignLine> sized =
            landmarks::layout_sign_lines(split_lines(text), 8.4f, 3.2f, 0.14f);
        landmarks::add_block_text(pass.plan.signs, sized, base - 0.11f * p + glm::vec3{0.0f, 6.2f, 0.0f},
                                  {-p.z, 0.0f, p.x}, desert::kUp, 0.04f, {ink});
        ++pass.plan.billboards;
    }
}

void closed_portal(SceneryPass& pass, const worldgen::Road& road) {
    if (road.to != worldgen::open_end || road.points.empty()) return;
    const std::size_t n = road.points.size();
    const glm::vec3 E = road.points.back();
    const glm::vec3 back = road.points[n >= 4 ? n - 4 : 0];
    glm::vec3 d{1.0f, 0.0f, 0.0f};
    const glm::vec2 run{E.x - back.x, E.z - back.z};
    const float len = glm::length(run);
    if (len > 0.0f && std::isfinite(len)) d = glm::vec3{run.x / len, 0.0f, run.y / len};
    const glm::vec3 w{-d.z, 0.0f, d.x};
    const float h = road.half_width;
    const float y0 = E.y;
    const glm::quat q = desert::about_y(std::atan2(-d.x, -d.z));
    const glm::vec4 concrete = linear(0.62f, 0.6f, 0.57f);
    meshgen::MeshBuilder& mesh = pass.plan.signs;
    auto& solids = pass.plan.sign_solids;
    auto level = [](glm::vec3 p, float y) { return glm::vec3{p.x, y, p.z}; };

    const glm::vec3 M = E + 18.0f * d;
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 wall = level(M + side * (h + 3.5f) * w, y0 + 5.0f);
        meshgen::add_box(mesh, wall, {2.0f, 5.0f, 14.0f}, q, concrete, 1.0f);
        solids.push_back({wall, q, false, {2.0f, 5.0f, 14.0f}});
    }
    const glm::vec3 roof = level(M, y0 + 11.5f);
    meshgen::add_box(mesh, roof, {h + 5.5f, 1.5f, 14.0f}, q, concrete, 1.0f);
    solids.push_back({roof, q, false, {h + 5.5f, 1.5f, 14.0f}});
    meshgen::add_box(mesh, level(M, y0 + 5.0f), {h + 1.5f, 5.0f, 12.0f}, q, linear(0.02f, 0.02f, 0.025f), 1.0f);

    const glm::vec3 bar = E + 3.0f * d;
    const float across = 2.0f * h + 3.0f;
    for (int i = 0; i < 8; ++i) {
        const float o = (static_cast<float>(i) + 0.5f) * across / 8.0f - (h + 1.5f);
        const glm::vec4 stripe = i % 2 == 1 ? linear(0.97f, 0.97f, 0.95f) : linear(0.95f, 0.25f, 0.1f);
        meshgen::add_box(mesh, level(bar + o * w, y0 + 1.2f), {across / 16.0f, 0.35f, 0.08f}, q, stripe, 1.0f);
    }
    solids.push_back({bar + glm::vec3{0.0f, 1.2f, 0.0f}, q, false, {h + 1.5f, 1.2f, 0.2f}});

    const std::vector<landmarks::SignLine> sized = landmarks::layout_sign_lines(
        {"INTERSTATE 0 CLOSED", "THE REST OF THE WORLD", "IS STILL LOADING"}, across + 4.0f, 2.6f, 0.14f);
    landmarks::add_block_text(mesh, sized, level(E + 3.9f * d, y0 + 11.5f), w, desert::kUp, 0.05f,
                              {linear(0.1f, 0.1f, 0.1f)});
    ++pass.plan.portals;
}

}  // namespace

SceneryStream scenery_stream(std::uint64_t world_seed) {
    const std::uint64_t s = ((world_seed ^ 0x3A1ull) * 0x2545F4914F6CDD1Dull) ^ 0x9E377984503E6E9Eull;
    return SceneryStream{SplitMix64{s + 0x9E3779B97F4A7C15ull}, 0};
}

SceneryPass::SceneryPass(const worldgen::IslandLayout& world)
    : layout(world), reach(world), stream(scenery_stream(world.seed)) {
    plan.scrub.resize(kScrubChunks);
}

std::vector<std::size_t> region_roads(const worldgen::IslandLayout& layout) {
    std::vector<std::size_t> out;
    for (std::size_t i = layout.island_road_count; i < layout.roads.size(); ++i)
        if (!layout.roads[i].has_pavement) out.push_back(i);
    return out;
}

std::string road_end_name(const worldgen::IslandLayout& layout, std::int64_t town) {
    if (town < 0 || static_cast<std::uint64_t>(town) >= layout.towns.size()) return "THE MOUNTAINS";
    return layout.towns[static_cast<std::size_t>(town)].name;
}

std::string kilometres(float metres) {
    const auto tenths = eng::round_to<std::int64_t>(metres / 100.0f);
    const std::uint64_t whole =
        tenths < 0 ? 0u - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    return fmt::format("{}{}.{} KM", tenths < 0 ? "-" : "", whole / 10, whole % 10);
}

bool near_any_town(const worldgen::IslandLayout& layout, glm::vec2 at, float margin) {
    for (const worldgen::Town& t : layout.towns)
        if (glm::length(at - t.centre) < t.radius + margin) return true;
    return false;
}

glm::vec2 billboard_side(glm::vec3 direction) {
    const float len = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return {-1.0f, 0.0f};
    return glm::vec2{-direction.z, direction.x} / len;
}

bool dark_text_on(glm::vec4 board) { return board.b > 0.8f || (board.b < 0.3f && board.r > 0.85f); }

void dress_road(SceneryPass& pass, const worldgen::Road& road) {
    const float length = road.lengths.empty() ? 0.0f : road.lengths.back();
    pass.road_gantries.clear();
    welcome_gantry(pass, road);
    destination_gantries(pass, road, length);
    billboards(pass, road, length);
    closed_portal(pass, road);
}

SceneryPlan plan_mainland_scenery(const worldgen::IslandLayout& layout) {
    SceneryPass pass(layout);
    if (layout.island_road_count >= layout.roads.size()) return std::move(pass.plan);
    const std::vector<std::size_t> roads = region_roads(layout);
    for (const std::size_t r : roads)
        pass.plan.bridges.emplace_back(r, layout.roads[r].half_width > kWideRoad ? "Interstate 0" : "the Mainland");
    for (const std::size_t r : roads)
        if (layout.roads[r].half_width > kWideRoad) dress_road(pass, layout.roads[r]);
    scatter_desert(pass);
    for (std::size_t t = layout.island_town_count; t < layout.towns.size(); ++t) dress_town(pass, t);
    return std::move(pass.plan);
}

}  // namespace mainland

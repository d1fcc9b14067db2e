// Where the landmarks stand: every site chosen from the world seed when play begins,
// stage by stage, each stage keeping clear of what the stages before it placed.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "engine/log.h"
#include "engine/numeric.h"
#include "gnome_spots/gnome_spots.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"

namespace landmarks {
namespace {

using worldgen::IslandLayout;

constexpr float kPlanTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kTurbineYaw = 1.2237347f;
constexpr float kWindmillYaw = -1.9178579f;

constexpr std::array<std::array<std::string_view, 2>, 20> kBillboardTexts{{
    {"COWS ARE", "WATCHING"},
    {"YOU ARE DOING", "GREAT!"},
    {"THIS IS A", "BILLBOARD"},
    {"HONK IF YOU'RE", "DORVEL"},
    {"EVERYTHING", "IS FINE"},
    {"SPEED LIMIT:", "YES"},
    {"NEED MILK?", "WE GOT COWS"},
    {"NOT A GLITCH.", "A FEATURE."},
    {"DRIVE DORVELLY", "(PLEASE)"},
    {"50 GNOMES.", "ZERO CLUES."},
    {"YOUR AD HERE", "NO, REALLY"},
    {"MOO.", "- A COW"},
    {"SMILE! PRESS P", "FOR A PHOTO"},
    {"HAVE YOU TRIED", "THE BATHTUB?"},
    {"PRESS M FOR", "MOO JAZZ"},
    {"LOST? ESC >", "I'M STUCK"},
    {"YOU LOOK", "DORVEL TODAY"},
    {"BUY LAND!", "IT'S RIGHT HERE"},
    {"TREES: PLEASE", "STOP PUNCHING"},
    {"CAUTION:", "PHYSICS"},
}};

constexpr std::array<std::string_view, 9> kGreetings{
    "WELCOME TO",    "YOKOSO",        "BENVENUTI A",       "WELKOM IN",     "BON BINI NA",
    "WELCOME TO",    "HOWDY! WELCOME TO", "VELKOMMEN TIL", "WILLKOMMEN IN",
};

constexpr std::array<std::string_view, 10> kPopulationJokes{
    "POP: 12 & A COW", "POP: ABOUT 40",   "POP: YES",     "EST. TUESDAY",       "POP: 3 (+ COWS)",
    "HOME OF NOTHING", "NO TWIN TOWN",    "DRIVE DORVELLY", "POP: UNCLEAR",     "EST. RECENTLY",
};

float radius_of(LandmarkKind kind) {
    switch (kind) {
        case LandmarkKind::Lighthouse: return 15.0f;
        case LandmarkKind::Turbine: return 4.0f;
        case LandmarkKind::Windmill: return 7.0f;
        case LandmarkKind::FerrisWheel: return 17.0f;
        case LandmarkKind::Donut: return 4.0f;
        case LandmarkKind::Billboard: return 6.0f;
        case LandmarkKind::Welcome: return 3.5f;
        case LandmarkKind::Cannon: return 8.0f;
        case LandmarkKind::ZiplineTop: return 6.0f;
        case LandmarkKind::ZiplineBottom: return 7.0f;
        case LandmarkKind::Clearance: return 7.5f;
    }
    return 0.0f;
}

float flat_distance(glm::vec2 a, glm::vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool heads(SplitMix64& rng) { return rng.next_unit() < 0.5f; }
float random_side(SplitMix64& rng) { return heads(rng) ? 1.0f : -1.0f; }

glm::vec2 island_point(SplitMix64& rng) {
    const float x = rng.next_unit() * 1843.2f - 921.6f;
    const float z = rng.next_unit() * 1843.2f - 921.6f;
    return {x, z};
}

// Level enough to stand on: the ground's normal leans less than the limit's cosine allows.
bool flat_enough(const IslandLayout& l, float x, float z, float limit) {
    const float dx = worldgen::height_at(l, x - 2.0f, z) - worldgen::height_at(l, x + 2.0f, z);
    const float dz = worldgen::height_at(l, x, z - 2.0f) - worldgen::height_at(l, x, z + 2.0f);
    return 4.0f / std::sqrt(dx * dx + 16.0f + dz * dz) > limit;
}

bool clear_of_towns(const IslandLayout& l, glm::vec2 p, float margin) {
    return std::all_of(l.towns.begin(), l.towns.end(),
                       [&](const worldgen::Town& t) { return flat_distance(t.centre, p) >= t.radius + margin; });
}

// The unit sideways direction of a road heading `d`, on the ground plane; none for a
// heading straight up or down.
std::optional<glm::vec2> sideways(glm::vec3 d) {
    const glm::vec2 p{-d.z, d.x};
    const float len = glm::length(p);
    if (!(len > 0.0f)) return std::nullopt;
    return p / len;
}

// The sites placed so far, with the room each claims as the site test wants it.
class Plan {
public:
    Plan(const IslandLayout& island, const RoadGrid& roads, std::span<const glm::vec2> gnomes)
        : island_(island), roads_(roads), gnomes_(gnomes) {}

    bool clear(glm::vec2 p, float d, float e, float m) const {
        return site_is_clear(island_, roads_, gnomes_, placed_, p.x, p.y, d, e, m);
    }
    void add(LandmarkSite site) {
        placed_.push_back({{site.position.x, site.position.z}, site.radius});
        sites.push_back(std::move(site));
    }
    void add(LandmarkKind kind, glm::vec2 p, float y, float yaw, std::vector<std::string> lines = {}) {
        add({std::move(lines), {p.x, y, p.y}, yaw, radius_of(kind), kind});
    }
    void add(LandmarkKind kind, glm::vec2 p, float yaw, std::vector<std::string> lines = {}) {
        add(kind, p, worldgen::height_at(island_, p.x, p.y), yaw, std::move(lines));
    }
    std::size_t count(LandmarkKind kind) const {
        return static_cast<std::size_t>(
            std::count_if(sites.begin(), sites.end(), [&](const LandmarkSite& s) { return s.kind == kind; }));
    }

    std::vector<LandmarkSite> sites;

private:
    const IslandLayout& island_;
    const RoadGrid& roads_;
    std::span<const glm::vec2> gnomes_;
    std::vector<PlacedItem> placed_;
};

// ---- the island's own

void place_lighthouse(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    std::optional<glm::vec2> best;
    float best_score = 0.0f, best_yaw = 0.0f;
    for (int t = 0; t < 8000; ++t) {
        const glm::vec2 p = island_point(rng);
        const float h = worldgen::height_at(l, p.x, p.y);
        if (!(h >= 2.0f && h < 16.0f)) continue;
        int sea = 0;
        float sum_cos = 0.0f, sum_sin = 0.0f;
        for (int k = 0; k < 16; ++k) {
            const float a = static_cast<float>(k) / 16.0f * kPlanTau;
            const float c = std::cos(a), s = std::sin(a);
            if (worldgen::height_at(l, p.x + 50.0f * c, p.y + 50.0f * s) < -0.5f) {
                ++sea;
                sum_cos += c;
                sum_sin += s;
            }
        }
        if (sea < 7) continue;
        const float score = static_cast<float>(sea) + 0.05f * h;
        if (best && !(score > best_score)) continue;
        if (!plan.clear(p, 5.0f, 2.5f, 8.0f)) continue;
        best = p;
        best_score = score;
        best_yaw = std::atan2(-sum_cos, -sum_sin);
    }
    if (best) plan.add(LandmarkKind::Lighthouse, *best, best_yaw);
}

void place_wind_farm(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    struct Candidate {
        glm::vec2 p;
        float h;
    };
    std::vector<Candidate> candidates;
    for (int t = 0; t < 6000; ++t) {
        const glm::vec2 p = island_point(rng);
        const float h = worldgen::height_at(l, p.x, p.y);
        if (!(h >= 22.0f && h < 120.0f) || !flat_enough(l, p.x, p.y, 0.93f)) continue;
        const worldgen::GroundKind g = worldgen::ground_kind_at(l, p.x, p.y);
        if (g == worldgen::GroundKind::Grass || g == worldgen::GroundKind::Dirt) candidates.push_back({p, h});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.h > b.h; });
    std::vector<glm::vec2> turbines;
    for (const Candidate& c : candidates) {
        if (turbines.size() >= 5) break;
        if (!turbines.empty() && flat_distance(c.p, turbines.front()) > 280.0f) continue;
        if (std::any_of(turbines.begin(), turbines.end(), [&](glm::vec2 t) { return flat_distance(c.p, t) < 48.0f; }))
            continue;
        if (!plan.clear(c.p, 3.0f, 2.5f, 6.0f)) continue;
        turbines.push_back(c.p);
        plan.add(LandmarkKind::Turbine, c.p, c.h, kTurbineYaw);
    }
}

glm::vec2 around(const worldgen::Town& town, SplitMix64& rng, float near, float spread) {
    const float angle = rng.next_unit() * kPlanTau;
    const float distance = near + spread * rng.next_unit() + town.radius;
    return town.centre + distance * glm::vec2{std::cos(angle), std::sin(angle)};
}

void place_windmill(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    for (const worldgen::Town& town : l.towns)
        for (int t = 0; t < 60; ++t) {
            const glm::vec2 p = around(town, rng, 25.0f, 45.0f);
            if (worldgen::occupied_at(l, p.x, p.y) != 0 || !plan.clear(p, 5.0f, 1.5f, 8.0f)) continue;
            plan.add(LandmarkKind::Windmill, p, kWindmillYaw);
            return;
        }
}

void place_big_wheel(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    std::vector<const worldgen::Town*> towns;
    for (const worldgen::Town& t : l.towns) towns.push_back(&t);
    std::stable_sort(towns.begin(), towns.end(),
                     [](const worldgen::Town* a, const worldgen::Town* b) { return a->radius > b->radius; });
    for (const worldgen::Town* town : towns)
        for (int t = 0; t < 80; ++t) {
            const glm::vec2 p = around(*town, rng, 14.0f, 36.0f);
            if (!plan.clear(p, 8.5f, 1.2f, 10.0f)) continue;
            plan.add(LandmarkKind::FerrisWheel, p, std::atan2(p.x - town->centre.x, p.y - town->centre.y));
            return;
        }
}

// Country roads long enough to stand something beside, not the islets' bridges.
std::vector<const worldgen::Road*> roadside_roads(const IslandLayout& l) {
    std::vector<const worldgen::Road*> out;
    for (const worldgen::Road& r : l.roads)
        if (!r.has_pavement && r.from != worldgen::islet_end && worldgen::total_length(r) > 100.0f) out.push_back(&r);
    return out;
}

struct RoadSpot {
    const worldgen::Road* road;
    worldgen::RoadPoint at;
};

RoadSpot roadside_spot(std::span<const worldgen::Road* const> roads, SplitMix64& rng, float end_gap) {
    const worldgen::Road* road = roads[rng.next_u64() % roads.size()];
    const float length = worldgen::total_length(*road);
    const float s = (length - 2.0f * end_gap) * rng.next_unit() + end_gap;
    return {road, worldgen::road_point_at(*road, s)};
}

void place_donut(const IslandLayout& l, std::span<const worldgen::Road* const> roads, SplitMix64& rng, Plan& plan) {
    if (roads.empty()) return;
    for (int t = 0; t < 600; ++t) {
        const RoadSpot spot = roadside_spot(roads, rng, 20.0f);
        const glm::vec2 at{spot.at.point.x, spot.at.point.z};
        const std::optional<worldgen::TownDistance> near = worldgen::nearest_town(l, at.x, at.y);
        if (!near) continue;
        const float r = l.towns[near->town].radius;
        if (!(near->distance >= r + 15.0f && near->distance <= r + 90.0f)) continue;
        const float side = random_side(rng);
        const std::optional<glm::vec2> p = sideways(spot.at.direction);
        if (!p) continue;
        const glm::vec2 site = at + side * *p * (spot.road->half_width + 7.0f);
        if (!plan.clear(site, 2.5f, 2.0f, 3.0f)) continue;
        plan.add(LandmarkKind::Donut, site, std::atan2(-side * p->x, -side * p->y));
        return;
    }
}

void place_billboards(const IslandLayout& l, std::span<const worldgen::Road* const> roads, SplitMix64& rng,
                      Plan& plan) {
    std::array<std::size_t, kBillboardTexts.size()> texts{};
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = i;
    for (std::size_t i = texts.size() - 1; i >= 1; --i) std::swap(texts[i], texts[rng.next_u64() % (i + 1)]);
    if (roads.empty()) return;

    std::vector<glm::vec2> boards;
    for (int t = 0; t < 800 && boards.size() < 12; ++t) {
        const RoadSpot spot = roadside_spot(roads, rng, 30.0f);
        const glm::vec2 at{spot.at.point.x, spot.at.point.z};
        if (!clear_of_towns(l, at, 30.0f)) continue;
        const float side = random_side(rng);
        const std::optional<glm::vec2> p = sideways(spot.at.direction);
        if (!p) continue;
        const glm::vec2 site = at + side * *p * (spot.road->half_width + 9.0f);
        if (std::any_of(boards.begin(), boards.end(), [&](glm::vec2 b) { return flat_distance(b, site) < 220.0f; }))
            continue;
        if (!plan.clear(site, 4.5f, 2.5f, 5.0f)) continue;
        const auto& text = kBillboardTexts[texts[boards.size()]];
        const float o = random_side(rng);
        const glm::vec2 d{spot.at.direction.x, spot.at.direction.z};
        const glm::vec2 facing = 0.45f * o * d - side * *p;
        boards.push_back(site);
        plan.add(LandmarkKind::Billboard, site, std::atan2(facing.x, facing.y),
                 {std::string(text[0]), std::string(text[1])});
    }
}

// A welcome sign's spot: where a country road crosses the ring 16 m outside the town,
// on the right of the traffic heading in. `fits` says whether the spot will do.
struct SignSpot {
    glm::vec2 site;
    float yaw;
};

template <typename Fits>
std::optional<SignSpot> find_sign_spot(const IslandLayout& l, const worldgen::Town& town, Fits&& fits) {
    const float ring = town.radius + 16.0f;
    for (const worldgen::Road& road : l.roads) {
        if (road.has_pavement) continue;
        const float length = worldgen::total_length(road);
        for (float s = 4.0f; s < length - 4.0f; s += 2.0f) {
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const glm::vec2 p{at.point.x, at.point.z};
            if (!(std::fabs(flat_distance(p, town.centre) - ring) <= 1.5f)) continue;
            const glm::vec3 d = at.direction;
            const glm::vec2 inward = town.centre - p;
            const float sigma = inward.x * d.x + inward.y * d.z > 0.0f ? 1.0f : -1.0f;
            const std::optional<glm::vec2> side = sideways(d);
            if (!side) continue;
            const float yaw = std::atan2(-sigma * d.x, -sigma * d.z);
            if (const std::optional<glm::vec2> site = fits(p, sigma * *side, road.half_width))
                return SignSpot{*site, yaw};
        }
    }
    return std::nullopt;
}

std::vector<std::string> welcome_lines(const worldgen::Town& town, SplitMix64& rng) {
    const std::string_view greeting = town.culture < kGreetings.size() ? kGreetings[town.culture] : kGreetings[0];
    const std::string_view joke = kPopulationJokes[rng.next_u64() % kPopulationJokes.size()];
    return {std::string(greeting), town.name, std::string(joke)};
}

void place_welcome_signs(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    for (const worldgen::Town& town : l.towns) {
        const std::optional<SignSpot> spot =
            find_sign_spot(l, town, [&](glm::vec2 p, glm::vec2 right, float half_width) -> std::optional<glm::vec2> {
                const glm::vec2 site = p + right * (half_width + 4.5f);
                if (!plan.clear(site, 2.6f, 2.0f, 2.0f)) return std::nullopt;
                return site;
            });
        if (spot) plan.add(LandmarkKind::Welcome, spot->site, spot->yaw, welcome_lines(town, rng));
    }
}

void place_cannons(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    std::vector<glm::vec2> cannons;
    const glm::vec2 start{l.spawn_point.x, l.spawn_point.z};
    for (int t = 0; t < 4000 && cannons.size() < 3; ++t) {
        glm::vec2 p;
        if (t < 2000) {
            const float angle = rng.next_unit() * kPlanTau;
            const float distance = 30.0f + 190.0f * rng.next_unit();
            p = start + distance * glm::vec2{std::cos(angle), std::sin(angle)};
        } else {
            p = island_point(rng);
        }
        if (worldgen::occupied_at(l, p.x, p.y) != 0) continue;
        if (std::any_of(cannons.begin(), cannons.end(), [&](glm::vec2 c) { return flat_distance(c, p) < 300.0f; }))
            continue;
        if (!plan.clear(p, 4.0f, 1.0f, 6.0f)) continue;
        const float a0 = rng.next_unit() * kPlanTau;
        for (int k = 0; k < 16; ++k) {
            const float a = a0 + static_cast<float>(k) / 16.0f * kPlanTau;
            if (!cannon_shot_lands_well(l, p, a)) continue;
            cannons.push_back(p);
            plan.add(LandmarkKind::Cannon, p, std::atan2(-std::cos(a), -std::sin(a)));
            break;
        }
    }
}

void place_ziplines(const IslandLayout& l, SplitMix64& rng, Plan& plan) {
    int tops = 0;
    for (int t = 0; t < 4000 && tops < 2; ++t) {
        const glm::vec2 top = island_point(rng);
        const float h1 = worldgen::height_at(l, top.x, top.y);
        if (!(h1 >= 30.0f && h1 < 150.0f) || !plan.clear(top, 4.0f, 1.2f, 6.0f)) continue;
        const float a = rng.next_unit() * kPlanTau;
        const float length = 130.0f + 100.0f * rng.next_unit();
        const glm::vec2 direction{std::cos(a), std::sin(a)};
        const glm::vec2 bottom = top + length * direction;
        const float h2 = worldgen::height_at(l, bottom.x, bottom.y);
        if (!(h2 >= 1.5f && h1 - h2 >= 15.0f) || !plan.clear(bottom, 4.0f, 1.5f, 6.0f)) continue;
        bool clear = true;
        for (int k = 3; k <= 47 && clear; ++k) {
            const float f = static_cast<float>(k) / 50.0f;
            const glm::vec2 p = top + f * (bottom - top);
            const float cable = (h1 + 10.0f) + f * ((h2 + 3.2f) - (h1 + 10.0f));
            clear = cable - worldgen::height_at(l, p.x, p.y) > 4.5f &&
                    std::all_of(l.towns.begin(), l.towns.end(), [&](const worldgen::Town& town) {
                        return flat_distance(town.centre, p) > town.radius + 10.0f;
                    });
        }
        if (!clear) continue;
        for (LandmarkSite& site : zipline_sites(l, {top, h1, direction, length, h2})) plan.add(std::move(site));
        ++tops;
    }
}

// ---- the regions

void place_regional_welcome_signs(const IslandLayout& world, const RoadGrid& roads, Plan& plan) {
    SplitMix64 rng{world.seed ^ 0x9E3779B97CEB4209ull};
    for (std::size_t i = world.island_town_count; i < world.towns.size(); ++i) {
        const worldgen::Town& town = world.towns[i];
        const std::optional<SignSpot> spot = find_sign_spot(
            world, town, [&](glm::vec2 p, glm::vec2 right, float half_width) -> std::optional<glm::vec2> {
                // The woods' verges are wider: the sign stands back from the trees' road edge.
                const bool woods = p.x > 5120.0f;
                const glm::vec2 site = p + right * (half_width + (woods ? 6.5f : 4.5f));
                if (roads.near_road(site.x, site.y, woods ? 6.0f : 1.5f)) return std::nullopt;
                if (!(worldgen::height_at(world, site.x, site.y) > 1.0f)) return std::nullopt;
                return site;
            });
        if (!spot) continue;
        plan.add(LandmarkKind::Welcome, spot->site, worldgen::height_at(world, spot->site.x, spot->site.y), spot->yaw,
                 welcome_lines(town, rng));
    }
}

float north_ridge_x(std::uint32_t s, float z) {
    const float f = noise2(0.0035f * z, 1.3f, s + 1u) + 0.5f * noise2(0.007f * z, 2.6f, s + 1014u) +
                    0.25f * noise2(0.014f * z, 5.2f, s + 2027u);
    return 3072.0f + 1050.0f + 240.0f * std::sin(0.0021f * z + 0.7f) + 60.0f * f / 1.75f;
}

bool near_slope_ring(glm::vec2 p) {
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 0.785f;
        if (north::on_ski_slope(p.x + 12.0f * std::cos(a), p.y + 12.0f * std::sin(a))) return true;
    }
    return false;
}

void place_north_zipline(const IslandLayout& world, const RoadGrid& roads, Plan& plan) {
    SplitMix64 rng{world.seed ^ 0x9E3779B97F6BAB0Bull};
    const auto noise_seed = static_cast<std::uint32_t>(world.seed ^ 0x5A04F12ull);
    const float x_max = 2.0f * static_cast<float>(world.grid_width - 1) - 1024.0f;
    const float z_max = 2.0f * static_cast<float>(world.grid_rows - 1) - 1024.0f;
    const auto h = [&](glm::vec2 p) { return worldgen::height_at(world, p.x, p.y); };
    for (int t = 0; t < 6000; ++t) {
        const float z = 1400.0f * rng.next_unit() - 700.0f;
        const float sigma = random_side(rng);
        const glm::vec2 top{north_ridge_x(noise_seed, z) + sigma * (200.0f + 120.0f * rng.next_unit()), z};

        const float p = std::pow(smoothstep(std::clamp((z + 950.0f) / 1930.0f, 0.0f, 1.0f)), 1.6f);
        const float h1 = h(top);
        if (!(h1 >= 95.0f * p + 103.0f && h1 < 95.0f * p + 208.0f)) continue;
        if (!(top.x > -1024.0f && top.y > -1024.0f && top.x < x_max && top.y < z_max)) continue;
        bool level = true;
        for (int k = 0; k < 8 && level; ++k) {
            const float a = static_cast<float>(k) * 0.785f;
            level = std::fabs(h(top + 4.0f * glm::vec2{std::cos(a), std::sin(a)}) - h1) <= 1.6f;
        }
        if (!level || roads.near_road(top.x, top.y, 8.0f) || !clear_of_towns(world, top, 20.0f)) continue;

        const float w = 0.6f * rng.next_unit() - 0.3f;
        const float length = 170.0f + 90.0f * rng.next_unit();
        const glm::vec2 direction = glm::normalize(glm::vec2{-sigma, w});
        const glm::vec2 bottom = top + length * direction;
        const float h2 = h(bottom);
        if (!(h1 - h2 >= 20.0f) || roads.near_road(bottom.x, bottom.y, 6.0f) || !clear_of_towns(world, bottom, 10.0f))
            continue;
        bool clear = true;
        for (int k = 0; k < 50 && clear; ++k) {
            const float f = static_cast<float>(k) / 50.0f;
            const glm::vec2 q = top + f * (bottom - top);
            const float cable = (h1 + 10.0f) + f * ((h2 + 3.2f) - (h1 + 10.0f));
            if (k >= 3 && k <= 47 && !(cable - h(q) > 4.5f)) clear = false;
            if (north::on_ski_slope(q.x, q.y)) clear = false;
        }
        if (!clear || north::on_ski_slope(bottom.x, bottom.y) || near_slope_ring(top) || near_slope_ring(bottom))
            continue;

        for (LandmarkSite& site : zipline_sites(world, {top, h1, direction, length, h2})) plan.add(std::move(site));
        eng::log_info("The North: a zipline from ({:.1f}, {:.1f}, {:.1f}) down to ({:.1f}, {:.1f}, {:.1f})", top.x,
                      h1 + 10.0f, top.y, bottom.x, h2 + 3.2f, bottom.y);
        return;
    }
}

}  // namespace

bool cannon_shot_lands_well(const worldgen::IslandLayout& l, glm::vec2 from, float angle) {
    const float edge_x = 2.0f * static_cast<float>(l.grid_width) - 2.0f - 1028.0f;
    const float edge_z = 2.0f * static_cast<float>(l.grid_rows) - 2.0f - 1028.0f;
    const glm::vec2 across = 34.0f * 0.7648422f * glm::vec2{std::cos(angle), std::sin(angle)};
    glm::vec2 p = from;
    float y = worldgen::height_at(l, from.x, from.y) + 3.4f;
    float up = 21.9034f;
    for (int step = 1; step <= 240; ++step) {
        p += across * 0.05f;
        y += up * 0.05f;
        up -= 0.4905f;
        const float ground = worldgen::height_at(l, p.x, p.y);
        if (!(y < ground + 1.0f)) continue;
        // Down within 2 s, the shot hit the hill beside the barrel.
        return step > 40 && p.x > -1020.0f && p.y > -1020.0f && p.x < edge_x && p.y < edge_z && ground > 1.0f &&
               flat_enough(l, p.x, p.y, 0.85f) && std::all_of(l.towns.begin(), l.towns.end(), [&](const worldgen::Town& t) {
                   return flat_distance(t.centre, p) > t.radius + 10.0f;
               });
    }
    return false;
}

std::vector<LandmarkSite> zipline_sites(const worldgen::IslandLayout& ground, const ZiplineRun& run) {
    const float yaw = std::atan2(-run.direction.x, -run.direction.y);
    const glm::vec2 bottom = run.top + run.length * run.direction;
    std::vector<LandmarkSite> out;
    out.push_back({{}, {run.top.x, run.top_height, run.top.y}, yaw, radius_of(LandmarkKind::ZiplineTop),
                   LandmarkKind::ZiplineTop});
    out.push_back({{}, {bottom.x, run.bottom_height, bottom.y}, yaw, radius_of(LandmarkKind::ZiplineBottom),
                   LandmarkKind::ZiplineBottom});
    const auto steps = eng::saturating_cast<std::int32_t>(std::floor(run.length / 9.0f));
    for (std::int32_t j = 1; j < steps; ++j) {
        const glm::vec2 p = run.top + 9.0f * static_cast<float>(j) * run.direction;
        out.push_back({{}, {p.x, worldgen::height_at(ground, p.x, p.y), p.y}, yaw, radius_of(LandmarkKind::Clearance),
                       LandmarkKind::Clearance});
    }
    return out;
}

std::vector<LandmarkSite> plan_sites(const worldgen::IslandLayout& island, const worldgen::IslandLayout& world) {
    return plan_sites(island, world, island);
}

std::vector<LandmarkSite> plan_sites(const worldgen::IslandLayout& island, const worldgen::IslandLayout& world,
                                     const worldgen::IslandLayout& gnome_ground) {
    std::vector<glm::vec2> gnome_spots;
    for (const gnomes::HiddenSpot& g : gnomes::place_gnome_spots(gnome_ground)) gnome_spots.push_back({g.x, g.z});
    // The widest road margin any stage asks of the island: the big wheel's 10 m.
    const RoadGrid island_roads(island, 10.0f);
    Plan plan(island, island_roads, gnome_spots);

    SplitMix64 rng{island.seed ^ 0x9E3779B965074639ull};
    place_lighthouse(island, rng, plan);
    place_wind_farm(island, rng, plan);
    place_windmill(island, rng, plan);
    place_big_wheel(island, rng, plan);
    const std::vector<const worldgen::Road*> roadside = roadside_roads(island);
    place_donut(island, roadside, rng, plan);
    place_billboards(island, roadside, rng, plan);
    place_welcome_signs(island, rng, plan);
    place_cannons(island, rng, plan);
    place_ziplines(island, rng, plan);

    eng::log_info(
        "Landmarks: lighthouse {}, turbines {}, windmill {}, Ferris wheel {}, donut {}, billboards {}, welcome signs {}, "
        "cannons {}, ziplines {}",
        plan.count(LandmarkKind::Lighthouse), plan.count(LandmarkKind::Turbine), plan.count(LandmarkKind::Windmill),
        plan.count(LandmarkKind::FerrisWheel), plan.count(LandmarkKind::Donut), plan.count(LandmarkKind::Billboard),
        plan.count(LandmarkKind::Welcome), plan.count(LandmarkKind::Cannon), plan.count(LandmarkKind::ZiplineTop));

    // The regions answer their road questions from the world's roads: 8 m is the most they ask.
    const RoadGrid world_roads(world, 8.0f);
    place_regional_welcome_signs(world, world_roads, plan);
    if (world.grid_width >= 2050) place_north_zipline(world, world_roads, plan);
    return std::move(plan.sites);
}

void plan_landmark_sites(eng::Res<worldgen::IslandOnly> island, eng::Res<worldgen::IslandLayout> world,
                         std::optional<eng::Res<worldgen::PristineIsland>> pristine,
                         std::optional<eng::Res<worldgen::PristineCells>> cells, eng::ResMut<LandmarkSites> sites) {
    // The hunt places its gnomes on the ground as generated; so must the sites that keep clear of
    // them, and the open road's boards and barns keep clear of the sites in turn: all of them
    // stand where the island was generated, whatever craters the save dug since.
    if (!pristine) {
        sites->sites = plan_sites(*island, *world);
    } else if (cells && !(*cells)->cells.empty()) {
        sites->sites = plan_sites(**pristine, worldgen::undug(*world, **cells), **pristine);
    } else {
        sites->sites = plan_sites(**pristine, *world, **pristine);
    }
}

}  // namespace landmarks

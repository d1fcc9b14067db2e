// Foresters and saplings: fallen trees are noted, and after the island memory's wait a green
// pickup parks by the nearest road, two workers dig, and saplings stand where the trees grew;
// far from the player the saplings simply appear. They grow back to full size.
#include <algorithm>
#include <cmath>
#include <limits>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "mending/helpers.h"
#include "mending/systems.h"
#include "noise/noise.h"
#include "props/play.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace mending {
namespace {

constexpr float kForesterGap = 55.0f;   // m the player must be from a fallen tree
constexpr float kGrove = 30.0f;         // m round the oldest tree that one job takes
constexpr std::size_t kJobTrees = 16;
constexpr std::size_t kThinOut = 11;    // from this many felled trees only every third is replanted
constexpr float kPlantFar = 500.0f;
constexpr float kParkReach = 90.0f;
constexpr float kDigSecs = 10.0f;
constexpr float kJobSecs = 18.0f;

const props::TreeVariant* variant_of(const props::PropAssets& assets, const eng::Mesh3d* mesh) {
    if (!mesh) return nullptr;
    for (const props::TreeVariant& v : assets.tree_variants)
        if (v.mesh == mesh->mesh) return &v;
    return nullptr;
}

struct Park {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};

Park park_spot(const worldgen::IslandLayout& layout, const terrain::TerrainEdits& edits, glm::vec3 anchor) {
    std::optional<std::size_t> road;
    worldgen::RoadDistance nearest{0.0f, std::numeric_limits<float>::infinity()};
    for (std::size_t r = 0; r < layout.roads.size(); ++r) {
        if (layout.roads[r].has_pavement) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(layout.roads[r], anchor.x, anchor.z);
        if (!road || d.d < nearest.d) road = r, nearest = d;
    }
    if (!road || !(nearest.d <= kParkReach)) {
        const float x = anchor.x + 6.0f, z = anchor.z + 6.0f;
        return {{x, std::max(worldgen::height_at(layout, x, z), anchor.y) + 1.2f, z}, 0.0f};
    }
    const worldgen::Road& r = layout.roads[*road];
    const float length = worldgen::total_length(r);
    const auto clear = [&](glm::vec3 p) {
        return std::all_of(edits.craters.begin(), edits.craters.end(), [&](const Crater& c) {
            return glm::length(glm::vec2(p.x - c.centre.x, p.z - c.centre.z)) > c.radius + 12.0f;
        });
    };
    worldgen::RoadPoint chosen = worldgen::road_point_at(r, std::clamp(nearest.s, 0.0f, length));
    for (const float off : {0.0f, 16.0f, -16.0f, 32.0f, -32.0f, 48.0f, -48.0f}) {
        const worldgen::RoadPoint p = worldgen::road_point_at(r, std::clamp(nearest.s + off, 0.0f, length));
        if (clear(p.point)) {
            chosen = p;
            break;
        }
    }
    glm::vec2 d{chosen.direction.x, chosen.direction.z};
    d = glm::length(d) > 0.0f ? glm::normalize(d) : glm::vec2(1.0f, 0.0f);
    glm::vec2 side{-d.y, d.x};
    if (glm::dot(side, glm::vec2(anchor.x - chosen.point.x, anchor.z - chosen.point.z)) < 0.0f) side = -side;
    const glm::vec2 at = glm::vec2(chosen.point.x, chosen.point.z) + (r.half_width + 2.2f) * side;
    return {{at.x, std::max(worldgen::height_at(layout, at.x, at.y), chosen.point.y) + 1.2f, at.y},
            std::atan2(-d.x, -d.y)};
}

}  // namespace

std::optional<double> forester_wait(std::uint8_t memory) {
    if (memory == kShort) return 0.1;
    if (memory == kMiddle) return 0.8;
    return std::nullopt;
}

std::optional<double> sapling_grow_time(std::uint8_t memory) {
    if (memory == kShort) return 0.3;
    if (memory == kMiddle) return 1.5;
    return std::nullopt;
}

float sapling_scale(double p, float full_scale) {
    const double q = std::clamp(p, 0.0, 1.0);
    return static_cast<float>(0.2 + 0.8 * (1.0 - (1.0 - q) * (1.0 - q))) * full_scale;
}

std::uint32_t plant_saplings(eng::Commands& commands, TreeView& trees,
                             std::span<const std::pair<eng::Entity, bool>> jobs, const props::PropAssets& assets,
                             props::TreeEdits& edits, const worldgen::IslandLayout& layout, double now,
                             std::uint8_t memory, eng::MessageWriter<common::SpawnFx>& fx) {
    std::uint32_t planted = 0;
    const double grow = sapling_grow_time(memory).value_or(0.3);
    for (const auto& [e, plant] : jobs) {
        auto found = trees.get(e);
        if (!found) continue;
        const auto [self, tree, transform, mesh, spot] = *found;
        (void)self;
        const glm::vec3 here = transform.translation;
        commands.entity(e).despawn();
        fx.write({here, glm::vec3(0.0f), 6, 0.6f, common::FxKind::Debris});
        if (!plant) continue;
        glm::vec3 at;
        float yaw;
        if (spot) {
            at = spot->at;
            yaw = spot->yaw;
        } else {
            at = {here.x, worldgen::height_at(layout, here.x, here.z) - 0.15f, here.z};
            yaw = static_cast<float>(e.bits() >> 40) / 16777216.0f * 6.2831853f;
        }
        const props::TreeVariant* v = variant_of(assets, mesh);
        const float height = v ? v->trunk_height : 3.0f, radius = v ? v->trunk_radius : 0.35f;
        eng::VisibilityRange range;
        range.end_begin = 600.0f;
        range.end_end = 750.0f;
        eng::EntityCommands sapling = commands.spawn(
            eng::Name{"Tree"}, props::Tree{tree.id, 30.0f * tree.scale, tree.scale, 4u, tree.species, false},
            Sapling{now, grow, tree.scale}, eng::Transform{at, about_y(yaw), glm::vec3(0.2f * tree.scale)}, range,
            eng::MeshMaterial3d<wind::WindMaterial>{assets.tree_material}, common::Breakable{4.5f, 0.8f},
            props::TrunkBody{eng::Collider::compound({eng::ColliderPart{{0.0f, height / 2.0f, 0.0f},
                                                                         glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                                         eng::Collider::cylinder(radius, height)}}),
                             radius, height});
        if (mesh) sapling.insert(eng::Mesh3d{mesh->mesh});
        if (v) sapling.insert(props::tree_far_mesh(*v));
        // The tree stands again: a reload plants it upright, not as a log.
        std::erase(edits.felled, tree.id);
        planted += 1;
    }
    return planted;
}

void send_foresters(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                    std::optional<eng::Res<settings::Settings>> settings, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> positions, eng::Res<worldgen::IslandLayout> layout,
                    eng::Res<terrain::TerrainEdits> craters, std::optional<eng::Res<props::PropAssets>> prop_assets,
                    eng::ResMut<props::TreeEdits> tree_edits, TreeView trees,
                    eng::Query<characters::Character&, eng::With<Worker>> workers, eng::ResMut<Mending> mending,
                    eng::ResMut<economy::Stats> stats, std::optional<eng::Res<vehicles::VehicleModelCache>> models,
                    std::optional<eng::Res<characters::CharacterAssets>> people,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                    eng::MessageWriter<common::SpawnFx> fx, eng::Local<float> timer) {
    Mending& m = *mending;
    const float dt = time->delta_secs();
    const double now = game_days(clock->day, clock->time);
    const std::uint8_t memory = island_memory(m, settings ? (*settings)->island_memory : 1);
    const auto count_planted = [&](std::uint32_t n) {
        m.replanted_count += n;
        stats->replanted += n;
    };

    for (ForesterJob& job : m.forester_jobs) {
        job.time += dt;
        if (!job.planted) {
            for (std::size_t j = 0; j < job.workers.size(); ++j) {
                characters::Character* c = workers.get(job.workers[j]);
                if (c && c->punch <= 0.0f && std::sin(1.1f * static_cast<float>(j) + 1.5f * job.time) > 0.7f)
                    c->punch = 0.35f;
            }
        }
        if (!job.planted && job.time > kDigSecs && prop_assets) {
            job.planted = true;
            const std::uint32_t n =
                plant_saplings(commands, trees, job.trees, **prop_assets, *tree_edits, *layout, now, memory, fx);
            count_planted(n);
            if (!job.workers.empty())
                says.write({n > 0 ? "There. Give it a few days." : "Tidy. A clearing now.", job.workers[0], 2.3f});
        }
    }
    std::erase_if(m.forester_jobs, [&](const ForesterJob& job) {
        if (!(job.time > kJobSecs)) return false;
        for (const eng::Entity w : job.workers) commands.entity(w).despawn();
        if (player->vehicle != job.truck) commands.entity(job.truck).insert(DriveOff{});
        return true;
    });

    *timer -= dt;
    if (*timer > 0.0f) return;
    *timer = 2.5f;

    trees.each([&](eng::Entity e, const props::Tree& tree, const eng::Transform&, const eng::Mesh3d*,
                   const planted::Planted*) {
        if (tree.fallen && !m.fallen_trees.contains(e)) m.fallen_trees.emplace(e, now);
    });
    std::erase_if(m.fallen_trees, [&](const auto& entry) {
        auto found = trees.get(entry.first);
        return !found || !std::get<1>(*found).fallen;
    });
    const std::optional<double> wait = forester_wait(memory);
    if (!wait || !m.forester_jobs.empty()) return;
    const std::optional<glm::vec3> at = player_position(*player, positions);

    struct Candidate {
        eng::Entity e;
        double since;
        glm::vec3 p;
    };
    std::vector<Candidate> candidates;
    for (const auto& [e, since] : m.fallen_trees) {
        if (now - since < *wait) continue;
        const glm::vec3 p = std::get<2>(*trees.get(e)).translation;
        if (at && !(glm::distance(*at, p) > kForesterGap)) continue;
        candidates.push_back({e, since, p});
    }
    if (candidates.empty()) return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.since < b.since; });
    const glm::vec3 anchor = candidates.front().p;
    std::vector<std::pair<eng::Entity, bool>> job_trees;
    for (const Candidate& c : candidates)
        if (job_trees.size() < kJobTrees && glm::distance(c.p, anchor) <= kGrove) job_trees.push_back({c.e, true});
    std::size_t felled_near = 0;
    trees.each([&](eng::Entity, const props::Tree& tree, const eng::Transform& t, const eng::Mesh3d*,
                   const planted::Planted*) {
        if (tree.fallen && glm::distance(t.translation, anchor) <= kGrove) felled_near += 1;
    });
    const bool thin = felled_near >= kThinOut;
    if (thin)
        for (std::size_t i = 0; i < job_trees.size(); ++i) job_trees[i].second = i % 3 == 0;
    for (const auto& [e, plant] : job_trees) m.fallen_trees.erase(e);

    if (!at || glm::distance(*at, anchor) > kPlantFar) {
        if (prop_assets)
            count_planted(plant_saplings(commands, trees, job_trees, **prop_assets, *tree_edits, *layout, now, memory, fx));
        return;
    }
    if (!models || !people) return;
    const Park park = park_spot(*layout, *craters, anchor);
    SplitMix64 rng{eng::saturating_cast<std::uint64_t>(std::fabs(anchor.x) * 17.0f) ^ 0x9E3779B97F457242ull};
    ForesterJob job;
    job.trees = std::move(job_trees);
    job.truck = vehicles::spawn_vehicle(commands, **models, *meshes, *materials, vehicles::VehicleKind::PickupTruck,
                                        park.at, park.yaw, eng::srgb_to_linear(glm::vec4(0.2f, 0.5f, 0.25f, 1.0f)),
                                        vehicles::kNobody, rng.next_u64());
    add_beacon_light(commands, *meshes, *materials, job.truck, vehicles::VehicleKind::PickupTruck);
    for (int i = 0; i < 2; ++i) {
        characters::Look look = characters::random_look(rng.state);
        look.hat = characters::hat::kBucket;
        look.vest = true;
        const float x = anchor.x + (i == 0 ? 2.0f : -2.0f), z = anchor.z + 1.5f;
        const float yaw = rng.next_unit() * 6.2831853f;
        const eng::Entity w = characters::spawn_character(commands, **people,
                                                          {x, worldgen::height_at(*layout, x, z) + 1.13f, z}, yaw, look);
        commands.entity(w).insert(Worker{});
        job.workers.push_back(w);
    }
    const bool all = std::all_of(job.trees.begin(), job.trees.end(), [](const auto& t) { return t.second; });
    says.write({all ? "Right. Saplings." : "Somebody's been busy. We'll plant what we can.", job.workers[0], 2.3f});
    m.forester_jobs.push_back(std::move(job));
    notices.write({std::string(kForestersOut), 2});
}

void grow_saplings(eng::Res<sky::TimeOfDay> clock, eng::Query<eng::Entity, const Sapling&, eng::Transform&> saplings,
                   eng::Commands commands, eng::Local<std::uint32_t> frames) {
    *frames += 1;
    if (*frames % 15 != 0) return;
    const double now = game_days(clock->day, clock->time);
    saplings.each([&](eng::Entity e, const Sapling& s, eng::Transform& t) {
        const double p = std::clamp((now - s.planted) / std::max(s.grow_time, 0.001), 0.0, 1.0);
        const float scale = sapling_scale(p, s.full_scale);
        if (std::fabs(t.scale.x - scale) > 0.002f) t.scale = glm::vec3(scale);
        if (p >= 0.9999999701976776) commands.entity(e).remove<Sapling>();
    });
}

}  // namespace mending

// The road crews: the crater ages, the fill requests, the restore after a load, and the crews
// that come to old road craters, fill them in sixths behind their cones and drive off.
#include <algorithm>
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "mending/systems.h"
#include "noise/noise.h"
#include "terrain/edits.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace mending {
namespace {

constexpr float kFarFill = 500.0f;   // m: craters farther from the player fill at once
constexpr float kCrewGap = 45.0f;    // m beyond the radius the player must be for a crew
constexpr float kStepSecs = 5.0f;    // a sixth of a fresh crater every 5 s after a 4 s start
constexpr float kStandSecs = 8.0f;   // a finished crew stands this long
constexpr float kShoutGap = 6.0f;

std::span<const worldgen::GroundKind> kinds_of(const std::optional<eng::Res<loading::PristineGroundKinds>>& p) {
    if (!p) return {};
    return (*p)->kinds;
}

bool listed(const terrain::TerrainEdits& edits, const Crater& crater) {
    return std::find(edits.craters.begin(), edits.craters.end(), crater) != edits.craters.end();
}

void drop_scorch(eng::Commands& commands, Mending& m, const Crater& crater) {
    const auto it = std::find_if(m.scorches.begin(), m.scorches.end(), [&](const Scorch& s) { return s.crater == crater; });
    if (it == m.scorches.end()) return;
    if (it->mark) commands.entity(*it->mark).despawn();
    m.scorches.erase(it);
}

void lay_patch(eng::Commands& commands, Mending& m, const worldgen::IslandLayout& layout, std::size_t road,
               const Crater& crater, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    if (spawn_road_mark(commands, layout.roads, road, meshes, materials, m.mark_material, crater.centre, crater.radius,
                        true))
        m.patches.push_back({crater.centre.x, crater.centre.y, crater.centre.z, crater.radius});
}

// Everything a full crater gets: forgotten, its floor mended, its scorch gone, its patch laid.
void close_crater(eng::Commands& commands, Mending& m, terrain::TerrainEdits& edits, worldgen::IslandLayout& layout,
                  std::span<const worldgen::GroundKind> kinds, const Crater& crater, std::optional<std::size_t> road,
                  eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                  economy::Stats& stats) {
    forget_crater(m, edits, crater);
    terrain::mend_ground(layout, edits, crater.centre, crater.radius, crater.depth, kinds);
    drop_scorch(commands, m, crater);
    if (road) lay_patch(commands, m, layout, *road, crater, meshes, materials);
    m.patched_count += 1;
    stats.mended += 1;
    publish_for_save(m);
}

}  // namespace

std::optional<glm::vec3> player_position(const player::PlayerState& player,
                                         eng::Query<const eng::GlobalTransform&>& positions) {
    const std::optional<eng::Entity> who = player.vehicle ? player.vehicle : player.body;
    if (!who) return std::nullopt;
    const eng::GlobalTransform* at = positions.get(*who);
    if (!at) return std::nullopt;
    return at->translation();
}

std::uint64_t crew_seed(float x, float z) {
    return 0x9E3779B97F4A3CB8ull ^ eng::saturating_cast<std::uint64_t>(std::fabs(z) * 7.0f + std::fabs(x) * 13.0f);
}

std::vector<eng::Entity> spawn_road_workers(eng::Commands& commands, const characters::CharacterAssets& people,
                                            const worldgen::IslandLayout& layout, const Crater& crater,
                                            std::size_t road, std::uint64_t seed) {
    const worldgen::Road& r = layout.roads[road];
    std::vector<eng::Entity> out;
    std::uint64_t state = seed;
    for (int i = 0; i < 2; ++i) {
        characters::Look look = characters::random_look(state);
        // Works clothes: the last shirt, a hard hat of the first colour and the vest.
        look.shirt = 9;
        look.hat_colour = 0;
        look.hat = characters::hat::kHardHat;
        look.vest = true;
        SplitMix64 rng{state};
        const float u = rng.next_unit();
        state = rng.state;
        const float angle = 2.6f * static_cast<float>(i) + 6.2831853f * u;
        const float px = crater.centre.x + (crater.radius + 0.6f) * std::cos(angle);
        const float pz = crater.centre.z + (crater.radius + 0.6f) * std::sin(angle);
        const worldgen::RoadDistance d = worldgen::road_nearest(r, px, pz);
        const float ground = d.d < r.half_width ? worldgen::road_point_at(r, d.s).point.y + 0.06f
                                                : worldgen::height_at(layout, px, pz);
        const eng::Entity e = characters::spawn_character(commands, people, {px, ground + 1.13f, pz},
                                                          std::atan2(px - crater.centre.x, pz - crater.centre.z), look);
        commands.entity(e).insert(Worker{});
        out.push_back(e);
    }
    return out;
}

CrewJob dispatch_road_crew(eng::Commands& commands, CrewKit& kit, const worldgen::IslandLayout& layout,
                           const Crater& crater, std::size_t road) {
    const worldgen::Road& r = layout.roads[road];
    const float x = crater.centre.x, z = crater.centre.z, radius = crater.radius;
    const worldgen::RoadPoint p = worldgen::road_point_at(r, worldgen::road_nearest(r, x, z).s);
    glm::vec2 d{p.direction.x, p.direction.z};
    d = glm::length(d) > 0.0f ? glm::normalize(d) : glm::vec2(1.0f, 0.0f);
    const std::uint64_t seed = crew_seed(x, z);

    CrewJob job;
    job.culture = crater_culture(layout, {x, z});
    job.props = put_up_road_works(commands, kit.props, layout, crater, road, d, job.culture, kit.meshes);
    const glm::vec2 side = 0.55f * r.half_width * glm::vec2(-d.y, d.x);
    const glm::vec2 at = glm::vec2(p.point.x, p.point.z) + (radius + 6.6f) * d + side;
    SplitMix64 paint_seed{seed};
    job.truck = vehicles::spawn_vehicle(commands, kit.cars, kit.meshes, kit.materials, vehicles::VehicleKind::PickupTruck,
                                        {at.x, p.point.y + 1.2f, at.y}, std::atan2(-d.x, -d.y),
                                        eng::srgb_to_linear(glm::vec4(1.0f, 0.5f, 0.08f, 1.0f)), vehicles::kNobody,
                                        paint_seed.next_u64());
    add_beacon_light(commands, kit.meshes, kit.materials, job.truck, vehicles::VehicleKind::PickupTruck);
    job.workers = spawn_road_workers(commands, kit.people, layout, crater, road, seed);
    job.road = road;
    job.crater = crater;
    return job;
}

void apply_fill_requests(eng::MessageReader<FillCrater> requests, eng::ResMut<Mending> mending,
                         eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<worldgen::IslandLayout> layout,
                         std::optional<eng::Res<loading::PristineGroundKinds>> pristine,
                         eng::ResMut<economy::Stats> stats, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                         eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds) {
    Mending& m = *mending;
    for (const FillCrater& request : requests.read()) {
        const Crater& c = request.crater;
        if (!listed(*edits, c)) continue;
        // A request from outside may carry anything: only a finite, positive share fills.
        if (!(std::isfinite(request.amount) && request.amount > 0.0f)) continue;
        const float s = stored_fill(m, c);
        const float share = std::min(request.amount, 1.0f - s);
        if (!(share > 0.0f)) continue;
        terrain::raise_ground(*layout, *edits, c.centre, c.radius, c.depth, share);
        fx.write({c.centre + glm::vec3(0.0f, 0.4f, 0.0f), glm::vec3(0.0f), 12, 1.4f, common::FxKind::Dust});
        sounds.write({c.centre, 0.55f, 0.8f, common::Sfx::Thud});
        if (s + share < 0.999f) {
            m.stored_fill[key_of(c)] = s + share;
            shrink_scorch(commands, layout->roads, *meshes, *materials, m, c, 1.0f - (s + share));
            continue;
        }
        const RoadAnswer road = cached_crater_road(m, *layout, c);
        close_crater(commands, m, *edits, *layout, kinds_of(pristine), c,
                     road.on_road ? std::optional<std::size_t>(road.road) : std::nullopt, *meshes, *materials, *stats);
        fx.write({c.centre + glm::vec3(0.0f, 0.8f, 0.0f), glm::vec3(0.0f), 20, 1.0f, common::FxKind::Confetti});
    }
}

void restore_crater_work(eng::ResMut<Mending> mending, std::optional<eng::Res<save::LoadedSave>> loaded,
                         eng::Res<worldgen::IslandLayout> layout, eng::Res<terrain::TerrainEdits> edits,
                         eng::Res<sky::TimeOfDay> clock, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    Mending& m = *mending;
    if (m.restored) return;
    m.restored = true;
    if (loaded && (*loaded)->save.seed == layout->seed) {
        const save::SaveData& data = (*loaded)->save;
        const double now = game_days(clock->day, clock->time);
        m.crater_ages.assign(edits->craters.size(), now);
        for (std::size_t i = 0; i < m.crater_ages.size() && i < data.crater_extras.size(); ++i)
            if (data.crater_extras[i] >= 0.0) m.crater_ages[i] = data.crater_extras[i];  // NaN and -1: none kept
        m.restored_count = edits->craters.size();
        for (const std::array<float, 4>& p : data.patches) {
            if (!patch_is_sound(p)) continue;
            const glm::vec3 centre{p[0], p[1], p[2]};
            const RoadAnswer road = crater_road(*layout, centre, p[3]);
            if (!road.on_road) continue;
            if (spawn_road_mark(commands, layout->roads, road.road, *meshes, *materials, m.mark_material, centre, p[3],
                                true))
                m.patches.push_back(p);
        }
    }
    publish_for_save(m);
}

namespace {

struct Now {
    double days = 0.0;
    float dt = 0.0f;
    std::optional<glm::vec3> player;
};

void shout_at_player(eng::MessageReader<common::Hit>& hits, std::optional<eng::Entity> car, Mending& m,
                     eng::MessageWriter<npc::Say>& says) {
    for (const common::Hit& hit : hits.read()) {
        if (!car || hit.by != car) continue;
        for (std::size_t i = 0; i < m.crews.size(); ++i) {
            CrewJob& crew = m.crews[i];
            if (crew.shout_cooldown > 0.0f || crew.workers.empty()) continue;
            if (std::find(crew.props.begin(), crew.props.end(), hit.target) == crew.props.end()) continue;
            const eng::Entity speaker = crew.workers[i % crew.workers.size()];
            crew.shout_cooldown = kShoutGap;
            const std::size_t line = i + eng::saturating_cast<std::size_t>(std::floor(crew.elapsed));
            says.write({std::string(shout_line(crew.culture, line)), speaker, 2.3f});
        }
    }
}

// One crew's frame of work; true when it finished its crater in this frame.
bool work(CrewJob& crew, std::size_t i, const Now& now, Mending& m, terrain::TerrainEdits& edits,
          worldgen::IslandLayout& layout, eng::Query<characters::Character&, eng::With<Worker>>& workers,
          std::vector<std::pair<Crater, float>>& shrinking, eng::MessageWriter<npc::Say>& says,
          eng::MessageWriter<common::SpawnFx>& fx, eng::MessageWriter<common::PlaySfx>& sounds) {
    crew.elapsed += now.dt;
    if (crew.finished) {
        crew.since_finished += now.dt;
        return false;
    }
    for (std::size_t k = 0; k < crew.workers.size(); ++k) {
        characters::Character* c = workers.get(crew.workers[k]);
        if (c && c->punch <= 0.0f && std::sin(0.8f * static_cast<float>(k) + 1.7f * crew.elapsed) > 0.6f)
            c->punch = 0.35f;
    }
    if (!listed(edits, crew.crater)) {
        // Shovelled full by requests meanwhile: nothing left to raise, mend or count.
        crew.crater_gone = true;
        crew.finished = true;
        crew.since_finished = 0.0f;
        return false;
    }
    if (crew.elapsed > 4.0f + 6.0f * kStepSecs * crew.progress) {
        const float step = std::min(1.0f - crew.progress, 1.0f / 6.0f);
        const Crater& c = crew.crater;
        terrain::raise_ground(layout, edits, c.centre, c.radius, c.depth, step);
        crew.progress += step;
        m.stored_fill[key_of(c)] = crew.progress;
        shrinking.emplace_back(c, 1.0f - crew.progress);
        fx.write({c.centre + glm::vec3(0.0f, 0.3f, 0.0f), glm::vec3(0.0f), 10, 1.6f, common::FxKind::Dust});
        sounds.write({c.centre, 0.4f, 0.7f, common::Sfx::Thud});
        const std::int64_t n = std::lround(crew.progress * 6.0f);
        if (n % 2 == 1) {
            const auto half = static_cast<std::size_t>(n / 2);
            const std::size_t w = half % 2;
            if (w < crew.workers.size())
                says.write({std::string(work_line(crew.culture, i + half)), crew.workers[w], 2.3f});
        }
    }
    if (crew.progress >= 0.999f) {
        crew.finished = true;
        crew.since_finished = 0.0f;
        return true;
    }
    return false;
}

}  // namespace

void run_road_crews(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits, eng::ResMut<Mending> mending,
                    eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<loading::PristineGroundKinds>> pristine,
                    eng::Query<characters::Character&, eng::With<Worker>> workers, eng::ResMut<economy::Stats> stats,
                    eng::Res<player::PlayerState> player, std::optional<eng::Res<settings::Settings>> settings,
                    eng::Res<sky::TimeOfDay> clock, eng::Query<const eng::GlobalTransform&> positions,
                    std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                    std::optional<eng::Res<props::PropAssets>> props,
                    std::optional<eng::Res<characters::CharacterAssets>> people,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<feed::Post> posts) {
    Mending& m = *mending;
    const Now now{game_days(clock->day, clock->time), time->delta_secs(), player_position(*player, positions)};

    shout_at_player(hits, player->vehicle, m, says);
    for (CrewJob& crew : m.crews) crew.shout_cooldown -= now.dt;

    // A crater is born when it is first seen.
    if (m.crater_ages.size() != edits->craters.size()) {
        m.crater_ages.resize(edits->craters.size(), now.days);
        publish_for_save(m);
    }

    std::vector<std::pair<Crater, float>> shrinking;
    std::vector<std::size_t> done;
    for (std::size_t i = 0; i < m.crews.size(); ++i)
        if (work(m.crews[i], i, now, m, *edits, *layout, workers, shrinking, says, fx, sounds)) done.push_back(i);
    for (const auto& [crater, left] : shrinking)
        if (left > 0.001f) shrink_scorch(commands, layout->roads, *meshes, *materials, m, crater, left);
    for (const std::size_t i : done) {
        const CrewJob& crew = m.crews[i];
        close_crater(commands, m, *edits, *layout, kinds_of(pristine), crew.crater, crew.road, *meshes, *materials,
                     *stats);
        if (!crew.workers.empty())
            says.write({std::string(done_line(crew.culture)), crew.workers.front(), 2.3f});
        notices.write({std::string(kCrewDone), 2});
    }
    for (std::size_t i = m.crews.size(); i-- > 0;) {
        const CrewJob& crew = m.crews[i];
        if (!crew.finished || !(crew.since_finished > kStandSecs)) continue;
        for (const eng::Entity e : crew.props) commands.entity(e).despawn();
        for (const eng::Entity e : crew.workers) commands.entity(e).despawn();
        if (player->vehicle != crew.truck) commands.entity(crew.truck).insert(DriveOff{});
        m.crews.erase(m.crews.begin() + static_cast<std::ptrdiff_t>(i));
    }

    m.dispatch_timer -= now.dt;
    if (m.dispatch_timer > 0.0f) return;
    m.dispatch_timer = 2.0f;
    publish_for_save(m);
    const std::optional<double> min_age = crew_min_age(island_memory(m, settings ? (*settings)->island_memory : 1));
    if (!min_age) return;
    const auto age_of = [&](std::size_t k) { return k < m.crater_ages.size() ? now.days - m.crater_ages[k] : 0.0; };
    const auto has_crew = [&](const Crater& c) {
        return std::any_of(m.crews.begin(), m.crews.end(), [&](const CrewJob& j) { return j.crater == c; });
    };
    const auto claimed = [&](const Crater& c) { return m.claimed && *m.claimed == c; };
    const auto sized = [](const Crater& c) { return c.radius >= 2.0f && c.radius < 10.0f; };
    const std::vector<Crater>& list = edits->craters;

    if (!m.road_cache.empty()) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Crater c = list[k];
            const auto cached = m.road_cache.find(key_of(c));
            if (cached == m.road_cache.end() || !cached->second.on_road || !sized(c)) continue;
            if (now.player && !(glm::distance(*now.player, c.centre) > kFarFill)) continue;
            if (age_of(k) < *min_age || has_crew(c) || claimed(c)) continue;
            const std::size_t road = cached->second.road;
            terrain::raise_ground(*layout, *edits, c.centre, c.radius, c.depth, 1.0f - stored_fill(m, c));
            close_crater(commands, m, *edits, *layout, kinds_of(pristine), c, road, *meshes, *materials, *stats);
            return;
        }
    }

    if (m.crews.size() >= 2 || !now.player) return;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const Crater c = list[k];
        if (!sized(c) || has_crew(c) || claimed(c)) continue;
        if (std::any_of(m.healing.begin(), m.healing.end(), [&](const Healing& h) { return h.crater == c; })) continue;
        const auto cached = m.road_cache.find(key_of(c));
        const RoadAnswer road =
            cached != m.road_cache.end() ? cached->second : crater_road(*layout, c.centre, c.radius);
        if (!road.on_road || age_of(k) < *min_age) continue;
        const float d = glm::distance(*now.player, c.centre);
        if (!(d > c.radius + kCrewGap && d <= kFarFill)) continue;
        if (!cars || !props || !people) return;  // nothing to send yet
        CrewKit kit{*meshes, *materials, **cars, **props, **people};
        CrewJob job = dispatch_road_crew(commands, kit, *layout, c, road.road);
        job.progress = stored_fill(m, c);
        const std::size_t floor_x = eng::saturating_cast<std::size_t>(std::floor(std::fabs(c.centre.x)));
        if ((floor_x + list.size()) % 3 == 0) {
            const std::size_t floor_z = eng::saturating_cast<std::size_t>(std::floor(std::fabs(c.centre.z)));
            posts.write({std::string(kFeedPosts[floor_z % kFeedPosts.size()])});
        }
        m.crews.push_back(std::move(job));
        notices.write({std::string(kCrewComing), 2});
        return;
    }
}

}  // namespace mending

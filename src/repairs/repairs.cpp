// The renovation crews: the once-a-second look over the damaged town buildings, the crew that
// turns up with cones and a sign, and the work that puts the building back, bottom layer first.
#include "repairs/repairs.h"

#include <algorithm>
#include <cmath>

#include "characters/characters.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "say/say.h"
#include "player_state/player_state.h"
#include "props/play.h"
#include "props/props.h"
#include "settings_values/settings_values.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace repairs {
namespace {

constexpr float kCheckEvery = 1.0f;
constexpr std::size_t kMaxJobs = 3;
constexpr float kWarmUp = 4.0f;
constexpr float kStepEvery = 0.25f;
constexpr float kColliderEvery = 2.0f;

constexpr std::array<std::string_view, 8> kCrewLines{
    "MEASURE TWICE. PUNCH ONCE.",       "WHO KEEPS DOING THIS?",
    "IT'S STRUCTURAL. PROBABLY.",       "ANOTHER DAY, ANOTHER WALL.",
    "HAND ME THE BIG HAMMER.",          "THIS ONE'S GOING BACK UP BETTER.",
    "DON'T LOOK AT THE HOLE. LOOK AT THE PLAN.", "SAFETY FIRST. SAFETY SECOND. LUNCH THIRD."};

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

std::optional<glm::vec3> player_position(const player::PlayerState& player,
                                         eng::Query<const eng::GlobalTransform&>& positions) {
    return player::driven_or_body_position(player, positions);
}

Frame frame_of(const eng::GlobalTransform& g) {
    const eng::Transform t = g.decompose();
    return {t.scale, t.rotation, t.translation};
}

glm::vec3 on_ground(const worldgen::IslandLayout& layout, glm::vec3 p) {
    return {p.x, worldgen::height_at(layout, p.x, p.z), p.z};
}

}  // namespace

std::optional<float> renovation_wait(std::uint8_t memory) {
    if (memory == 0) return 30.0f;
    if (memory == 1) return 75.0f;
    return std::nullopt;
}

std::vector<std::size_t> restore_list(const voxel::VoxelGrid& intact, std::span<const std::uint32_t> removed) {
    std::vector<std::size_t> out;
    for (const std::uint32_t c : removed)
        if (c < intact.cells.size() && intact.cells[c] != 0) out.push_back(c);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    const std::size_t layer = std::size_t(std::max(intact.sx, 1)) * std::size_t(std::max(intact.sz, 1));
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) { return a / layer < b / layer; });
    return out;
}

std::size_t cells_per_step(std::size_t queued) {
    std::size_t k = queued / 120;
    if (k < 3) k = 2;
    return std::min({k, queued, std::size_t{40}});
}

std::vector<eng::Entity> spawn_repair_workers(eng::Commands& commands, const characters::CharacterAssets& people,
                                              const worldgen::IslandLayout& layout, const Frame& frame, float a,
                                              float b, glm::vec3 front, std::uint64_t& state) {
    std::vector<eng::Entity> out;
    for (int i = 0; i < 2; ++i) {
        characters::Look look = characters::random_look(state);
        look.shirt = 9;
        look.hat_colour = 0;
        look.hat = characters::hat::kHardHat;
        look.vest = true;
        const float side = i == 0 ? -0.4f : 0.4f;
        const glm::vec3 q = frame.to_world({side * a, 0.0f, 1.0f - b});
        const eng::Entity e = characters::spawn_character(
            commands, people, {q.x, worldgen::height_at(layout, q.x, q.z) + 1.13f, q.z}, std::atan2(-front.x, -front.z),
            look);
        commands.entity(e).insert(Worker{});
        out.push_back(e);
    }
    return out;
}

std::vector<glm::vec3> cone_spots(float a, float b) {
    std::vector<glm::vec3> out;
    for (int i = 0; i < 5; ++i) {
        const float t = 2.0f * (static_cast<float>(i) + 0.5f) / 5.0f;
        const float x = a * t - a, z = b * t - b;
        out.insert(out.end(), {{x, 0.0f, -b}, {x, 0.0f, b}, {-a, 0.0f, z}, {a, 0.0f, z}});
    }
    return out;
}

meshgen::MeshBuilder renovation_sign_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 post = linear(0.2f, 0.2f, 0.22f);
    meshgen::add_box(b, {-1.1f, 0.8f, 0.0f}, {0.05f, 0.8f, 0.05f}, none, post, 1.0f);
    meshgen::add_box(b, {1.1f, 0.8f, 0.0f}, {0.05f, 0.8f, 0.05f}, none, post, 1.0f);
    meshgen::add_box(b, {0.0f, 1.55f, 0.0f}, {1.3f, 0.55f, 0.04f}, none, linear(1.0f, 0.62f, 0.1f), 1.0f);
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({"CLOSED FOR", "RENOVATION", "PARDON OUR DUST"}, 2.4f, 0.95f, 0.05f);
    landmarks::add_block_text(b, lines, {0.0f, 1.55f, -0.05f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.02f,
                              {linear(0.08f, 0.08f, 0.1f)});
    return b;
}

std::string_view crew_line(std::size_t number) { return kCrewLines[number % kCrewLines.size()]; }

std::string crew_arrival(std::string_view place) {
    return "A renovation crew has turned up at " + std::string(place) + ". They've brought cones.";
}

std::string renovated_notice(std::string_view place) {
    return "RENOVATED: " + std::string(place) + ". As good as new. Better, probably.";
}

namespace {

using Buildings = eng::Query<eng::Entity, const voxel::VoxelBody&, const voxel::BuildingLot&,
                             const eng::GlobalTransform&>;

void send_renovation_crews(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                           eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> positions,
                           eng::ResMut<Renovations> renovations, Buildings buildings,
                           std::optional<eng::Res<props::PropAssets>> prop_assets,
                           std::optional<eng::Res<characters::CharacterAssets>> people,
                           eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::MessageWriter<common::Notify> notices,
                           std::optional<eng::Res<settings::Settings>> settings) {
    Renovations& r = *renovations;
    r.check_timer -= time->delta_secs();
    if (r.check_timer > 0.0f) return;
    r.check_timer = kCheckEvery;
    const std::optional<glm::vec3> at = player_position(*player, positions);
    const std::optional<float> wait = renovation_wait(settings ? (*settings)->island_memory : 1);
    if (!wait) return;

    std::vector<eng::Entity> seen;
    std::optional<eng::Entity> chosen;
    buildings.each([&](eng::Entity e, const voxel::VoxelBody& body, const voxel::BuildingLot&,
                       const eng::GlobalTransform& g) {
        if (!body.anchored || body.removed.empty()) return;
        if (std::any_of(r.jobs.begin(), r.jobs.end(), [&](const RenovationJob& j) { return j.building == e; })) return;
        if (std::find(r.skipped.begin(), r.skipped.end(), e) != r.skipped.end()) return;
        seen.push_back(e);
        const std::size_t count = body.removed.size();
        auto it = r.idle.find(e);
        if (it == r.idle.end()) {
            it = r.idle.emplace(e, std::pair{1.0f, count}).first;
        } else if (it->second.second == count) {
            it->second.first += 1.0f;
        } else {
            it->second = {0.0f, count};  // damaged again: the wait starts over
            return;
        }
        if (it->second.first < *wait) return;
        const float reach = static_cast<float>(std::max(body.grid.sx, body.grid.sz)) * 0.5f + 25.0f;
        if (at && glm::distance(*at, g.translation()) < reach) return;
        if (!chosen && r.jobs.size() < kMaxJobs) chosen = e;
    });
    std::erase_if(r.idle, [&](const auto& entry) {
        return std::find(seen.begin(), seen.end(), entry.first) == seen.end();
    });
    if (!chosen || !prop_assets || !people) return;

    const auto [e, body, lot_of, g] = *buildings.get(*chosen);
    if (lot_of.lot >= layout->lots.size()) return;
    const worldgen::Lot& lot = layout->lots[lot_of.lot];
    SplitMix64 rng = voxel::lot_stream(lot_of.lot, layout->seed);
    voxel::VoxelGrid intact = voxel::plan_lot_building(lot, voxel::lot_culture(*layout, lot), rng).grid;
    if (intact.sx != body.grid.sx || intact.sy != body.grid.sy || intact.sz != body.grid.sz) {
        r.skipped.push_back(e);
        return;
    }
    std::vector<std::size_t> queue = restore_list(intact, body.removed);
    if (queue.empty()) return;  // nothing of the design is missing: looked at again next second
    r.idle.erase(e);

    const Frame frame = frame_of(g);
    const float hx = static_cast<float>(body.grid.sx) * 0.5f + 2.5f;
    const float hz = static_cast<float>(body.grid.sz) * 0.5f + 2.5f;
    const glm::vec3 d = frame.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    RenovationJob job;
    for (const glm::vec3 p : cone_spots(hx, hz))
        job.props.push_back(props::spawn_street_prop(commands, **prop_assets, props::StreetKind::Cone,
                                                     on_ground(*layout, frame.to_world(p)), 0.0f)
                                .id());
    const glm::vec3 sign_at = on_ground(*layout, frame.to_world({0.0f, 0.0f, -(hz + 1.5f)}));
    job.props.push_back(
        commands
            .spawn(eng::Name{"Renovation sign"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(renovation_sign_mesh()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{(*prop_assets)->prop_material},
                   eng::Transform{sign_at, glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0.0f, 1.0f, 0.0f))},
                   eng::RigidBody::Static,
                   eng::Collider::compound({eng::ColliderPart{{0.0f, 1.2f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                              eng::Collider::cuboid(2.6f, 2.4f, 0.2f)}}),
                   eng::CollisionLayers{props::kStreetLayer, props::kAllLayers})
            .id());
    std::uint64_t state = 0x9E3779B97F4ABCCBull ^ e.bits();
    job.crew = spawn_repair_workers(commands, **people, *layout, frame, hx, hz, d, state);
    notices.write({crew_arrival(body.name), 2});
    job.intact = std::move(intact);
    job.queue = std::move(queue);
    job.place = body.name;
    job.building = e;
    r.jobs.push_back(std::move(job));
}

void advance_renovations(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<Renovations> renovations,
                         eng::Query<voxel::VoxelBody&, const eng::GlobalTransform&> buildings,
                         eng::Query<characters::Character&, eng::With<Worker>> crew,
                         eng::ResMut<voxel::StructureEdits> edits, eng::MessageWriter<common::Notify> notices,
                         eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                         eng::MessageWriter<npc::Say> says) {
    Renovations& r = *renovations;
    const float dt = time->delta_secs();
    std::vector<bool> finished(r.jobs.size(), false);
    std::uint32_t completed = 0;
    for (std::size_t n = 0; n < r.jobs.size(); ++n) {
        RenovationJob& job = r.jobs[n];
        job.elapsed += dt;
        job.step_timer -= dt;
        job.collider_timer += dt;
        for (std::size_t j = 0; j < job.crew.size(); ++j) {
            const float fj = static_cast<float>(j);
            characters::Character* c = crew.get(job.crew[j]);
            if (c && c->punch <= 0.0f && std::sin(0.9f * fj + 1.7f * job.elapsed) > 0.6f) c->punch = 0.35f;
            if (dt > std::fmod(7.0f * fj + job.elapsed, 14.0f)) {
                const std::size_t line = static_cast<std::size_t>(std::floor(job.elapsed / 14.0f)) + j;
                says.write({std::string(crew_line(line)), job.crew[j], 2.2f});
            }
        }
        auto found = buildings.get(job.building);
        if (!found) {
            finished[n] = true;  // gone with no one to tell
            continue;
        }
        auto [body, g] = *found;
        if (job.elapsed < kWarmUp || job.step_timer > 0.0f) continue;
        job.step_timer = kStepEvery;
        const std::size_t k = cells_per_step(job.queue.size());
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t c = job.queue[i];
            if (c >= body.grid.cells.size() || c >= job.intact.cells.size()) continue;
            if (body.grid.cells[c] == 0) {
                body.grid.cells[c] = job.intact.cells[c];
                last = c;
            }
            body.damage.erase(c);
        }
        job.queue.erase(job.queue.begin(), job.queue.begin() + static_cast<std::ptrdiff_t>(k));
        if (last) {
            body.dirty = true;
            const glm::ivec3 cell = body.grid.coords(*last);
            const glm::vec3 local = body.offset + (glm::vec3(cell) + 0.5f) * body.voxel_size;
            const glm::vec3 p = g.transform_point(local);
            fx.write({p, glm::vec3(0.0f), 3, 0.6f, common::FxKind::Dust});
            if (std::fmod(job.elapsed, 1.0f) < 0.26f) sounds.write({p, 0.5f, 1.3f, common::Sfx::Clank});
        }
        if (job.queue.empty() || job.collider_timer > kColliderEvery) {
            job.collider_timer = 0.0f;
            if (std::optional<eng::Collider> collider = voxel::body_collider(body.grid, body.voxel_size, body.offset))
                commands.entity(job.building).insert(std::move(*collider));
        }
        if (!job.queue.empty()) continue;
        // What broke during the work was never queued: it stays recorded, so a reload keeps the hole.
        body.removed.clear();
        for (std::size_t c = 0; c < job.intact.cells.size() && c < body.grid.cells.size(); ++c)
            if (job.intact.cells[c] != 0 && body.grid.cells[c] == 0) body.removed.push_back(static_cast<std::uint32_t>(c));
        body.damage.clear();
        if (body.structure_id >= 0) {
            const auto key = static_cast<std::uint32_t>(body.structure_id);
            if (body.removed.empty()) {
                edits->structures.erase(key);
            } else {
                edits->structures[key] = body.removed;
            }
        }
        notices.write({renovated_notice(job.place), 2});
        sounds.write({g.translation(), 0.6f, 1.0f, common::Sfx::Success});
        finished[n] = true;
        completed += 1;
    }
    r.renovated += completed;
    std::vector<RenovationJob> kept;
    for (std::size_t n = 0; n < r.jobs.size(); ++n) {
        if (!finished[n]) {
            kept.push_back(std::move(r.jobs[n]));
            continue;
        }
        for (const eng::Entity e : r.jobs[n].props) commands.entity(e).despawn();
        for (const eng::Entity e : r.jobs[n].crew) commands.entity(e).despawn();
    }
    r.jobs = std::move(kept);
}

}  // namespace

void RepairsPlugin::build(eng::App& app) const {
    app.init_resource<Renovations>();
    app.add_systems(eng::Update, eng::systems<send_renovation_crews, advance_renovations>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace repairs

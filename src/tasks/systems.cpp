#include "tasks/systems.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physics.h"
#include "tasks/rules.h"

namespace tasks {
namespace {

constexpr std::uint32_t kLooseLayer = 0x10;  // pushable odds and ends
constexpr glm::vec3 kCrateScale{1.1f};
constexpr float kBeamBase = 8.0f;  // a radius of 8 m is the mesh's own width
constexpr float kFxRise = 2.5f;

std::optional<glm::vec3> player_at(const std::optional<eng::Res<player::PlayerState>>& player, Places& places) {
    if (!player) return std::nullopt;
    for (const std::optional<eng::Entity>& e : {(*player)->vehicle, (*player)->body})
        if (e)
            if (const eng::GlobalTransform* g = places.get(*e)) return g->translation();
    return std::nullopt;
}

bool in_vehicle(const std::optional<eng::Res<player::PlayerState>>& player) {
    return player && (*player)->vehicle.has_value();
}

void despawn_things(const Task& t, eng::Commands& commands) {
    if (t.crate) commands.entity(*t.crate).despawn();
    if (t.beam) commands.entity(*t.beam).despawn();
}

// The delivery's crate: in the circle it arrives, gone it cancels the task unpaid.
void check_crate(Task& t, Places& places) {
    if (t.kind != code(TaskKind::Delivery) || !t.crate || !t.target) return;
    if (const eng::GlobalTransform* g = places.get(*t.crate)) {
        if (flat_distance(g->translation(), *t.target) < t.radius) t.progress = 1.0f;
        return;
    }
    t.done = true;
    t.timer = kShownDone;
    t.reward = 0;
    t.description = std::string(kCargoLost);
}

}  // namespace

meshgen::MeshBuilder crate_model() {
    meshgen::MeshBuilder b;
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 wood = eng::srgb_to_linear(glm::vec4(0.62f, 0.45f, 0.25f, 1.0f));
    const glm::vec4 plank = eng::srgb_to_linear(glm::vec4(0.4f, 0.28f, 0.15f, 1.0f));
    // Brighter than full scale on purpose, so the patch glows a little under bloom.
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(3.0f, 0.2f, 0.2f, 1.0f));
    meshgen::add_box(b, glm::vec3(0.0f), glm::vec3(0.5f), none, wood, 1.0f);
    for (const float z : {-0.51f, 0.51f}) {
        meshgen::add_box(b, {0.0f, 0.0f, z}, {0.5f, 0.06f, 0.01f}, glm::quat(0.924909f, 0.0f, 0.0f, 0.380188f), plank,
                         1.0f);
        meshgen::add_box(b, {0.0f, 0.0f, 1.008f * z}, {0.5f, 0.06f, 0.01f},
                         glm::quat(0.924909f, 0.0f, 0.0f, -0.380188f), plank, 1.0f);
    }
    meshgen::add_box(b, {0.0f, 0.51f, 0.0f}, {0.3f, 0.01f, 0.2f}, none, red, 1.0f);
    return b;
}

meshgen::MeshBuilder beam_model() {
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, 60.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 2.2f, 0.6f, 60.0f, 16,
                          glm::vec4(1.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), false);
    return b;
}

eng::StandardMaterial crate_material() {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);  // the vertex colours carry the paint
    m.perceptual_roughness = 0.8f;
    return m;
}

eng::StandardMaterial beam_material() {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.85f, 0.2f, 0.35f));
    m.emissive = glm::vec4(4.0f, 3.0f, 0.5f, 1.0f);
    m.perceptual_roughness = 0.5f;
    m.alpha_mode = eng::AlphaMode::Add;
    m.unlit = true;
    m.double_sided = true;
    m.fog_enabled = false;
    return m;
}

eng::Entity spawn_crate(eng::Commands& commands, const TaskMeshes* looks, glm::vec3 at) {
    eng::EntityCommands crate =
        commands.spawn(eng::Name{"Cargo"}, Cargo{}, eng::Transform{at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), kCrateScale},
                       eng::RigidBody::Dynamic, eng::Collider::cuboid(1.0f, 1.0f, 1.0f), eng::Mass{60.0f},
                       eng::Friction{0.9f, eng::CombineRule::Average}, eng::CollisionLayers{kLooseLayer, 0xFFFFFFFFu},
                       common::Grabbable{"cargo"});
    if (looks)
        crate.insert(eng::Mesh3d{looks->crate_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{looks->crate_material});
    return crate.id();
}

void build_task_meshes(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                       std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials) {
    if (!meshes || !materials) return;
    commands.insert_resource(
        TaskMeshes{(*meshes)->add(meshgen::finish_mesh(crate_model())), (*materials)->add(crate_material()),
                   (*meshes)->add(meshgen::finish_mesh(beam_model())), (*materials)->add(beam_material())});
}

void seed_tasks(eng::ResMut<Tasks> list, eng::Res<worldgen::IslandLayout> layout,
                std::optional<eng::Res<economy::Stats>> stats) {
    list->seed = layout->seed;
    list->offer_timer = kFirstOffer;
    list->done_before = stats ? (*stats)->tasks : 0;
}

void read_task_events(eng::MessageReader<common::GameEvent> events, eng::ResMut<Tasks> list,
                      std::optional<eng::Res<player::PlayerState>> player) {
    if (events.is_empty()) return;
    const bool driving = in_vehicle(player);
    for (const common::GameEvent& event : events.read())
        for (Task& t : list->tasks)
            if (!t.done) apply_event(t, event, driving);
}

void track_tasks(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::ResMut<economy::Stats> stats,
                 std::optional<eng::Res<player::PlayerState>> player,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Query<const vehicles::Vehicle&> vehicles,
                 Places places) {
    const float dt = time->delta_secs();
    Driving d;
    if (const std::optional<glm::vec3> at = player_at(player, places))
        d.player = *at;
    else if (layout)
        d.player = (*layout)->spawn_point;
    if (in_vehicle(player)) {
        if (const vehicles::Vehicle* v = vehicles.get(*(*player)->vehicle)) {
            d.in_vehicle = true;
            d.speed = v->forward_speed;
            d.counts_distance = v->kind != vehicles::VehicleKind::WashingMachine || v->grounded_wheels != 0;
            const float speed = std::abs(d.speed);
            if (std::isfinite(speed)) {
                stats->topspeed = std::max(stats->topspeed, speed * 3.6f);
                stats->distance += speed * dt;
            }
        }
    }
    for (Task& t : list->tasks) {
        if (t.done) continue;
        track_task(t, d, dt);
        check_crate(t, places);
    }
}

void finish_tasks(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::ResMut<economy::Stats> stats,
                  std::optional<eng::Res<player::PlayerState>> player, Places places, eng::Commands commands,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects) {
    const float dt = time->delta_secs();
    std::uint64_t completed = 0;
    for (Task& t : list->tasks) {
        if (t.done) {
            t.timer -= dt;
            continue;
        }
        if (!(t.progress >= t.goal)) continue;  // NaN on either side never completes
        t.done = true;
        t.timer = kShownDone;
        t.progress = t.goal;
        ++stats->tasks;
        if (t.kind == code(TaskKind::Delivery)) {
            ++stats->deliveries;
            if (t.crate) commands.entity(*t.crate).despawn();
            t.crate.reset();
        }
        earnings.write(economy::Earn{"TASK: " + t.title, std::nullopt, t.reward, false});
        notices.write(common::Notify{"USEFUL THING DONE: " + t.title, 0});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
        const glm::vec3 at = player_at(player, places).value_or(glm::vec3(0.0f)) + glm::vec3(0.0f, kFxRise, 0.0f);
        effects.write(common::SpawnFx{at, glm::vec3(0.0f), 70, 1.0f, common::FxKind::Confetti});
        ++completed;
    }
    list->finished += completed;
    std::erase_if(list->tasks, [&](const Task& t) {
        if (!t.done || t.timer > 0.0f) return false;
        despawn_things(t, commands);
        return true;
    });
    if (completed > 0) list->offer_timer = kAfterCompletion;
}

void offer_task(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::Res<economy::Stats> stats,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::Res<TaskMeshes>> looks,
                Places places, eng::Commands commands, eng::MessageWriter<common::Notify> notices) {
    Tasks& l = *list;
    l.offer_timer -= time->delta_secs();
    if (l.offer_timer > 0.0f) return;
    // Open tasks only: a finished one lingering on screen leaves room, so the offer after a
    // completion comes 2.5 s later and skips the finished task's kind.
    const std::size_t listed =
        static_cast<std::size_t>(std::count_if(l.tasks.begin(), l.tasks.end(), [&](const Task& t) {
            return !t.done && (!l.contract || t.id != *l.contract);
        }));
    if (listed >= kMaxOffered) return;
    l.offer_timer = kOfferGap;

    static const worldgen::IslandLayout kNoIsland;  // answers the kinds that need no places
    const worldgen::IslandLayout& island = layout ? **layout : kNoIsland;
    OfferContext c;
    c.layout = &island;
    c.listed = l.tasks;
    c.player = player_at(player, places).value_or(island.spawn_point);
    c.seed = l.seed;
    c.xp = static_cast<std::uint64_t>(stats->xp);
    c.rank = stats->rank;
    c.n = l.next_id++;
    c.tasks_done = stats->tasks;
    c.done_before = l.done_before;
    Offer offer = offer_for(c);
    offer.task.id = c.n;
    if (offer.crate_at) offer.task.crate = spawn_crate(commands, looks ? &**looks : nullptr, *offer.crate_at);
    notices.write(common::Notify{"New task: " + offer.task.title, 2});
    l.tasks.push_back(std::move(offer.task));
}

void skip_task(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<Tasks> list,
               eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<common::PlaySfx> sounds) {
    if (focus && (*focus)->ui_open) return;
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyT)) return;
    if (stats->money < kSkipCost) {
        notices.write(common::Notify{"REROLL COSTS $25. YOU ARE BROKE.", 1});
        return;
    }
    std::vector<Task>& tasks = list->tasks;
    const auto open = std::find_if(tasks.begin(), tasks.end(), [](const Task& t) { return !t.done; });
    if (open == tasks.end()) return;
    despawn_things(*open, commands);
    const std::string title = open->title;
    tasks.erase(open);
    stats->money -= kSkipCost;
    list->offer_timer = kAfterSkip;
    notices.write(common::Notify{"Skipped '" + title + "' (-$25). Someone else will do it. Nobody will do it.", 2});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Click});
}

void update_beams(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::Query<const Beam&, eng::Transform&> beams,
                  std::optional<eng::Res<TaskMeshes>> looks, eng::Commands commands) {
    std::vector<Task>& tasks = list->tasks;
    const float breath = 1.0f + 0.05f * std::sin(3.0f * time->elapsed_secs());
    beams.each([&](const Beam& beam, eng::Transform& at) {
        const auto t = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == beam.task; });
        if (t != tasks.end() && t->target) {
            at.translation = *t->target;
            at.scale.x = at.scale.z = t->radius / kBeamBase;
        }
        at.scale.y = breath;
    });
    for (Task& t : tasks) {
        if (t.done) {
            if (t.beam) commands.entity(*t.beam).despawn();
            t.beam.reset();
            continue;
        }
        if (t.beam || !t.target) continue;
        const float w = t.radius / kBeamBase;
        eng::EntityCommands beam = commands.spawn(
            Beam{t.id}, eng::Transform{*t.target, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(w, 1.0f, w)},
            eng::NotShadowCaster{});
        if (looks)
            beam.insert(eng::Mesh3d{(*looks)->beam_mesh},
                        eng::MeshMaterial3d<eng::StandardMaterial>{(*looks)->beam_material});
        t.beam = beam.id();
    }
}

}  // namespace tasks

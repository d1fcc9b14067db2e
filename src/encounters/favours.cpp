// Favours: G beside a quest giver writes its favour onto the task list and places what it
// needs (a parked pink car, a lost cat); the favour is then followed to its end.
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "encounters/helpers.h"
#include "encounters/systems.h"
#include "talk/talk.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace encounters {
namespace {

constexpr std::uint64_t kFavourStep = 911;
constexpr int kSpotTries = 40;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kCowReach = 7.0f;      // m from the giver
constexpr float kCatReach = 4.0f;      // m from the player
constexpr float kDeliverReach = 8.0f;  // m from the giver
constexpr std::array<vehicles::VehicleKind, 4> kExCars{vehicles::VehicleKind::BeigeSedan,
                                                       vehicles::VehicleKind::Hatchback, vehicles::VehicleKind::Limo,
                                                       vehicles::VehicleKind::Supercar};

// A spot on dry, gentle ground between `near` and `near + spread` metres from `centre`; two
// draws a try.
std::optional<glm::vec3> dry_spot(const worldgen::IslandLayout& layout, SplitMix64& rng, glm::vec3 centre, float near,
                                  float spread, float flat, bool off_road) {
    for (int i = 0; i < kSpotTries; ++i) {
        const float a = rng.next_unit() * kTwoPi;
        const float r = near + spread * rng.next_unit();
        const float x = centre.x + r * std::cos(a);
        const float z = centre.z + r * std::sin(a);
        const float h = worldgen::height_at(layout, x, z);
        if (h <= 1.0f || worldgen::ground_normal_at(layout, x, z).y <= flat) continue;
        if (off_road && worldgen::ground_kind_at(layout, x, z) == worldgen::GroundKind::Road) continue;
        return glm::vec3(x, h, z);
    }
    return std::nullopt;
}

// The giver goes back to walking: nothing is asked of it any more.
void release_giver(eng::Commands& commands, eng::Entity giver, npc::PedNav* nav) {
    commands.entity(giver).remove<QuestGiver, common::Hint>();
    if (nav) nav->chat_timer = 0.0f;
}

}  // namespace

void accept_favour(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                   std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::ResMut<tasks::Tasks>> task_list,
                   std::optional<eng::Res<vehicles::VehicleModelCache>> cars, eng::ResMut<EncounterState> state,
                   eng::Query<const eng::GlobalTransform&, eng::Without<QuestGiver>> places, FavourGivers givers,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::MessageWriter<npc::Say> says,
                   eng::Commands commands) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    EncounterState& s = *state;
    if (!player || (*player)->vehicle || !(*player)->body || s.favour || !layout || !task_list) return;
    const eng::GlobalTransform* body = places.get(*(*player)->body);
    if (!body) return;
    auto found = first_within_reach(givers, body->translation());
    if (!found) return;
    auto& [e, giver, at, walk, nav] = *found;
    // Without the car models there is no ex's car to offer.
    if (giver.kind == 2 && !cars) return;
    (*keys)->consume(eng::KeyCode::KeyG);

    const glm::vec3 q = at.translation();
    walk.write().target = glm::vec2(q.x, q.z);
    if (nav) {
        nav->chat_timer = kWaitForever;
    } else {
        npc::PedNav waiting;
        waiting.chat_timer = kWaitForever;
        commands.entity(e).insert(waiting);
    }
    giver.age = 0.0f;

    s.roll_count += 1;
    const worldgen::IslandLayout& world = **layout;
    SplitMix64 rng{roll_seed(s.roll_count, kFavourStep, world.seed)};
    const std::string name = talk::npc_name(e.bits());

    std::optional<eng::Entity> target;
    glm::vec3 place = q;
    if (giver.kind == 2) {
        const std::optional<glm::vec3> spot = dry_spot(world, rng, q, 50.0f, 80.0f, 0.93f, false);
        place = spot ? *spot + glm::vec3(0.0f, 1.4f, 0.0f) : q + glm::vec3(60.0f, 0.0f, 0.0f);
        const vehicles::VehicleKind kind = kExCars[rng.next_u64() % kExCars.size()];
        const float heading = rng.next_unit() * kTwoPi;
        const glm::vec4 pink = eng::srgb_to_linear(glm::vec4(1.0f, 0.4f, 0.7f, 1.0f));
        target = vehicles::spawn_vehicle(commands, **cars, *meshes, *materials, kind, place, heading, pink,
                                         vehicles::kNobody, s.roll_count ^ 0xE5u);
    } else if (giver.kind == 1) {
        place = dry_spot(world, rng, q, 140.0f, 180.0f, 0.9f, true).value_or(q);
        const EncounterAssets looks = s.props.value_or(EncounterAssets{});
        eng::Transform pose = eng::Transform::from_translation(place)
                                  .with_rotation(glm::angleAxis(rng.next_unit() * kTwoPi, glm::vec3(0.0f, 1.0f, 0.0f)))
                                  .with_scale(glm::vec3(1.4f));
        target = commands
                     .spawn(eng::Name{"Lost Cat"}, LostCat{}, eng::Mesh3d{looks.cat_mesh},
                            eng::MeshMaterial3d<eng::StandardMaterial>{looks.cat_material}, pose,
                            eng::GlobalTransform{pose.matrix()})
                     .id();
    }

    const FavourLine& line = favour_line(giver.kind);
    const std::uint32_t task = add_errand(
        **task_list, commands, tasks::code(tasks::TaskKind::Errand),
        std::string(line.title_before) + name + std::string(line.title_after),
        std::string(line.description_before) + (giver.kind == 2 ? "" : name) + std::string(line.description_after), e,
        place, line.radius, "Errand", line.reward);
    s.favour = FavourRecord{target, e, task, giver.kind, FavourPhase::Asked};
    says.write(npc::Say{name + ": " + std::string(line.request), e, kBubbleHeight});
    commands.entity(giver.mark).despawn();
    commands.entity(e).remove<common::Interactable>();
    commands.entity(e).insert(common::Hint{name + " (waiting for you)"});
}

void favour_progress(std::optional<eng::Res<player::PlayerState>> player,
                     std::optional<eng::ResMut<tasks::Tasks>> task_list,
                     std::optional<eng::ResMut<economy::Stats>> stats, eng::ResMut<EncounterState> state,
                     eng::Query<const eng::GlobalTransform&> places,
                     eng::Query<eng::Entity, const eng::GlobalTransform&, npc::PedNav*, eng::With<QuestGiver>> givers,
                     eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                     eng::Query<const vehicles::Vehicle&> cars,
                     eng::Query<const eng::GlobalTransform&, eng::With<LostCat>> cats,
                     eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
                     eng::MessageWriter<common::SpawnFx> effects, eng::Commands commands) {
    EncounterState& s = *state;
    if (!s.favour) return;
    FavourRecord& favour = *s.favour;
    tasks::Task* task = nullptr;
    if (task_list)
        for (tasks::Task& t : (*task_list)->tasks)
            if (t.id == favour.task && !t.done) {
                task = &t;
                break;
            }
    auto giver = givers.get(favour.giver);

    if (!task) {
        // Skipped: the cat goes home by itself, the pink car stays parked.
        if (favour.kind == 1 && favour.target && cats.contains(*favour.target))
            commands.entity(*favour.target).despawn();
        if (giver) release_giver(commands, favour.giver, std::get<npc::PedNav*>(*giver));
        s.favour.reset();
        return;
    }
    if (!giver) return;
    auto& [who, giver_at, nav] = *giver;
    const glm::vec3 g = giver_at.translation();
    // Where the player is, when that is known.
    const std::optional<glm::vec3> found_me = player ? player_position(**player, places) : std::nullopt;
    const bool placed = found_me.has_value();
    const glm::vec3 me = found_me.value_or(glm::vec3(0.0f));

    bool complete = false;
    if (favour.kind == 0) {
        for (const eng::GlobalTransform& cow : cows)
            if (glm::distance(cow.translation(), g) < kCowReach) {
                complete = true;
                break;
            }
    } else if (favour.kind == 2) {
        const vehicles::Vehicle* car = favour.target ? cars.get(*favour.target) : nullptr;
        complete = !car || car_wrecked(car->wrecked, car->health, car->engine_health);
    } else if (favour.phase == FavourPhase::Asked) {
        const eng::GlobalTransform* cat = favour.target ? cats.get(*favour.target) : nullptr;
        if (cat && placed && glm::distance(me, cat->translation()) < kCatReach) {
            commands.entity(*favour.target).despawn();
            favour.phase = FavourPhase::CatInHand;
            favour.target.reset();
            task->target = g;
            if (task->beam) commands.entity(*task->beam).despawn();
            task->beam.reset();
            task->description =
                "Got him! Mr Whiskers is not impressed. Back to " + talk::npc_name(who.bits()) + ".";
            const std::optional<eng::Entity> holder = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
            says.write(npc::Say{"MEOW. (It sounded sarcastic.)", holder.value_or(who), kBubbleHeight});
        }
    } else {
        complete = placed && glm::distance(me, g) < kDeliverReach;
    }
    if (!complete) return;

    task->progress = task->goal;  // the task list pays the reward
    says.write(npc::Say{std::string(favour_line(favour.kind).thanks), who, kBubbleHeight});
    stamps.write(feedback::Stamp{"FAVOUR DONE!", kMint});
    effects.write(common::SpawnFx{g + glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f), 50, 1.0f, common::FxKind::Confetti});
    if (stats) ++(*stats)->errands;
    release_giver(commands, who, nav);
    s.favour.reset();
}

}  // namespace encounters

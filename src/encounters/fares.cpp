// Fares: a hitchhiker the player stops beside gets in and becomes a task with a meter that
// shrinks while the player dawdles and with every crash, paid at the destination.
#include <cmath>
#include <string>

#include "characters/spawn.h"
#include "chatter/chatter.h"
#include "encounters/helpers.h"
#include "encounters/systems.h"
#include "talk/talk.h"
#include "worldgen/queries.h"

namespace encounters {
namespace {

constexpr float kStopped = 3.0f;         // m/s: slow enough to get in
constexpr float kDoorReach = 5.0f;       // m past the vehicle's half length
constexpr float kArrived = 30.0f;        // m from the destination
constexpr float kArrivedSpeed = 6.0f;    // m/s
constexpr float kCrashSpeed = 25.0f;     // km/h
constexpr float kCrashCost = 15.0f;      // $
constexpr float kCrashCooldown = 3.0f;   // s
constexpr float kDawdleCost = 0.7f;      // $ a second
constexpr float kMeterFloor = 10.0f;     // $
constexpr float kOutHeight = 0.83f + 0.4f;
constexpr auto kPassenger = chatter::code(chatter::SpeakerKind::Hitchhiker);

float ground_distance(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }

// The first crash this frame hard enough to be felt; later messages wait for the next frame.
bool felt_a_crash(eng::MessageReader<common::GameEvent>& events) {
    std::size_t seen = 0;
    for (const common::GameEvent& event : events.unread()) {
        ++seen;
        const auto* crash = std::get_if<common::event::Crash>(&event);
        if (crash && crash->speed_kmh > kCrashSpeed) {
            events.mark_read(seen);
            return true;
        }
    }
    events.clear();
    return false;
}

tasks::Task* open_task(tasks::Tasks& list, std::uint32_t id) {
    for (tasks::Task& t : list.tasks)
        if (t.id == id && !t.done) return &t;
    return nullptr;
}

tasks::Task* any_task(tasks::Tasks& list, std::uint32_t id) {
    for (tasks::Task& t : list.tasks)
        if (t.id == id) return &t;
    return nullptr;
}

// The passenger back on its feet at `spot` (ground x, z), walking off; none without people to dress.
std::optional<eng::Entity> let_out(const FareRecord& fare, glm::vec2 spot,
                                   const std::optional<eng::Res<worldgen::IslandLayout>>& layout,
                                   const std::optional<eng::Res<characters::CharacterAssets>>& people,
                                   eng::Commands& commands) {
    if (!people) return std::nullopt;
    const float ground = layout ? worldgen::height_at(**layout, spot.x, spot.y) : 0.0f;
    const eng::Entity who =
        characters::spawn_character(commands, **people, glm::vec3(spot.x, ground + kOutHeight, spot.y), 0.0f, fare.look);
    npc::Pedestrian ped;
    ped.home = spot;
    ped.target = spot + glm::vec2(8.0f, 4.0f);
    ped.roam_radius = 60.0f;
    ped.dodge_timer = 0.0f;
    ped.remark_cooldown = 12.0f;
    npc::PedNav nav;
    nav.chat_timer = 6.0f;
    commands.entity(who).insert(ped, nav);
    return who;
}

// On the vehicle's left, clear of its side.
glm::vec2 beside(const vehicles::Vehicle& vehicle, const eng::GlobalTransform& at) {
    const glm::vec3 right = glm::vec3(at.m[0]);
    const float length = glm::length(right);
    const glm::vec3 unit = length > 0.0f ? right / length : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 spot = at.translation() - unit * (vehicle.half_extents.x + 1.3f);
    return glm::vec2(spot.x, spot.z);
}

}  // namespace

void pick_up_hitchhiker(
    std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::ResMut<tasks::Tasks>> task_list,
    eng::ResMut<EncounterState> state,
    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
    eng::Query<eng::Entity, const Hitchhiker&, const eng::GlobalTransform&, eng::Without<characters::Ragdoll>>
        hitchhikers,
    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands) {
    EncounterState& s = *state;
    if (s.fare || !player || !task_list || !(*player)->vehicle) return;
    const eng::Entity car = *(*player)->vehicle;
    auto found = vehicles.get(car);
    if (!found) return;
    auto& [vehicle, at, velocity] = *found;
    if (!(glm::length(velocity.value) <= kStopped) || vehicle.wrecked) return;
    const glm::vec3 p = at.translation();

    std::optional<eng::Entity> hiker;
    for (auto [e, h, where] : hitchhikers) {
        if (glm::distance(where.translation(), p) < vehicle.half_extents.z + kDoorReach) {
            hiker = e;
            break;
        }
    }
    if (!hiker) return;
    auto [e, h, where] = *hitchhikers.get(*hiker);

    const std::string name = talk::npc_name(e.bits());
    const bool taxi = vehicle.kind == vehicles::VehicleKind::NotATaxi;
    const float meter = starting_meter(ground_distance(p, h.destination), taxi);
    const std::uint32_t task =
        add_errand(**task_list, commands, tasks::code(tasks::TaskKind::Fare), (taxi ? "Fare: " : "Passenger: ") + name,
                   "Take " + name + " to " + h.destination_name +
                       ". The tip shrinks as you dawdle, and every time you crash.",
                   std::nullopt, h.destination, kArrived, "Drop-off", dollars_dropping_fraction(meter));
    s.fare = FareRecord{name, h.destination_name, h.look, task, h.destination, meter, 8.0f, 0.0f, taxi};
    says.write(npc::Say{"THANKS! " + h.destination_name + ", PLEASE. NO RUSH. (RUSH.)", car,
                        vehicle.half_extents.y + 2.0f});
    sounds.write(common::PlaySfx{p, 1.0f, 1.0f, common::Sfx::Click});
    commands.entity(e).despawn();
}

void run_fare(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
              std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::Res<worldgen::IslandLayout>> layout,
              std::optional<eng::Res<characters::CharacterAssets>> people,
              std::optional<eng::ResMut<tasks::Tasks>> task_list, std::optional<eng::ResMut<economy::Stats>> stats,
              eng::ResMut<EncounterState> state, eng::Query<const eng::GlobalTransform&> places,
              eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
              eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::Notify> notices, eng::Commands commands) {
    const bool crashed = felt_a_crash(events);
    EncounterState& s = *state;
    if (!s.fare) return;
    FareRecord& fare = *s.fare;
    tasks::Task* task = task_list ? open_task(**task_list, fare.task) : nullptr;

    const auto abandon = [&](std::optional<glm::vec2> spot) {
        const FareRecord gone = std::move(*s.fare);
        s.fare.reset();
        if (task_list) drop_task(**task_list, gone.task, commands);
        if (spot)
            if (const std::optional<eng::Entity> who = let_out(gone, *spot, layout, people, commands))
                says.write(chatter::say_line_ref(*who, kPassenger, chatter::code(chatter::Topic::Bye), kBubbleHeight));
        notices.write(common::Notify{gone.passenger + " got out and walked off. No tip.", 2});
    };

    const std::optional<eng::Entity> car = player ? (*player)->vehicle : std::nullopt;
    if (!car) {
        // Out on foot: the passenger climbs out next to the player.
        std::optional<glm::vec2> spot;
        if (player && (*player)->body)
            if (const eng::GlobalTransform* body = places.get(*(*player)->body))
                spot = glm::vec2(body->translation().x + 2.0f, body->translation().z);
        abandon(spot);
        return;
    }
    auto found = vehicles.get(*car);
    if (!found) {
        abandon(std::nullopt);
        return;
    }
    auto& [vehicle, at, velocity] = *found;
    if (!task || vehicle.wrecked) {
        abandon(beside(vehicle, at));
        return;
    }
    const glm::vec3 p = at.translation();
    const bool arrived =
        ground_distance(p, fare.destination) < kArrived && glm::length(velocity.value) < kArrivedSpeed;
    const float dt = time->delta_secs();
    const float over = vehicle.half_extents.y + 2.0f;

    fare.meter = std::fmax(fare.meter - kDawdleCost * dt, kMeterFloor);
    fare.chat_timer -= dt;
    fare.crash_cooldown -= dt;
    if (crashed && fare.crash_cooldown <= 0.0f) {
        fare.crash_cooldown = kCrashCooldown;
        fare.meter = std::fmax(fare.meter - kCrashCost, kMeterFloor);
        says.write(chatter::say_line_ref(*car, kPassenger, chatter::code(chatter::Topic::Bumpy), over));
    } else if (fare.chat_timer <= 0.0f) {
        fare.chat_timer = static_cast<float>(std::fmod(time->elapsed_secs_f64(), 7.0)) + 14.0f;
        says.write(npc::Say{fare.passenger + ": " +
                                chatter::line_ref_text(kPassenger, chatter::code(chatter::Topic::Aboard)),
                            *car, over});
    }
    if (tasks::Task* entry = any_task(**task_list, fare.task)) {
        entry->reward = dollars_rounded(fare.meter);
        if (arrived) entry->progress = entry->goal;  // the task list pays it
    }
    if (!arrived) return;

    const FareRecord done = std::move(*s.fare);
    s.fare.reset();
    if (const std::optional<eng::Entity> who = let_out(done, beside(vehicle, at), layout, people, commands))
        says.write(chatter::say_line_ref(*who, kPassenger, chatter::code(chatter::Topic::Thanks), kBubbleHeight));
    stamps.write(feedback::Stamp{done.taxi ? "FARE PAID!" : "DROPPED OFF!", kMint});
    notices.write(common::Notify{done.passenger + " made it to " + done.destination_name + ".", 2});
    if (stats) ++(*stats)->rides;
}

}  // namespace encounters

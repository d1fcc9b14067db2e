#include "vehicle_toys/vehicle_toys.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"

namespace vehicle_toys {
namespace {

using vehicles::Vehicle;
using vehicles::VehicleKind;

constexpr float kFlashesPerSecond = 5.0f;
constexpr float kSirenVolume = 0.8f;

// The cannon sits on the truck's roof, towards the front.
constexpr float kNozzleUp = 1.24f;
constexpr float kNozzleBack = 1.1f;  // m behind the front of the body
constexpr float kJetTilt = 0.12f;
constexpr float kJetReach = 26.0f;
constexpr float kJetSpeed = 22.0f;  // m/s of the spray particles
constexpr float kSoundEvery = 0.35f;
constexpr float kJetPush = 14.0f;  // m/s² on a loose body in the jet
constexpr float kKnockOverSecs = 2.0f;
// The jet is traced along its drops' fall in this many straight pieces: aimed straight it
// would pass over the head of everyone standing on the street.
constexpr int kJetPieces = 6;
constexpr glm::vec3 kGravity{0.0f, -9.81f, 0.0f};

constexpr float kHornReachSquared = 45.0f * 45.0f;
constexpr float kQueueGap = 3.0f;        // m from the van where the callers wait
constexpr float kWaitAtVan = 12.0f;      // s they stay there
constexpr float kStoppedBelow = 1.0f;    // m/s: a van faster than this sells nothing
constexpr float kServeReachSquared = 4.5f * 4.5f;
constexpr float kServedFor = 60.0f;      // s a customer leaves the van alone
constexpr std::int64_t kPrice = 8;
constexpr float kSayHeight = 2.2f;
constexpr std::size_t kCooldownsKept = 200;

constexpr std::array<std::string_view, 8> kCustomerLines{
    "ONE VANILLA PLEASE!",
    "Strawberry! No, vanilla! No...",
    "Do you have cow flavour?",
    "ICE CREAM!",
    "Two scoops. It's been a day.",
    "Is this van licensed? Don't care. Cone please.",
    "Sprinkles. ALL the sprinkles.",
    "I heard the tune from three towns away.",
};

}  // namespace

glm::vec3 jet_point(const WaterJet& jet, float metres) {
    const float t = metres / kJetSpeed;
    return jet.origin + metres * jet.direction + 0.5f * t * t * kGravity;
}

namespace {

bool siren_running(const Vehicle& v) { return v.siren_on && !v.wrecked; }

void flash_sirens(eng::Res<eng::Time> time,
                  eng::Query<const vehicles::SirenLamp&, eng::Mut<eng::Visibility>> lamps,
                  eng::Query<eng::Entity, const Vehicle&> vehicles, eng::MessageWriter<common::HoldSfx> sounds) {
    const double elapsed = time->elapsed_secs_f64();
    lamps.each([&](const vehicles::SirenLamp& lamp, eng::Mut<eng::Visibility> visibility) {
        const auto owner = vehicles.get(lamp.vehicle);
        const bool shown = owner && siren_running(std::get<1>(*owner)) && lamp_lit(elapsed, lamp.blue);
        const eng::Visibility::Mode mode = shown ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (visibility->mode != mode) visibility.write().mode = mode;
    });
    vehicles.each([&](eng::Entity e, const Vehicle& v) {
        if (siren_running(v)) sounds.write(common::HoldSfx{e, kSirenVolume, 1.0f, common::Sfx::Siren});
    });
}

struct Spray {
    float sound_timer = 0.0f;
    eng::QueryFilter rays;  // kept, so that a spraying frame allocates nothing
};

// Loose bodies in the jet, and the truck's own motion the spray starts with.
using Bodies = eng::Query<const eng::RigidBody&, eng::Mut<eng::LinearVelocity>>;

// What the jet does to what it hits at `point`, coming in along `d`.
void douse(const eng::RayHit& hit, glm::vec3 point, glm::vec3 d, float dt,
           eng::Query<const characters::Character&>& people, Bodies& bodies, eng::Commands& commands,
           eng::MessageWriter<common::SpawnFx>& effects) {
    effects.write(common::SpawnFx{point, glm::vec3(-3.0f * d.x, 3.0f - 3.0f * d.y, -3.0f * d.z), 3, 0.8f,
                                  common::FxKind::Splash});
    const eng::Entity target = hit.body;
    if (people.contains(target)) {
        characters::push_ragdoll(commands, target, glm::vec3(9.0f * d.x, 9.0f * d.y + 3.0f, 9.0f * d.z),
                                 kKnockOverSecs);
        return;
    }
    auto found = bodies.get(target);
    if (!found) return;
    auto& [kind, velocity] = *found;
    const glm::vec2 flat(d.x, d.z);
    const float across = glm::length(flat);
    // A jet straight up or down pushes nothing sideways.
    if (kind != eng::RigidBody::Dynamic || !(across > 0.0f)) return;
    const glm::vec2 push = flat / across * kJetPush * dt;
    velocity.write().value += glm::vec3(push.x, 0.0f, push.y);
}

void spray_water(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                 eng::Res<common::UiFocus> focus, eng::Res<eng::ButtonInput<eng::MouseButton>> mouse,
                 eng::Res<eng::PhysicsWorld> physics, eng::ResMut<WaterJet> jet,
                 eng::Query<const Vehicle&, const eng::GlobalTransform&> trucks,
                 eng::Query<const characters::Character&> people, Bodies bodies, eng::Commands commands,
                 eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::Local<Spray> spray) {
    if (jet->active) jet->active = false;
    const std::optional<eng::Entity> truck = player ? (*player)->vehicle : std::nullopt;
    if (!truck) return;
    const auto found = trucks.get(*truck);
    if (!found) return;
    const auto& [vehicle, at] = *found;
    if (vehicle.kind != VehicleKind::FireTruck || focus->ui_open || !mouse->pressed(eng::MouseButton::Right)) return;

    const glm::vec3 y(at.m[1]), z(at.m[2]);
    const glm::vec3 nozzle = at.translation() + kNozzleUp * y + (kNozzleBack - vehicle.half_extents.z) * z;
    const glm::vec3 d = glm::normalize(-z / glm::length(z) + glm::vec3(0.0f, kJetTilt, 0.0f));
    *jet = WaterJet{nozzle, d, true};

    glm::vec3 moving(0.0f);
    if (const auto own = bodies.get(*truck)) moving = std::get<1>(*own)->value;
    effects.write(common::SpawnFx{nozzle + 0.6f * d, moving + kJetSpeed * d, 4, 0.6f, common::FxKind::Splash});
    const float dt = time->delta_secs();
    spray->sound_timer -= dt;
    if (spray->sound_timer <= 0.0f) {
        spray->sound_timer = kSoundEvery;
        sounds.write(common::PlaySfx{nozzle + 6.0f * d, 0.6f, 1.6f, common::Sfx::Splash});
    }

    spray->rays.excluded.assign(1, *truck);
    glm::vec3 from = nozzle;
    for (int i = 1; i <= kJetPieces; ++i) {
        const glm::vec3 to = jet_point(*jet, kJetReach * static_cast<float>(i) / kJetPieces);
        const glm::vec3 piece = to - from;
        const float length = glm::length(piece);
        const glm::vec3 along = piece / length;
        if (const std::optional<eng::RayHit> hit = physics->raycast(from, along, length, spray->rays, true)) {
            douse(*hit, from + hit->distance * along, along, dt, people, bodies, commands, effects);
            return;
        }
        from = to;
    }
}

struct Trade {
    std::unordered_map<eng::Entity, float> cooldowns;  // s until a served pedestrian buys again
    std::uint32_t counter = 0;
};

bool ready(const Trade& trade, eng::Entity person) {
    const auto it = trade.cooldowns.find(person);
    return it == trade.cooldowns.end() || it->second <= 0.0f;
}

float distance_squared(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}

// Where a caller waits: a few metres from the van on its own side of it.
glm::vec2 queue_spot(glm::vec3 van, glm::vec3 person) {
    const glm::vec2 v(van.x, van.z);
    const glm::vec2 away = glm::vec2(person.x, person.z) - v;
    const float length = glm::length(away);
    if (!(length > 0.0f)) return v + glm::vec2(kQueueGap, 0.0f);
    return v + away / length * kQueueGap;
}

using Pedestrians = eng::Query<eng::Entity, eng::Mut<npc::Pedestrian>, const eng::GlobalTransform&>;

void call_customers(glm::vec3 van, Pedestrians& pedestrians, Trade& trade, eng::MessageWriter<npc::Say>& says) {
    pedestrians.each([&](eng::Entity e, eng::Mut<npc::Pedestrian> ped, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        if (distance_squared(p, van) > kHornReachSquared || !ready(trade, e)) return;
        npc::Pedestrian& walker = ped.write();
        walker.target = queue_spot(van, p);
        walker.wander_timer = kWaitAtVan;
        walker.dodge_timer = 0.0f;
        if ((e.bits() + trade.counter) % 3 == 0) says.write(npc::Say{"ICE CREAM!", e, kSayHeight});
    });
    ++trade.counter;
}

struct Till {
    eng::MessageWriter<npc::Say>& says;
    eng::MessageWriter<economy::Earn>& earnings;
    eng::MessageWriter<common::PlaySfx>& sounds;
};

void serve_customers(glm::vec3 van, Pedestrians& pedestrians, Trade& trade, Till& till) {
    pedestrians.each([&](eng::Entity e, eng::Mut<npc::Pedestrian>, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        if (distance_squared(p, van) > kServeReachSquared || !ready(trade, e)) return;
        trade.cooldowns[e] = kServedFor;
        ++trade.counter;
        till.says.write(npc::Say{std::string(kCustomerLines[trade.counter % kCustomerLines.size()]), e, kSayHeight});
        till.earnings.write(economy::Earn{"ICE CREAM SOLD", p, kPrice, false});
        till.sounds.write(common::PlaySfx{van, 1.0f, 1.3f, common::Sfx::Coin});
    });
    if (trade.cooldowns.size() > kCooldownsKept)
        std::erase_if(trade.cooldowns, [](const auto& entry) { return entry.second <= 0.0f; });
}

// Up to the first horn of the player's; what follows waits for the next frame, as traffic
// reads it.
bool read_to_player_horn(eng::MessageReader<common::GameEvent>& events) {
    std::size_t seen = 0;
    bool honked = false;
    for (const common::GameEvent& event : events.unread()) {
        ++seen;
        const auto* honk = std::get_if<common::event::Honk>(&event);
        if (honk && honk->by_player) {
            honked = true;
            break;
        }
    }
    events.mark_read(seen);
    return honked;
}

void sell_ice_cream(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                    std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vans,
                    Pedestrians pedestrians, eng::MessageWriter<npc::Say> says,
                    eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::Local<Trade> trade) {
    const float dt = time->delta_secs();
    for (auto& [person, left] : trade->cooldowns) left -= dt;
    const bool honked = read_to_player_horn(events);

    const std::optional<eng::Entity> mine = player ? (*player)->vehicle : std::nullopt;
    if (!mine) return;
    const auto found = vans.get(*mine);
    if (!found) return;
    const auto& [van, at, velocity] = *found;
    if (van.kind != VehicleKind::IceCreamVan) return;
    const glm::vec3 p = at.translation();
    if (honked) call_customers(p, pedestrians, *trade, says);
    // Not `<=` on the length: a NaN speed sells nothing.
    const float speed = velocity ? glm::length(velocity->value) : 0.0f;
    if (!(speed <= kStoppedBelow)) return;
    Till till{says, earnings, sounds};
    serve_customers(p, pedestrians, *trade, till);
}

}  // namespace

bool lamp_lit(double elapsed, bool blue) {
    const std::int32_t k = eng::saturating_cast<std::int32_t>(elapsed * kFlashesPerSecond);
    const bool odd = k > 0 && k % 2 == 1;
    return odd == blue;
}

void VehicleToysPlugin::build(eng::App& app) const {
    app.init_resource<WaterJet>().add_systems(
        eng::Update,
        eng::systems<flash_sirens, spray_water, sell_ice_cream>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace vehicle_toys

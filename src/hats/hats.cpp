#include "hats/hats.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "vehicles/vehicle.h"

namespace hats {
namespace {

constexpr float kDraughtSpeed = 13.0f;     // m/s over the ground
constexpr float kBandNear = 0.2f;          // m off the flank
constexpr float kBandFar = 5.0f;
constexpr float kBandEnds = 0.5f;          // m past the car's ends
constexpr float kForwardShare = 0.35f;     // of the car's velocity
constexpr float kSideThrow = 2.5f;         // m/s away from the car
constexpr float kUpThrow = 4.5f;
constexpr float kTumble = 9.0f;            // rad/s about the car's side axis
constexpr float kBubbleHeight = 2.3f;
constexpr float kUnchasedLife = 40.0f;     // s before a hat nobody chases goes
constexpr float kGiveUpAfter = 25.0f;
constexpr float kLostBelow = -50.0f;
constexpr float kTooFar = 70.0f;
constexpr float kReach = 1.1f;
constexpr float kStillSpeed = 2.0f;
constexpr float kPickUpAfter = 0.8f;
constexpr std::uint32_t kLooseHatLayer = 16;
constexpr std::uint32_t kLooseHatFilter = 19;

void speak(eng::MessageWriter<npc::Say>& says, eng::Entity person, chatter::Topic topic) {
    says.write(chatter::say_line_ref(person, chatter::code(npc::personality_kind(person)), chatter::code(topic), kBubbleHeight));
}

float ground_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// Every blown hat has the same shape; copies share it, so the crowd makes it once.
const eng::Collider& hat_collider() {
    static const eng::Collider shape = eng::Collider::cylinder(0.17f, 0.12f);
    return shape;
}

// Worn hats by the head they sit on, in query order among one head's hats, for a head that wears
// two; kept between frames so that it asks for no memory.
struct WornHats {
    std::vector<std::pair<std::uint64_t, eng::Entity>> by_head;
};

// The old loose hats, and the hats somebody runs after as sorted entity bits, for the clean-up.
struct ChasedHats {
    std::vector<eng::Entity> old;
    std::vector<std::uint64_t> hats;
};

void blow_hats_off(
    eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> cars,
    eng::Query<eng::Entity, const characters::Character&, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
               eng::Without<characters::Ragdoll>, eng::Without<ChasingHat>, eng::Without<police::Officer>,
               eng::Without<brawl::Brawler>>
        people,
    eng::Query<eng::Entity, const eng::ChildOf&, const eng::Transform&, const eng::GlobalTransform&,
               const eng::Mesh3d&, const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<characters::HatSlot>>
        hats,
    eng::Query<const eng::Children&> heads, eng::Query<const eng::Visibility&, eng::With<characters::HatSlot>> shown,
    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds, eng::Local<WornHats> worn_hats) {
    if (!state->vehicle) return;
    const auto found = cars.get(*state->vehicle);
    if (!found) return;
    const auto& [car, car_at, car_velocity] = *found;
    const glm::vec3 v = car_velocity.value;
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (speed < kDraughtSpeed) return;
    const glm::vec2 d(v.x / speed, v.z / speed);
    const glm::vec3 centre = car_at.translation();
    const float w = car.half_extents.x, l = car.half_extents.z;
    const float t = time->elapsed_secs();
    const double now = time->elapsed_secs_f64();
    // Each head's first hat in query order, gathered only when a head wears two.
    auto& worn = worn_hats->by_head;
    bool gathered = false;
    const auto first_in_query_order = [&](eng::Entity head) -> std::optional<eng::Entity> {
        if (!gathered) {
            gathered = true;
            worn.clear();
            hats.each([&](eng::Entity hat, const eng::ChildOf& parent, const eng::Transform&, const eng::GlobalTransform&,
                          const eng::Mesh3d&, const eng::MeshMaterial3d<eng::StandardMaterial>&) {
                worn.emplace_back(parent.parent.bits(), hat);
            });
            // Stable, so a head's first hat in query order stays first.
            std::stable_sort(worn.begin(), worn.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        const auto on_head = std::lower_bound(worn.begin(), worn.end(), head.bits(),
                                              [](const auto& entry, std::uint64_t h) { return entry.first < h; });
        if (on_head == worn.end() || on_head->first != head.bits()) return std::nullopt;
        return on_head->second;
    };
    // The head's own list finds its hat; only a head with two hats needs the crowd's order.
    const auto worn_hat = [&](eng::Entity head) -> std::optional<eng::Entity> {
        const eng::Children* kids = heads.get(head);
        if (!kids) return std::nullopt;
        std::optional<eng::Entity> found_hat;
        for (const eng::Entity child : *kids) {
            if (!hats.contains(child)) continue;
            if (found_hat) return first_in_query_order(head);
            found_hat = child;
        }
        return found_hat;
    };
    people.each([&](eng::Entity person, const characters::Character& c, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        const glm::vec2 r(p.x - centre.x, p.z - centre.z);
        const float along = r.x * d.x + r.y * d.y;
        const float side = r.y * d.x - r.x * d.y;
        if (std::abs(along) > l + kBandEnds || std::abs(side) < w + kBandNear || std::abs(side) > w + kBandFar) return;
        if (!loses_hat(person, now)) return;
        const std::optional<eng::Entity> on_head = worn_hat(c.head);
        if (!on_head) return;
        // A hat hidden under a costume stays on: blown off, it would show again in the street.
        if (const eng::Visibility* v = shown.get(*on_head); v && v->mode == eng::Visibility::Hidden) return;
        const auto hat = hats.get(*on_head);
        if (!hat) return;
        const auto& [entity, parent, local, world, mesh, material] = *hat;
        commands.entity(entity).despawn();
        const eng::Transform placed = world.decompose();
        // Spawned whole: the pose and visibility the insert hooks would add, each a move of the row.
        const eng::Transform at_hat{placed.translation, placed.rotation};
        const float s = side < 0.0f ? -1.0f : 1.0f;
        const glm::vec3 thrown = kForwardShare * glm::vec3(v.x, 0.0f, v.z) + kSideThrow * s * glm::vec3(-d.y, 0.0f, d.x) +
                                 glm::vec3(0.0f, kUpThrow, 0.0f);
        const eng::Entity loose =
            commands
                .spawn(eng::Name{"Blown hat"}, LooseHat{t}, mesh, material, at_hat, eng::GlobalTransform{at_hat.matrix()},
                       eng::Visibility{}, eng::InheritedVisibility{}, eng::RigidBody::Dynamic, hat_collider(),
                       eng::ColliderDensity{40.0f}, eng::CollisionLayers{kLooseHatLayer, kLooseHatFilter},
                       eng::LinearVelocity{thrown}, eng::AngularVelocity{glm::vec3(kTumble * d.y, 4.0f, -kTumble * d.x)})
                .id();
        commands.entity(person).insert(ChasingHat{local, loose, 0.0f});
        speak(says, person, chatter::Topic::Hat);
        sounds.write(common::PlaySfx{p, 0.6f, 1.4f, common::Sfx::Whoosh});
    });
}

void chase_hats(eng::Commands commands, eng::Res<eng::Time> time,
                eng::Query<eng::Entity, const LooseHat&> loose,
                eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&, const eng::Mesh3d&,
                           const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<LooseHat>>
                    hats,
                eng::Query<eng::Entity, ChasingHat&, const characters::Character&, const eng::GlobalTransform&,
                           npc::Pedestrian&, const characters::Ragdoll*>
                    chasers,
                eng::MessageWriter<npc::Say> says, eng::Local<ChasedHats> chased_hats) {
    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    // The chasers are listed only when some hat is old enough to go.
    auto& old = chased_hats->old;
    old.clear();
    loose.each([&](eng::Entity hat, const LooseHat& h) {
        if (t - h.since > kUnchasedLife) old.push_back(hat);
    });
    if (!old.empty()) {
        auto& chased = chased_hats->hats;
        chased.clear();
        chasers.each([&](eng::Entity, ChasingHat& chase, const characters::Character&, const eng::GlobalTransform&,
                         npc::Pedestrian&, const characters::Ragdoll*) { chased.push_back(chase.hat.bits()); });
        std::sort(chased.begin(), chased.end());
        for (const eng::Entity hat : old)
            if (!std::binary_search(chased.begin(), chased.end(), hat.bits())) commands.entity(hat).despawn();
    }
    chasers.each([&](eng::Entity person, ChasingHat& chase, const characters::Character& c,
                     const eng::GlobalTransform& at, npc::Pedestrian& walker, const characters::Ragdoll* lying) {
        chase.chase_time += dt;
        const auto hat = hats.get(chase.hat);
        if (!hat) {
            commands.entity(person).remove<ChasingHat>();
            return;
        }
        const auto& [hat_at, hat_velocity, mesh, material] = *hat;
        const glm::vec3 h = hat_at.translation();
        const float apart = ground_distance(h, at.translation());
        if (chase.chase_time > kGiveUpAfter || h.y < kLostBelow || apart > kTooFar) {
            commands.entity(chase.hat).despawn();
            commands.entity(person).remove<ChasingHat>();
            speak(says, person, chatter::Topic::HatGone);
            return;
        }
        if (lying) return;
        walker.target = glm::vec2(h.x, h.z);
        walker.wander_timer = std::max(walker.wander_timer, 1.0f);
        walker.dodge_timer = 0.0f;
        if (apart >= kReach || glm::length(hat_velocity.value) >= kStillSpeed || chase.chase_time <= kPickUpAfter)
            return;
        commands.entity(chase.hat).despawn();
        commands.spawn(mesh, material, chase.home, eng::GlobalTransform{chase.home.matrix()}, eng::Visibility{},
                       eng::InheritedVisibility{}, eng::ChildOf{c.head}, characters::HatSlot{});
        commands.entity(person).remove<ChasingHat>();
        speak(says, person, chatter::Topic::HatBack);
    });
}

}  // namespace

bool loses_hat(eng::Entity person, double elapsed_secs) {
    const std::uint32_t k =
        eng::saturating_cast<std::uint32_t>(elapsed_secs * 2.0) ^ static_cast<std::uint32_t>(person.bits());
    return mix32(k) % 10 <= 6;
}

void HatsPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update,
                    eng::systems<blow_hats_off, chase_hats>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace hats

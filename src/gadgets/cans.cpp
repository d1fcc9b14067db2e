// Warm soda: the can a machine throws out of its front, and the cans' lives after that:
// they age, burst when stopped hard and never crowd the island beyond forty.
#include <cmath>

#include "gadgets/gadgets.h"
#include "gadgets/helpers.h"
#include "noise/noise.h"

namespace gadgets {
namespace {

constexpr float kCanLife = 180.0f;
constexpr float kBurstJump = 9.0f;
constexpr float kBurstAge = 0.4f;
constexpr std::size_t kMostCans = 40;

}  // namespace

std::optional<SodaAssets> soda_assets(const GadgetState& state) {
    if (!state.soda_mesh || !state.soda_material) return std::nullopt;
    return SodaAssets{*state.soda_mesh, *state.soda_material};
}

void spawn_soda_can(eng::Commands& commands, const SodaAssets& assets, glm::vec3 position, glm::vec3 velocity) {
    // Tipped over from the start: a can rolls out, it doesn't stand to attention.
    const glm::quat tipped = glm::angleAxis(1.2f, glm::vec3(1.0f, 0.0f, 0.0f));
    commands.spawn(eng::Name{"Soda Can"}, SodaCan{velocity, 0.0f}, common::Grabbable{"soda can"},
                   eng::Mesh3d{assets.mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{assets.material},
                   eng::Transform{position, tipped}, eng::RigidBody::Dynamic, eng::Collider::cylinder(0.06f, 0.23f),
                   eng::Mass{0.4f}, eng::LinearVelocity{velocity}, eng::CollisionLayers{kLooseLayer, 0xFFFFFFFFu});
}

std::pair<glm::vec3, glm::vec3> soda_launch(const eng::GlobalTransform& machine, std::uint64_t& state) {
    SplitMix64 rng{state};
    const float a = rng.next_unit() * 0.4f - 0.2f;
    const float f = rng.next_unit() * 2.0f + 1.5f;
    const float v = rng.next_unit() * 1.5f + 1.0f;
    state = rng.state;
    const glm::vec3 x(machine.m[0]), y(machine.m[1]), z(machine.m[2]);
    const glm::vec3 position = machine.translation() + x * a + y * 0.35f + z * -0.55f;
    const float len = glm::length(z);
    const glm::vec3 ahead = len > 0.0f ? z / len : glm::vec3(0.0f);
    return {position, glm::vec3(0.0f, v, 0.0f) - ahead * f};
}

void dispense_soda_can(eng::Commands& commands, const SodaAssets& assets, const eng::GlobalTransform& machine,
                       std::uint64_t& state) {
    const auto [position, velocity] = soda_launch(machine, state);
    spawn_soda_can(commands, assets, position, velocity);
}

bool is_on_the_house(std::string_view text) { return text.find("house") != std::string_view::npos; }

void tend_soda_cans(eng::Res<eng::Time> time, eng::ResMut<GadgetState> state,
                    eng::Query<eng::Entity, SodaCan&, const eng::LinearVelocity&, const eng::GlobalTransform&> cans,
                    eng::Commands commands, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings) {
    const float dt = time->delta_secs();
    state->burst_cooldown -= dt;
    const std::size_t n = cans.count();
    std::optional<eng::Entity> oldest;
    float oldest_age = 0.0f;
    cans.each([&](eng::Entity e, SodaCan& can, const eng::LinearVelocity& velocity, const eng::GlobalTransform& at) {
        can.age += dt;
        const float jump = glm::distance(velocity.value, can.last_velocity);
        can.last_velocity = velocity.value;
        if (can.age > kCanLife) {
            commands.entity(e).despawn();
            return;
        }
        if (jump > kBurstJump && can.age > kBurstAge) {
            const glm::vec3 c = at.translation();
            effects.write(common::SpawnFx{c, {0.0f, 3.0f, 0.0f}, 10, 0.5f, common::FxKind::Splash});
            sounds.write(common::PlaySfx{c, 1.0f, 0.8f, common::Sfx::Pop});
            commands.entity(e).despawn();
            // One paid burst a second, however many go at once.
            if (state->burst_cooldown <= 0.0f) {
                state->burst_cooldown = 1.0f;
                earnings.write(economy::Earn{"SODA BURST", std::nullopt, 4, true});
            }
            return;
        }
        if (!oldest || can.age > oldest_age) {
            oldest = e;
            oldest_age = can.age;
        }
    });
    if (n > kMostCans && oldest) commands.entity(*oldest).despawn();
}

}  // namespace gadgets

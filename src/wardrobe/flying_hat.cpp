// Hats knocked off: whoever becomes a ragdoll throws their hat into the air as a loose body,
// and the player's hat goes back on when they get up.
#include "noise/noise.h"
#include "wardrobe/systems.h"

namespace wardrobe {
namespace {

constexpr float kLaunchUp = 7.0f;
constexpr float kKeptVelocity = 0.5f;
constexpr float kLyingAbout = 25.0f;  // seconds before a flying hat goes away
constexpr std::uint32_t kHatLayer = 0x8;

}  // namespace

float flying_hat_spin(std::uint32_t n) {
    const std::uint32_t x = mix32(n * 0x1EEFu);
    return (static_cast<float>(x >> 8) * 0x1p-24f - 0.5f) * 18.0f;
}

void launch_flying_hats(eng::Commands commands,
                        eng::Query<const characters::Character&, const eng::LinearVelocity*,
                                   eng::Added<characters::Ragdoll>>
                            fallen,
                        eng::Query<eng::Entity, const eng::ChildOf&, const eng::GlobalTransform&, const eng::Mesh3d&,
                                   const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<characters::HatSlot>>
                            hats,
                        eng::Removed<characters::Ragdoll> got_up, eng::Query<const characters::Ragdoll&> lying,
                        eng::Res<player::PlayerState> state, eng::Res<economy::Stats> stats,
                        eng::MessageWriter<WardrobeRequest> requests, eng::Local<std::uint32_t> launched) {
    fallen.each([&](const characters::Character& person, const eng::LinearVelocity* velocity) {
        const glm::vec3 v = velocity ? velocity->value : glm::vec3(0.0f);
        hats.each([&](eng::Entity hat, const eng::ChildOf& parent, const eng::GlobalTransform& at,
                      const eng::Mesh3d& mesh, const eng::MeshMaterial3d<eng::StandardMaterial>& material) {
            if (parent.parent != person.head) return;
            commands.entity(hat).despawn();
            *launched += 1;
            const float s = flying_hat_spin(*launched);
            commands.spawn(eng::Name{"Flying Hat"}, mesh, material, at.decompose(), eng::Visibility{},
                           eng::RigidBody::Dynamic, eng::Collider::cylinder(0.2f, 0.16f), eng::Mass{0.4f},
                           eng::LinearVelocity{glm::vec3(kKeptVelocity * v.x, kKeptVelocity * v.y + kLaunchUp,
                                                         kKeptVelocity * v.z)},
                           eng::AngularVelocity{glm::vec3(s)}, eng::CollisionLayers{kHatLayer, 0xFFFFFFFFu},
                           common::Lifetime{kLyingAbout, 1.0f, glm::vec3(1.0f), false});
        });
    });
    for (const eng::Removal<characters::Ragdoll>& r : got_up.read()) {
        // A ragdoll knocked over afresh is replaced, not gone: that body is still lying there.
        if (r.entity != state->body || lying.get(r.entity)) continue;
        requests.write(request(RequestKind::ChooseHat, std::min<std::uint8_t>(stats->hat, HATS.size() - 1)));
    }
}

}  // namespace wardrobe

// Bouncy day: for 45 s every moving body and every person bounces off whatever it meets;
// at the end each gets back the bounce it had.
#include "characters/characters.h"
#include "spectacle/spectacle.h"

namespace spectacle {
namespace {

constexpr eng::Restitution kRubber{0.85f, eng::CombineRule::Max};
constexpr float kRescanEvery = 1.0f;

}  // namespace

void bouncy_day_tick(eng::Res<eng::Time> time, eng::ResMut<BouncyDay> day, Unbounced bodies,
                     eng::Query<eng::Entity, const Bouncy&> bouncy, eng::Commands commands,
                     eng::MessageWriter<common::Notify> notices) {
    if (!(day.read().remaining > 0.0f)) return;
    const float dt = time->delta_secs();
    BouncyDay& d = *day;
    d.remaining -= dt;
    if (d.remaining <= 0.0f) {
        bouncy.each([&](eng::Entity e, const Bouncy& was) {
            if (was.saved_restitution)
                commands.entity(e).remove<Bouncy>().insert(*was.saved_restitution);
            else
                commands.entity(e).remove<Bouncy, eng::Restitution>();
        });
        notices.write(common::Notify{std::string(kBouncyOver), 2});
        return;
    }
    d.rescan_timer -= dt;
    if (d.rescan_timer > 0.0f) return;
    d.rescan_timer = kRescanEvery;
    bodies.each([&](eng::Entity e, const eng::RigidBody& kind, const eng::Restitution* own,
                    const characters::Character* person) {
        if (kind != eng::RigidBody::Dynamic && !person) return;
        Bouncy saved;
        if (own) saved.saved_restitution = *own;
        commands.entity(e).insert(saved, kRubber);
    });
}

}  // namespace spectacle

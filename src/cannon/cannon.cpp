// Loading, the count of three and the shot. The rule is a plain step over the cannons and the
// player's body; the system reads the world into it and carries out what it says.
#include "cannon/cannon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "ride_takeover/ride_takeover.h"

namespace cannon {
namespace {

constexpr float kFirstCount = 0.2f;  // "3" comes this long after loading, then one a second

const Cannon* find(std::span<const Slot> cannons, eng::Entity e) {
    for (const Slot& s : cannons)
        if (s.entity == e) return s.cannon;
    return nullptr;
}

}  // namespace

Step step_cannons(Loaded& loaded, std::span<const Slot> cannons, std::optional<Passenger> on_foot, float dt) {
    for (const Slot& s : cannons) s.cannon->cooldown = std::max(0.0f, s.cannon->cooldown - dt);
    Step out;
    if (loaded.loaded_cannon) {
        const Cannon* held = find(cannons, *loaded.loaded_cannon);
        out.body = loaded.body;
        out.layers = loaded.saved_layers;
        if (!held || !on_foot || on_foot->body != loaded.body) {
            loaded.loaded_cannon.reset();
            out.outcome = Outcome::Abandoned;
            return out;
        }
        loaded.timer += dt;
        if (loaded.timer < kFuseTime) {
            out.outcome = Outcome::Holding;
            out.cannon = *held;
            // Signed and saturating: an unsigned count would say "3" at once.
            const std::int64_t n = eng::saturating_cast<std::int32_t>(std::floor(loaded.timer - kFirstCount));
            const std::int64_t step = n + 1;
            if (step <= 3 && step > static_cast<std::int64_t>(loaded.shown)) {
                loaded.shown = static_cast<std::uint32_t>(step);
                out.say = static_cast<std::uint32_t>(3 - n);
                out.pitch = 0.8f + 0.25f * static_cast<float>(step);
            }
            return out;
        }
        for (const Slot& s : cannons)
            if (s.entity == *loaded.loaded_cannon) {
                s.cannon->cooldown = kReload;
                out.cannon = *s.cannon;
                break;
            }
        loaded.loaded_cannon.reset();
        out.outcome = Outcome::Launched;
        return out;
    }
    if (!on_foot || !on_foot->at || on_foot->knocked_over) return out;
    for (const Slot& s : cannons) {
        if (s.cannon->cooldown > 0.0f || !(glm::distance(s.cannon->mat, *on_foot->at) < kMatReach)) continue;
        loaded = Loaded{s.entity, on_foot->body, 0.0f, on_foot->layers, 0};
        out.outcome = Outcome::Boarded;
        out.cannon = *s.cannon;
        out.body = on_foot->body;
        return out;
    }
    return out;
}

namespace {

using Bodies = eng::Query<const eng::GlobalTransform&, const characters::Character&, const eng::CollisionLayers&,
                          const characters::Ragdoll*>;

void run_cannons(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<eng::Entity, Cannon&> cannons, Bodies bodies,
                 eng::Query<const characters::Character&> characters, eng::ResMut<Loaded> loaded,
                 eng::ResMut<economy::Stats> stats, eng::Local<std::vector<Slot>> slots, eng::Commands commands,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<feedback::Stamp> stamps) {
    slots->clear();
    cannons.each([&](eng::Entity e, Cannon& c) { slots->push_back({e, &c}); });
    std::optional<Passenger> on_foot;
    if (player->body && !player->vehicle) {
        on_foot = Passenger{*player->body, std::nullopt, {}, false};
        if (const auto found = bodies.get(*player->body)) {
            const auto& [at, character, layers, ragdoll] = *found;
            on_foot->at = at.translation();
            on_foot->layers = layers;
            on_foot->knocked_over = ragdoll != nullptr;
        }
    }
    const Step step = step_cannons(*loaded, *slots, on_foot, time->delta_secs());
    const auto model = [&](eng::Entity body) -> std::optional<eng::Entity> {
        if (const characters::Character* c = characters.get(body)) return c->visual;
        return std::nullopt;
    };
    const Cannon& c = step.cannon;
    switch (step.outcome) {
        case Outcome::Nothing: return;
        case Outcome::Abandoned: ride_takeover::give_back(commands, step.body, step.layers, model(step.body)); return;
        case Outcome::Boarded:
            ride_takeover::board(commands, step.body, model(step.body));
            sounds.write({c.mat, 1.0f, 0.6f, common::Sfx::Pop});
            notices.write({"IN YOU GO. THIS IS FINE.", 1});
            return;
        case Outcome::Holding:
            ride_takeover::hold(commands, step.body, c.hold);
            fx.write({c.fuse, {0.0f, 2.0f, 0.0f}, 2, 1.0f, common::FxKind::Sparks});
            if (step.say) {
                notices.write({std::to_string(*step.say), 1});
                sounds.write({std::nullopt, 1.0f, step.pitch, common::Sfx::Click});
            }
            return;
        case Outcome::Launched: {
            ride_takeover::give_back(commands, step.body, step.layers, model(step.body));
            commands.entity(step.body).insert(eng::Position{c.muzzle + 0.9f * c.aim});
            characters::push_ragdoll(commands, step.body, kShotSpeed * c.aim, 6.0f);
            fx.write({c.muzzle, 9.0f * c.aim, 40, 1.0f, common::FxKind::Smoke});
            fx.write({c.muzzle + 2.5f * c.aim, glm::vec3(0.0f), 1, 0.4f, common::FxKind::Flash});
            fx.write({c.muzzle, 12.0f * c.aim, 25, 1.0f, common::FxKind::Sparks});
            fx.write({c.muzzle, 15.0f * c.aim, 70, 1.0f, common::FxKind::Confetti});
            sounds.write({c.muzzle, 1.0f, 0.85f, common::Sfx::Explosion});
            sounds.write({c.muzzle, 1.0f, 1.0f, common::Sfx::Whoosh});
            shakes.write({0.6f});
            stamps.write({"HUMAN CANNONBALL!", common::palette::kGold});
            stats->personal_records.cannon_shots += 1;
            return;
        }
    }
}

}  // namespace

void CannonPlugin::build(eng::App& app) const {
    app.init_resource<Loaded>()
        .add_message<feedback::Stamp>()
        .add_message<common::Shake>()
        .add_systems(eng::Update, eng::systems<run_cannons>()
                                      .after(player::PlayerSet)
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace cannon

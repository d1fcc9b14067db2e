#include "common/common.h"

#include <algorithm>
#include <limits>

namespace common {

void add_shared_messages(eng::App& app) {
    app.add_message<GameEvent>()
        .add_message<PlaySfx>(16)
        .add_message<HoldSfx>(16)
        .add_message<SpawnFx>()
        .add_message<Explosion>()
        .add_message<Notify>()
        .add_message<Hit>()
        .add_message<Punch>()
        .add_message<CarJacked>();
}

float play_step(const eng::RealTime& real, const eng::VirtualTime& game) {
    if (game.delta <= eng::Duration::zero()) return 0.0f;
    return std::clamp(real.delta_secs(), 0.0f, kMaxPlayStep);
}

void tick_lifetimes(eng::Res<eng::Time> time, eng::Query<eng::Entity, Lifetime&, eng::Mut<eng::Transform>> q,
                    eng::Commands commands) {
    const float dt = time->delta_secs();
    q.each([&](eng::Entity e, Lifetime& life, eng::Mut<eng::Transform> transform) {
        // The largest finite value marks a lifetime that never runs out.
        if (life.secs == std::numeric_limits<float>::max()) return;
        // Capture, once, the scale the entity was spawned with.
        if (!life.scale_captured) {
            life.scale_captured = true;
            if (life.base_scale == glm::vec3(1.0f) && life.secs > 0.0f && transform->scale != glm::vec3(1.0f))
                life.base_scale = transform->scale;
        }
        life.secs -= dt;
        if (life.secs <= 0.0f) {
            commands.entity(e).despawn();
        } else if (life.secs < life.shrink) {
            transform.write().scale = life.base_scale * std::max(life.secs / life.shrink, 0.01f);
        }
    });
}

void order_use_sets(eng::App& app) {
    const eng::SystemSet chain[] = {UseBusy, UseAsked, UseOffer, UseThings, UseKnown, UseAnyone, UseShore, UseSand};
    // Each after every earlier one, not only the one before: a set with no taker in this app
    // would otherwise break the chain.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        for (std::size_t j = 0; j < i; ++j) app.configure_sets(eng::Update, eng::SetConfig(chain[i]).after(chain[j]));
}

bool use_key_down(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys) {
    return keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
}

void offer_use(OfferedPlaces& places, std::string_view taker, std::optional<glm::vec3> at) {
    std::optional<eng::Entity> best;
    if (at) {
        float nearest = std::numeric_limits<float>::infinity();
        places.each([&](eng::Entity e, eng::Mut<UsePlace> place, const eng::GlobalTransform& g) {
            if (place->taker != taker) return;
            const float d = glm::distance(*at, g.translation());
            if (!best || d < nearest) {
                best = e;
                nearest = d;
            }
        });
    }
    places.each([&](eng::Entity e, eng::Mut<UsePlace> place, const eng::GlobalTransform&) {
        if (place->taker != taker) return;
        const bool open = best == e;
        if (place->open != open) place.write().open = open;
    });
}

bool nearest_use(UsePlaces& places, std::string_view taker, glm::vec3 player, glm::vec3 target) {
    const float mine = glm::distance(player, target);
    bool nearest = true;
    places.each([&](const UsePlace& place, const eng::GlobalTransform& at) {
        if (place.taker == taker || !place.open) return;
        if (glm::distance(player, at.translation()) < mine) nearest = false;
    });
    return nearest;
}

}  // namespace common

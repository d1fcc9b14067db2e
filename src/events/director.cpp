// The director: a random event every 150 to 260 s (the first after 55 s of play) or on F5,
// the kind picked so that it never comes twice in a row, and the timed ones put back when
// their time is up.
#include <cmath>
#include <numbers>

#include "engine/log.h"
#include "events/events.h"
#include "events/shared.h"

namespace events {
namespace {

constexpr float kRumbleSpeed = 6.0f;
constexpr float kRumbleEvery = 0.6f;
constexpr float kBallAge = 60.0f;

// The player's vehicle, else the body; none when neither stands anywhere.
std::optional<glm::vec3> player_at(const Opt<player::PlayerState>& player,
                                   eng::Query<const eng::GlobalTransform&>& placed) {
    if (!player) return std::nullopt;
    const std::optional<eng::Entity> e = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!e) return std::nullopt;
    const eng::GlobalTransform* g = placed.get(*e);
    if (!g) return std::nullopt;
    return g->translation();
}

template <typename T>
T* ptr(std::optional<eng::ResMut<T>>& r) {
    return r ? &**r : nullptr;
}
template <typename T>
const T* ptr(const std::optional<eng::Res<T>>& r) {
    return r ? &**r : nullptr;
}

}  // namespace

::SplitMix64 event_generator(std::uint64_t rolls, std::uint64_t world_seed) {
    return ::SplitMix64{(rolls * 977ull) ^ world_seed ^ kGamma};
}

float next_countdown(std::uint64_t rolls) {
    ::SplitMix64 rng{(rolls * 131ull) ^ kGamma};
    const float u = rng.next_unit();
    return u * 110.0f + 150.0f;
}

std::uint8_t choose_kind(std::uint8_t requested, std::uint32_t started, std::uint8_t last_kind, ::SplitMix64& rng) {
    if (requested != TriggerEvent::kRandom) return requested;
    if (started == 1) {
        // The first random event of a game is always the meteor.
        (void)rng.next_u64();
        return 0;
    }
    for (;;) {
        const auto k = static_cast<std::uint8_t>(rng.next_u64() % kKinds);
        if (k != last_kind) return k;
    }
}

void event_countdown(eng::Res<eng::Time> time, eng::ResMut<EventDirector> director,
                     eng::MessageWriter<TriggerEvent> requests) {
    EventDirector& d = *director;
    d.countdown -= time->delta_secs();
    if (d.countdown > 0.0f) return;
    d.rolls += 1;
    // What a long frame overshot is dropped: one event a frame at most.
    d.countdown = next_countdown(d.rolls);
    requests.write(TriggerEvent{TriggerEvent::kRandom});
}

void event_hotkey(Opt<eng::ButtonInput<eng::KeyCode>> keys, Opt<common::UiFocus> focus,
                  eng::MessageWriter<TriggerEvent> requests) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::F5)) return;
    if (focus && (*focus)->ui_open) return;
    requests.write(TriggerEvent{TriggerEvent::kRandom});
}

void start_events(eng::MessageReader<TriggerEvent> requests, eng::ResMut<EventDirector> director,
                  Opt<worldgen::IslandLayout> layout, Opt<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> placed, Opt<EventMeshes> meshes,
                  Opt<props::PropAssets> cows, Opt<spectacle::SpectacleAssets> ducks,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  OptMut<eng::Gravity> gravity, OptMut<sky::SkyTint> tint, OptMut<sky::TimeOfDay> clock,
                  OptMut<sky::Weather> weather, OptMut<npc::NpcDirector> traffic, OptMut<tasks::Tasks> tasks,
                  OptMut<spectacle::Storm> storm, OptMut<spectacle::BouncyDay> bouncy, OptMut<fireworks::Show> show,
                  eng::MessageWriter<glitches::StartHotfix> hotfixes, eng::Commands commands) {
    static const worldgen::IslandLayout kNoIsland{};
    for (const TriggerEvent& request : requests.read()) {
        if (request.kind >= kKinds && request.kind != TriggerEvent::kRandom) {
            eng::log_warn("[events] no event of kind {}: ignored", request.kind);
            continue;
        }
        EventDirector& d = *director;
        d.rolls += 1;
        d.started += 1;
        const worldgen::IslandLayout& island = layout ? **layout : kNoIsland;
        ::SplitMix64 rng = event_generator(d.rolls, island.seed);
        const std::uint8_t k = choose_kind(request.kind, d.started, d.last_kind, rng);
        d.last_kind = k;
        const glm::vec3 p = player_at(player, placed).value_or(glm::vec3(0.0f));
        ::SplitMix64 before = rng;
        const float theta = kTau * rng.next_unit();
        const float rho = std::sqrt(rng.next_unit());
        Stage stage{commands,      island,         d,           ptr(meshes),  ptr(cows),    ptr(ducks),
                    notices,       sounds,         hotfixes,    ptr(gravity), ptr(tint),    ptr(clock),
                    ptr(weather),  ptr(traffic),   ptr(tasks),  ptr(storm),   ptr(bouncy),  ptr(show)};
        start_event(stage, k, p, theta, rho, before);
    }
}

void end_events(eng::Res<eng::Time> time, eng::ResMut<EventDirector> director, OptMut<eng::Gravity> gravity,
                OptMut<sky::SkyTint> tint, OptMut<sky::TimeOfDay> clock, OptMut<sky::Weather> weather,
                eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    EventDirector& d = *director;
    // True on the frame a running timer runs out.
    auto runs_out = [dt](float& timer) {
        if (!(timer > 0.0f)) return false;
        timer -= dt;
        return timer <= 0.0f;
    };
    if (runs_out(d.gravity_timer)) {
        if (gravity) (*gravity)->value = glm::vec3(0.0f, -9.81f, 0.0f);
        notices.write(common::Notify{"Gravity has been restored. Please remain on the ground.", 2});
    }
    if (runs_out(d.tint_timer) && tint) (*tint)->target = 0.0f;
    if (runs_out(d.rain_timer)) {
        if (weather) (*weather)->rain_target = 0.0f;
        notices.write(common::Notify{"The rain has stopped. Everything is wet. Nothing has learned anything.", 2});
    }
    if (runs_out(d.fog_timer)) {
        if (weather) (*weather)->fog_target = 0.0f;
        notices.write(common::Notify{"The fog has lifted. Everything is where you left it. Mostly.", 2});
    }
    if (runs_out(d.sun_timer)) {
        if (clock) (*clock)->time = 0.23f;
        notices.write(common::Notify{"A NEW SUN HAS BEEN INSTALLED. WARRANTY: 1 DAY.", 0});
    }
}

void drop_crates(eng::MessageReader<DropCrate> drops, Opt<EventMeshes> meshes, Opt<worldgen::IslandLayout> layout,
                 OptMut<tasks::Tasks> tasks, eng::Commands commands) {
    for (const DropCrate& drop : drops.read()) {
        if (!meshes || !layout || !tasks) continue;
        spawn_crate(commands, **meshes, **layout, drop.x, drop.z, **tasks);
    }
}

void big_ball_upkeep(eng::Res<eng::Time> time,
                     eng::Query<eng::Entity, BigBall&, const eng::Transform&, const eng::LinearVelocity*,
                                const common::Lifetime*>
                         balls,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands, eng::Local<float> cooldown) {
    const float dt = time->delta_secs();
    *cooldown -= dt;
    for (auto [e, ball, at, velocity, life] : balls) {
        ball.age += dt;
        const float speed = velocity ? glm::length(velocity->value) : 0.0f;
        if (speed > kRumbleSpeed && *cooldown <= 0.0f) {
            *cooldown = kRumbleEvery;
            sounds.write(common::PlaySfx{at.translation, 1.5f, 0.4f, common::Sfx::Thud});
        }
        if (ball.age > kBallAge && !life) {
            common::Lifetime shrink;
            shrink.secs = 3.0f;
            shrink.shrink = 3.0f;
            commands.entity(e).insert(shrink);
        }
    }
}

}  // namespace events

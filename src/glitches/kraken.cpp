// The kraken: now and then something under the island takes a cow, a walker, a car or the
// player himself, shakes it for most of a second and flings it high into the air.
#include <algorithm>

#include "glitches/helpers.h"
#include "worldgen/rooms.h"
#include "glitches/systems.h"

namespace glitches {
namespace {

constexpr std::uint64_t kScheduleSalt = 0x9E3779B97F4A7C5Eull;
constexpr std::uint64_t kGripSalt = 0x9E3779B97F4A7C62ull;
constexpr float kNearest = 5.0f, kReach = 70.0f;
constexpr float kShakeSecs = 0.9f;
constexpr float kHeard = 90.0f;

std::optional<eng::Entity> player_body(const Opt<player::PlayerState>& player) {
    if (!player) return std::nullopt;
    return (*player)->vehicle ? (*player)->vehicle : (*player)->body;
}

}  // namespace

void schedule_kraken(eng::Res<eng::Time> time, eng::Res<economy::Stats> stats, Opt<player::PlayerState> player,
                     eng::ResMut<Glitches> glitches, eng::Query<const eng::GlobalTransform&> placed, KrakenPrey prey,
                     eng::Commands commands, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::Local<KrakenScratch> scratch) {
    Glitches& g = *glitches;
    g.kraken_timer -= time->delta_secs();
    if (g.kraken_timer > 0.0f && !g.kraken_requested) return;
    const bool requested = g.kraken_requested;
    g.kraken_requested = false;
    ::SplitMix64 rng{layer_seed(++g.rng_counter, kScheduleSalt)};
    const float u1 = rng.next_unit();
    if (g.active_hotfix == kKrakenFix) {
        g.kraken_timer = 3.5f + 2.5f * u1;
    } else {
        g.kraken_timer = 100.0f + 100.0f * u1;
        if (!requested) {
            if (switched_off(*stats, kKrakenFeature)) return;
            if (!(rng.next_unit() < 0.5f)) return;
        }
    }
    const std::optional<eng::Entity> body = player_body(player);
    const eng::GlobalTransform* body_at = body ? placed.get(*body) : nullptr;
    if (!body_at) return;
    const glm::vec3 p = body_at->translation();
    // It does not reach the other realities below the island.
    if (worldgen::in_rooms_volume(p)) return;

    KrakenScratch& candidates = *scratch;
    candidates.clear();
    std::uint32_t order = 0;
    prey.each([&](eng::Entity e, const eng::RigidBody& kind, const eng::GlobalTransform& at, const props::Cow* cow,
                  const npc::Pedestrian* walker, const npc::TrafficAi* traffic, const vehicles::Vehicle* vehicle) {
        if (!cow && !walker && !traffic && !vehicle) return;
        if (kind != eng::RigidBody::Dynamic || e == *body) return;
        const float d = glm::distance(at.translation(), p);
        if (d >= kNearest && d < kReach) candidates.push_back({d, order++, e});
    });
    std::sort(candidates.begin(), candidates.end(), [](const KrakenCandidate& a, const KrakenCandidate& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
    });

    eng::Entity victim = *body;
    if (requested) {
        if (!candidates.empty()) victim = candidates.front().entity;
    } else {
        const float u3 = rng.next_unit();
        if (candidates.empty()) {
            if (!(u3 < 0.3f)) return;
        } else if (!(u3 < 0.1f)) {
            victim = candidates[rng.next_u64() % candidates.size()].entity;
        }
    }
    commands.entity(victim).insert(KrakenGrip{});
    if (const eng::GlobalTransform* at = placed.get(victim))
        sounds.write(common::PlaySfx{at->translation(), 1.3f, 1.0f, common::Sfx::Glitch});
}

void run_kraken_grip(eng::Res<eng::Time> time, eng::ResMut<Glitches> glitches, Opt<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> placed, Gripped gripped, eng::Commands commands,
                     eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::Notify> notices,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                     eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<FeatureSeen> seen) {
    if (gripped.empty()) return;
    const float dt = time->delta_secs();
    // Bumped only on frames that hold something: the layer's other draws keep their order.
    ::SplitMix64 rng{layer_seed(++glitches->rng_counter, kGripSalt)};
    std::optional<eng::Entity> character, vehicle;
    if (player) {
        character = (*player)->body;
        vehicle = (*player)->vehicle;
    }
    const std::optional<eng::Entity> body = vehicle ? vehicle : character;
    const eng::GlobalTransform* body_at = body ? placed.get(*body) : nullptr;
    const std::optional<glm::vec3> player_at =
        body_at ? std::optional<glm::vec3>(body_at->translation()) : std::nullopt;

    gripped.each([&](eng::Entity e, KrakenGrip& grip, const eng::GlobalTransform& at, eng::LinearVelocity* linear,
                     eng::AngularVelocity* angular, const props::Cow* cow, const characters::Character* person) {
        const glm::vec3 p = at.translation();
        grip.held += dt;
        if (grip.held < kShakeSecs) {
            const glm::vec3 jolt = 4.0f * random_unit(rng);
            if (linear) linear->value = jolt + 0.6f * linear->value;
            // People are shaken, never spun: a spinning noodle would be a ragdoll before its time.
            if (!person) {
                const glm::vec3 spin = 9.0f * random_unit(rng);
                if (angular) angular->value = spin;
            }
            if (rng.next_unit() < 0.5f) effects.write(common::SpawnFx{p, glm::vec3(0.0f), 2, 1.0f, common::FxKind::Glitch});
            return;
        }
        commands.entity(e).remove<KrakenGrip>();
        const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
        const glm::vec3 fling(14.0f * u1 - 7.0f, 16.0f * u2 + 38.0f, 14.0f * u3 - 7.0f);
        if (person) {
            characters::push_ragdoll(commands, e, fling, 4.0f);
        } else {
            const glm::vec3 spin = 10.0f * random_unit(rng);
            if (linear)
                linear->value = fling;
            else
                commands.entity(e).insert(eng::LinearVelocity{fling});
            if (angular)
                angular->value = spin;
            else
                commands.entity(e).insert(eng::AngularVelocity{spin});
        }
        if (cow) commands.entity(e).insert(props::Launched{"cow", p, 0.0f});
        effects.write(common::SpawnFx{p, glm::vec3(0.0f), 30, 1.5f, common::FxKind::Glitch});
        sounds.write(common::PlaySfx{p, 1.4f, 0.45f, common::Sfx::Boing});
        sounds.write(common::PlaySfx{p, 1.0f, 0.7f, common::Sfx::Whoosh});
        const bool chosen = (character && e == *character) || (vehicle && e == *vehicle);
        const bool near = player_at && glm::distance(*player_at, p) < kHeard;
        if (!chosen && !near) return;
        seen.write(FeatureSeen{kKrakenFeature});
        events.write(common::GameEvent{common::event::GlitchSeen{p}});
        if (chosen) {
            notices.write(common::Notify{"THE KRAKEN HAS CHOSEN YOU", 3});
            shakes.write(common::Shake{0.6f});
        } else {
            notices.write(common::Notify{"THE KRAKEN STIRS", 1});
        }
    });
}

}  // namespace glitches

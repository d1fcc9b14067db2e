// The player's flop at will and how far it tumbles, people gone floppy, cows that split.
#include <array>
#include <cmath>
#include <utility>

#include "glitches/systems.h"

namespace glitches {
namespace {

constexpr float kLongFlop = 5.0f;   // m tumbled before the flop is news
constexpr float kNotATumble = 20.0f;  // m in one frame: a jump, not a tumble
constexpr float kNoodleSpeed = 13.0f;
constexpr std::size_t kCowCap = 60;
constexpr float kCowLife = 240.0f;

}  // namespace

void tactical_flop(Opt<eng::ButtonInput<eng::KeyCode>> keys, Opt<common::UiFocus> focus,
                   Opt<player::PlayerState> player, Opt<camera::CamRig> rig, FlopBodies bodies,
                   eng::Commands commands, eng::MessageWriter<common::Notify> notices,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events,
                   eng::MessageWriter<FeatureSeen> seen) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyR)) return;
    if (focus && (*focus)->ui_open) return;
    if (!player || (*player)->vehicle || !(*player)->body) return;
    const eng::Entity body = *(*player)->body;
    auto found = bodies.get(body);
    if (!found) return;
    const auto& [velocity, placed, ragdoll, heli] = *found;
    if (ragdoll || heli) return;
    const float yaw = rig ? (*rig)->yaw : 0.0f;
    const glm::vec3 forward(-std::sin(yaw), 0.0f, -std::cos(yaw));
    characters::push_ragdoll(commands, body, velocity.value + 3.5f * forward + glm::vec3(0.0f, 4.5f, 0.0f), 1.6f);
    const glm::vec3 at = placed.translation();
    notices.write(common::Notify{std::string(flop_caption(at.x)), 1});
    sounds.write(common::PlaySfx{at, 1.0f, 0.7f, common::Sfx::Boing});
    seen.write(FeatureSeen{kFlopFeature});
    events.write(common::GameEvent{common::event::GlitchSeen{at}});
}

void measure_flop(eng::Res<eng::Time> time, Opt<player::PlayerState> player, eng::ResMut<Glitches> glitches,
                  eng::Query<const eng::GlobalTransform&, const characters::Ragdoll*> bodies,
                  eng::MessageWriter<common::GameEvent> events) {
    if (!player || (*player)->vehicle || !(*player)->body) {
        if (glitches.read().flop) glitches->flop.reset();
        return;
    }
    const eng::Entity body = *(*player)->body;
    auto found = bodies.get(body);
    std::optional<FlopRecord> record = std::exchange(glitches->flop, std::nullopt);
    if (!found) return;
    const auto& [placed, ragdoll] = *found;
    const glm::vec3 p = placed.translation();
    if (!record) {
        if (ragdoll) glitches->flop = FlopRecord{body, p, 0.0f, 0.0f};
        return;
    }
    if (record->body != body) return;
    const float step = glm::length(p - record->last_position);
    if (step > kNotATumble) return;
    if (ragdoll) {
        record->last_position = p;
        record->distance += step;
        record->seconds += time->delta_secs();
        glitches->flop = record;
        return;
    }
    if (record->distance > kLongFlop)
        events.write(common::GameEvent{common::event::Flop{record->distance, record->seconds, p}});
}

void make_noodles(eng::Res<economy::Stats> stats, eng::Res<characters::CharacterMods> mods,
                  eng::Query<eng::Entity, const eng::LinearVelocity&, eng::With<characters::Character>,
                             eng::Without<characters::Ragdoll>, eng::Without<characters::Noodle>,
                             eng::Changed<eng::LinearVelocity>>
                      movers,
                  eng::Commands commands) {
    const bool everyone = mods->noodle_limbs;
    if (!everyone && switched_off(*stats, kNoodleFeature)) return;
    movers.each([&](eng::Entity e, const eng::LinearVelocity& v) {
        if (everyone || glm::length(v.value) > kNoodleSpeed) commands.entity(e).insert(characters::Noodle{});
    });
}

void duplicate_cows(eng::MessageReader<common::Hit> hits, eng::MessageReader<common::Punch> punches,
                    eng::ResMut<Glitches> glitches, eng::Res<economy::Stats> stats, Opt<props::PropAssets> assets,
                    eng::Query<const eng::LinearVelocity*, const eng::Transform&, eng::With<props::Cow>> cows,
                    eng::Commands commands, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<FeatureSeen> seen) {
    struct Blow {
        eng::Entity target;
        glm::vec3 dir;
    };
    // Few blows land in a frame; a fixed buffer keeps the frame free of allocation.
    std::array<Blow, 32> blows;
    std::size_t n = 0;
    for (const common::Hit& h : hits.read())
        if (h.strength > 8.0f && n < blows.size()) blows[n++] = {h.target, h.dir};
    for (const common::Punch& p : punches.read())
        if (n < blows.size()) blows[n++] = {p.target, p.dir};
    if (n == 0) return;
    float chance = 0.08f;
    if (glitches.read().active_hotfix == 3)
        chance = 1.0f;
    else if (switched_off(*stats, kCowFeature))
        return;
    std::size_t count = cows.count();
    ::SplitMix64 rng{layer_seed(++glitches->rng_counter, 0x9E3779B97F4ABCD5ull)};
    for (std::size_t i = 0; i < n; ++i) {
        auto cow = cows.get(blows[i].target);
        if (!cow) continue;
        if (count >= kCowCap) break;
        if (rng.next_unit() >= chance) continue;
        const auto& [velocity, placed] = *cow;
        const glm::vec3 d = blows[i].dir;
        glm::vec3 side(d.z, 0.0f, -d.x);
        const float l = glm::length(side);
        side = l > 0.0f && std::isfinite(l) ? side / l : glm::vec3(1.0f, 0.0f, 0.0f);
        if (rng.next_unit() >= 0.5f) side = -side;
        const glm::vec3 at = placed.translation + 1.8f * side + glm::vec3(0.0f, 0.6f, 0.0f);
        const float yaw = 2.0f * glm::pi<float>() * rng.next_unit();
        const glm::vec3 push = (velocity ? velocity->value : glm::vec3(0.0f)) + 4.0f * side + glm::vec3(0.0f, 3.0f, 0.0f);
        const glm::vec3 tumble = 4.0f * random_unit(rng);
        if (assets) {
            props::spawn_cow(commands, **assets, at, yaw)
                .insert(eng::LinearVelocity{push}, eng::AngularVelocity{tumble}, props::Launched{"cow", at, 0.0f},
                        common::Lifetime{kCowLife, 2.0f, glm::vec3(1.0f)});
        }
        effects.write(common::SpawnFx{at, glm::vec3(0.0f), 18, 1.0f, common::FxKind::Glitch});
        sounds.write(common::PlaySfx{at, 0.7f, 1.0f, common::Sfx::Glitch});
        sounds.write(common::PlaySfx{at, 1.0f, 1.6f, common::Sfx::Moo});
        notices.write(common::Notify{"COW DUPLICATED (THE ECONOMY IS FINE)", 1});
        seen.write(FeatureSeen{kCowFeature});
        events.write(common::GameEvent{common::event::GlitchSeen{at}});
        ++count;
    }
}

}  // namespace glitches

// Feeding the pigeons: G where it means nothing else scatters crumbs and the flock walks up;
// on a bench the crumbs come every six seconds without asking.
#include <cmath>

#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kFlockNear = 25.0f;
constexpr float kHomeNear = 40.0f;
constexpr float kPigeonReach = 7.0f;
constexpr float kBenchReach = 2.4f, kInteractReach = 2.8f, kPedestrianReach = 3.2f, kHatReach = 2.6f;
constexpr float kByHand = 20.0f, kOnBench = 12.0f, kBenchEvery = 6.0f;
constexpr std::uint8_t kBench = 3;
constexpr std::uint8_t kCrumbsFlavour = 2;

}  // namespace

template <typename Q, typename Keep>
bool is_near_any(Q& query, glm::vec3 p, float reach, Keep keep) {
    bool near = false;
    query.each([&](const auto&... item) {
        if (near) return;
        near = keep(item...) && glm::distance(std::get<0>(std::tie(item...)).translation(), p) < reach;
    });
    return near;
}

void feed_pigeons(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                  std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> places,
                  eng::Query<eng::Entity, eng::With<player::Player>> players, eng::Query<const Seated&> seated,
                  eng::Query<const eng::GlobalTransform&, const props::StreetProp&> props,
                  eng::Query<const eng::GlobalTransform&, eng::With<common::Interactable>> interactables,
                  eng::Query<const eng::GlobalTransform&, eng::With<npc::Pedestrian>> pedestrians,
                  eng::Query<const eng::GlobalTransform&, eng::With<BuskerHat>> hats,
                  eng::Query<Pigeon&, const eng::Transform&> pigeons, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::Local<CrumbState> state) {
    if (!player->body) return;
    const eng::GlobalTransform* body = places.get(*player->body);
    if (!body || player->vehicle) return;
    const glm::vec3 p = body->translation();

    bool flock_near = false;
    pigeons.each([&](Pigeon& pigeon, const eng::Transform& t) {
        flock_near = flock_near || (glm::distance(t.translation, p) < kFlockNear &&
                                    glm::distance(pigeon.home, p) < kHomeNear);
    });
    if (!flock_near) return;

    bool sits = false;
    std::size_t marked = 0;
    players.each([&](eng::Entity e) {
        ++marked;
        sits = seated.get(e) != nullptr;
    });
    sits = sits && marked == 1;

    state->feed_timer -= time->delta_secs();
    float crumbs = 0.0f;
    if (sits) {
        if (state->feed_timer > 0.0f) return;
        state->feed_timer = kBenchEvery;
        crumbs = kOnBench;
    } else {
        if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
        if (focus && (*focus)->ui_open) return;
        const auto always = [](const auto&...) { return true; };
        if (is_near_any(props, p, kBenchReach,
                        [](const eng::GlobalTransform&, const props::StreetProp& s) { return s.kind == kBench; }) ||
            is_near_any(interactables, p, kInteractReach, always) ||
            is_near_any(pedestrians, p, kPedestrianReach, always) || is_near_any(hats, p, kHatReach, always))
            return;
        bool close = false;
        pigeons.each([&](Pigeon&, const eng::Transform& t) {
            close = close || glm::distance(t.translation, p) < kPigeonReach;
        });
        if (!close) return;
        (*keys)->consume(eng::KeyCode::KeyG);
        crumbs = kByHand;
    }

    std::uint32_t n = 0;
    pigeons.each([&](Pigeon& pigeon, const eng::Transform& t) {
        if (!(glm::distance(t.translation, p) < kFlockNear)) return;
        const float raised = std::max(pigeon.crumb_time, crumbs);
        if (!std::isnan(raised)) pigeon.crumb_time = raised;
        ++n;
    });
    fx.write(common::SpawnFx{{p.x, p.y - 0.2f, p.z}, {0.0f, 0.5f, 0.0f}, 12, 0.12f, common::FxKind::Debris});
    sounds.write(common::PlaySfx{glm::vec3{p.x, p.y - 0.8f, p.z}, 0.35f, 1.8f, common::Sfx::Pop});
    if (!sits && !state->crumbs_shown) {
        state->crumbs_shown = true;
        notices.write(common::Notify{"You scatter some crumbs. " + std::to_string(n) +
                                         " pigeons are your best friends now. For about twenty seconds.",
                                     kCrumbsFlavour});
    }
}

}  // namespace park

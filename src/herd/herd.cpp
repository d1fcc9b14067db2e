#include "herd/herd.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace herd {

std::optional<Fright> vehicle_fright(const vehicles::Vehicle& vehicle, glm::vec3 at, glm::vec3 velocity) {
    if (vehicle.siren_on && !vehicle.wrecked) return Fright{at, 28.0f, 4.0f};
    const float speed = glm::length(velocity);
    if (speed > 14.0f) return Fright{at, 10.0f + 0.3f * speed, 3.0f};
    return std::nullopt;
}

const Fright* nearest_fright(const std::vector<Fright>& frights, glm::vec3 cow) {
    const Fright* best = nullptr;
    float best_d = 0.0f;
    for (const Fright& f : frights) {
        const float d = glm::distance(f.at, cow);
        if (!(d < f.radius)) continue;
        if (!best || d < best_d) {
            best = &f;
            best_d = d;
        }
    }
    return best;
}

glm::vec3 flee_direction(glm::vec3 from, glm::vec3 cow) {
    const glm::vec3 away{cow.x - from.x, 0.0f, cow.z - from.z};
    const float len = glm::length(away);
    return len > 1e-6f && std::isfinite(len) ? away / len : glm::vec3(1.0f, 0.0f, 0.0f);
}

void spook_cows(eng::Res<eng::Time> time, eng::ResMut<Herd> herd, eng::MessageReader<common::Explosion> blasts,
                eng::MessageReader<common::GameEvent> events,
                eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                eng::Query<const eng::GlobalTransform&, eng::With<fires::Burning>> burning, Cows cows,
                eng::Commands commands, eng::Local<std::vector<Fright>> frights) {
    std::vector<Fright>& list = *frights;
    list.clear();
    // Room for a street of frights and a field of spooked cows, taken in the first frame.
    constexpr std::size_t kRoom = 64;
    if (list.capacity() < kRoom) list.reserve(kRoom);
    if (herd.read().spooks.capacity() < kRoom) herd->spooks.reserve(kRoom);
    for (const common::Explosion& b : blasts.read()) list.push_back(Fright{b.at, 80.0f, 8.0f});
    for (const common::GameEvent& event : events.read()) {
        if (const auto* m = std::get_if<common::event::MeteorLanded>(&event))
            list.push_back(Fright{m->at, 120.0f, 9.0f});
        else if (const auto* h = std::get_if<common::event::Honk>(&event); h && h->by_player)
            list.push_back(Fright{h->at, 22.0f, 4.0f});
    }
    herd->scan -= time->delta_secs();
    if (herd->scan <= 0.0f) {
        herd->scan = kScanEvery;
        vehicles.each([&](const vehicles::Vehicle& v, const eng::GlobalTransform& at, const eng::LinearVelocity& vel) {
            if (const std::optional<Fright> f = vehicle_fright(v, at.translation(), vel.value)) list.push_back(*f);
        });
        burning.each([&](const eng::GlobalTransform& at) { list.push_back(Fright{at.translation(), 24.0f, 5.0f}); });
    }
    if (list.empty()) return;

    const float now = time->elapsed_secs();
    cows.each([&](eng::Entity cow, const eng::GlobalTransform& at, const props::Spooked* already) {
        const glm::vec3 p = at.translation();
        const Fright* f = nearest_fright(list, p);
        if (!f) return;
        commands.entity(cow).insert(props::Spooked{flee_direction(f->at, p), kFrightSeconds});
        // Only a cow's first fright counts towards a stampede; later ones only steer it.
        if (!already) herd->spooks.push_back(Spook{now, p});
    });
}

void detect_stampede(eng::Res<eng::Time> time, eng::ResMut<Herd> herd, eng::ResMut<economy::Stats> stats,
                     eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                     eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::MessageWriter<common::Shake> shakes) {
    const float t = time->elapsed_secs();
    herd->cooldown -= time->delta_secs();
    if (herd->spooks.empty()) return;
    std::erase_if(herd->spooks, [t](const Spook& s) { return !(t - s.time < kSpookMemory); });
    if (herd->cooldown > 0.0f || herd->spooks.size() < kStampedeCows) return;

    glm::vec3 centre{0.0f};
    for (const Spook& s : herd->spooks) centre += s.at;
    centre /= static_cast<float>(herd->spooks.size());
    const auto n = static_cast<std::uint32_t>(std::count_if(
        herd->spooks.begin(), herd->spooks.end(), [&](const Spook& s) { return glm::distance(s.at, centre) < kHerdReach; }));
    if (n < kStampedeCows) return;

    herd->cooldown = kStampedeCooldown;
    herd->spooks.clear();
    stats->stampedes += 1;
    stamps.write(feedback::Stamp{"STAMPEDE!", common::palette::kGold});
    earnings.write(economy::Earn{"STAMPEDE x" + std::to_string(n), centre, 30 + 10 * static_cast<std::int64_t>(n), true});
    events.write(common::GameEvent{common::event::Stampede{centre, n}});
    sounds.write(common::PlaySfx{centre, 1.4f, 0.7f, common::Sfx::Moo});
    shakes.write(common::Shake{0.25f});
}

void HerdPlugin::build(eng::App& app) const {
    app.init_resource<Herd>().add_systems(
        eng::Update,
        eng::systems<spook_cows, detect_stampede>().chain().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace herd

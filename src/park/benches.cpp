// Sitting on benches: G by any upright bench of the island sits the player on a free seat;
// walking, a second G, a car or a bench knocked over gets them up again.
#include <cmath>

#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kReach = props::kBenchUse.reach;
constexpr float kLeave = 1.5f;
constexpr float kSecondG = 0.4f;
constexpr float kMinute = 60.0f;
constexpr float kSitRate = 3.0f;
constexpr float kStandRate = 4.0f;
constexpr std::uint8_t kBenchKind = 3;
constexpr std::uint8_t kRefusal = 1, kFlavour = 2;

// A bench's forward (the way a sitter looks) and right, flat and of unit length.
std::pair<glm::vec3, glm::vec3> bench_axes(const eng::GlobalTransform& g) {
    const glm::vec3 z(g.m[2]), x(g.m[0]);
    glm::vec3 forward{0.0f, 0.0f, -1.0f}, right{1.0f, 0.0f, 0.0f};
    const float fi = 1.0f / std::hypot(z.x, z.z);
    if (std::isfinite(fi) && fi > 0.0f) forward = {-z.x * fi, 0.0f, -z.z * fi};
    const float ri = 1.0f / std::hypot(x.x, x.z);
    if (std::isfinite(ri) && ri > 0.0f) right = {x.x * ri, 0.0f, x.z * ri};
    return {forward, right};
}

// The bench a press at `me` sits down on: the nearest upright one in reach.
std::optional<std::pair<eng::Entity, eng::GlobalTransform>> bench_in_reach(Benches& benches, glm::vec3 me) {
    std::optional<std::pair<eng::Entity, eng::GlobalTransform>> best;
    float nearest = kReach;
    benches.each([&](eng::Entity e, const props::StreetProp& prop, const eng::GlobalTransform& g) {
        if (prop.kind != kBenchKind || !bench_upright(g)) return;
        const float d = glm::distance(g.translation(), me);
        if (d < nearest) {
            nearest = d;
            best = {e, g};
        }
    });
    return best;
}

}  // namespace

void offer_bench(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                 Benches benches, eng::Query<const eng::Position&, const Seated*, eng::With<player::Player>> bodies,
                 common::OfferedPlaces places) {
    std::optional<glm::vec3> at;
    const bool free_focus = !focus || !(*focus)->ui_open;
    if (const auto found = bodies.single(); found && free_focus) {
        const auto& [position, seated] = *found;
        if (seated) {
            // Sat down, every press is the bench's.
            const auto b = benches.get(seated->bench);
            at = b ? std::get<2>(*b).translation() : seated->seat;
        } else if (!player->vehicle) {
            if (const auto best = bench_in_reach(benches, position.value)) at = best->second.translation();
        }
    }
    common::offer_use(places, props::kBenchUse.taker, at);
}

void sit_on_benches(
    eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
    Benches benches, common::UsePlaces uses,
    eng::Query<const eng::GlobalTransform&, eng::With<characters::Character>> occupants,
    eng::Query<eng::Entity, eng::Mut<characters::Character>, eng::Mut<eng::LinearVelocity>, eng::Mut<eng::Position>,
               Seated*, eng::With<player::Player>>
        bodies,
    eng::MessageWriter<common::Notify> notices, eng::ResMut<economy::Stats> stats) {
    auto found = bodies.single();
    if (!found) return;
    auto [body, character, velocity, position, seated_now] = *found;
    const float dt = time->delta_secs();
    const bool free_focus = !focus || !(*focus)->ui_open;
    const auto held = [&](eng::KeyCode k) { return keys && (*keys)->pressed(k); };
    const bool g_pressed = keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
    const bool moving = held(eng::KeyCode::KeyW) || held(eng::KeyCode::KeyA) || held(eng::KeyCode::KeyS) ||
                        held(eng::KeyCode::KeyD) || held(eng::KeyCode::Space);
    const glm::vec3 me = position->value;

    if (!seated_now) {
        // Read until written: a body not sat on a bench is left to the physics and to whoever moves it.
        if (character->sit > 0.0f) character.write().sit = std::max(character->sit - kStandRate * dt, 0.0f);
        if (!g_pressed || !free_focus || player->vehicle) return;
        const auto found_bench = bench_in_reach(benches, me);
        if (!found_bench || !common::nearest_use(uses, props::kBenchUse.taker, me, found_bench->second.translation()))
            return;
        const auto& [best, best_at] = *found_bench;
        (*keys)->consume(eng::KeyCode::KeyG);
        const auto [forward, right] = bench_axes(best_at);
        std::array<glm::vec3, 2> seats = offset_point(best_at, forward, right, 0.45f, -0.45f);
        if (glm::distance(seats[1], me) < glm::distance(seats[0], me)) std::swap(seats[0], seats[1]);
        std::vector<glm::vec3> around;
        occupants.each([&](const eng::GlobalTransform& g) { around.push_back(g.translation()); });
        const std::optional<glm::vec3> seat = free_seat({seats[0], seats[1]}, around);
        if (!seat) {
            notices.write(common::Notify{"SOMEBODY'S SITTING THERE", kRefusal});
            return;
        }
        const float yaw = std::atan2(-forward.x, -forward.z);
        commands.entity(body).insert(Seated{best, *seat, yaw, 0.0f});
        velocity.write().value = glm::vec3(0.0f);
        position.write().value = {seat->x, position->value.y, seat->z};
        notices.write(common::Notify{std::string(sit_line(time->elapsed_secs())), kFlavour});
        return;
    }

    Seated& seated = *seated_now;
    // Sitting is what the player is in the middle of: G is the bench's, whether it gets them up
    // or comes too soon after sitting down to.
    if (g_pressed && free_focus) (*keys)->consume(eng::KeyCode::KeyG);
    seated.time += dt;
    if (seated.time >= kMinute && seated.time - dt < kMinute) {
        ++stats->bench;
        notices.write(
            common::Notify{"A whole minute on a bench. The island carried on. You didn't. Gezellig.", kFlavour});
    }
    bool holds = false;
    if (const auto b = benches.get(seated.bench)) {
        const auto& [e, prop, g] = *b;
        const glm::vec3 t = g.translation();
        holds = prop.kind == kBenchKind && bench_upright(g) && std::hypot(t.x - seated.seat.x, t.z - seated.seat.z) < kLeave;
    }
    const bool stays = !moving && !(g_pressed && seated.time > kSecondG) && holds && !player->vehicle;
    if (!stays && free_focus) {
        commands.entity(body).remove<Seated>();
        return;
    }
    velocity.write().value = {0.0f, std::min(velocity->value.y, 0.0f), 0.0f};
    eng::Position& p = position.write();
    p.value.x = seated.seat.x;
    p.value.z = seated.seat.z;
    characters::Character& c = character.write();
    c.target_yaw = seated.yaw;
    c.sit = std::min(c.sit + kSitRate * dt, 1.0f);
}

}  // namespace park

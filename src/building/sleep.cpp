// G at the bed of a house the player built: a nap by day, the night through to seven, a save
// either way, and a small bonus the first night of each half-day key.
#include "building/systems.h"
#include "daily/daily.h"

namespace building {
namespace {

constexpr float kReach = kBedUse.reach;
constexpr std::int64_t kWellRested = 30;

}  // namespace

void offer_house_bed(Focus focus, eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> bodies,
                     eng::Query<const eng::GlobalTransform&, eng::With<HouseBed>> beds,
                     common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? bodies.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle) {
        // The first bed in reach, as the sleep finds it.
        const glm::vec3 me = body->translation();
        beds.each([&](const eng::GlobalTransform& bed) {
            if (!at && glm::distance(bed.translation(), me) < kReach) at = bed.translation();
        });
    }
    common::offer_use(offered, kBedUse.taker, at);
}

void sleep_in_own_bed(UseKeys keys, Focus focus, eng::Res<player::PlayerState> player,
                      eng::ResMut<sky::TimeOfDay> clock, eng::ResMut<economy::Stats> stats,
                      eng::Local<WellRested> rested, std::optional<eng::Res<Today>> today,
                      eng::Query<const eng::GlobalTransform&> bodies,
                      eng::Query<const eng::GlobalTransform&, eng::With<HouseBed>> beds, common::UsePlaces uses,
                      eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<menu::SaveRequest> saves,
                      eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = bodies.get(*player->body);
    if (!body) return;
    const glm::vec3 me = body->translation();
    std::optional<glm::vec3> near;
    beds.each([&](const eng::GlobalTransform& bed) {
        if (!near && glm::distance(bed.translation(), me) < kReach) near = bed.translation();
    });
    if (!near || !common::nearest_use(uses, kBedUse.taker, me, *near)) return;
    (*keys)->consume(eng::KeyCode::KeyG);

    const std::uint64_t day = today && (*today)->day ? (*today)->day() : daily::day_number();
    const SleepStep step = sleep_step(clock->time, day);
    clock->time = step.time;
    if (!step.night) {
        notices.write(common::Notify{"A NAP. (SLEEP AFTER 7 PM TO SKIP THE NIGHT)", 1});
    } else {
        if (pays_well_rested(rested->key, step.key))
            earnings.write(economy::Earn{"WELL RESTED (YOUR OWN BED)", std::nullopt, kWellRested, false});
        stats->sleeps += 1;
        stamps.write(feedback::Stamp{"SLEPT IN YOUR OWN HOUSE", {0.55f, 0.65f, 1.0f, 1.0f}});
        notices.write(common::Notify{"You slept in a house you built yourself. It's morning. Game saved.", 2});
    }
    saves.write(menu::SaveRequest{});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.6f, common::Sfx::Bell});
}

}  // namespace building

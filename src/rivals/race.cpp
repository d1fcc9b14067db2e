// The dare, the countdown and the race to the road's end.
#include <fmt/format.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "chatter/chatter.h"
#include "rivals/systems.h"

namespace rivals {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kChallengeRange = 22.0f;
constexpr float kHonkRange = 60.0f;
constexpr float kGiveUpAge = 40.0f;
constexpr float kLostSight = 250.0f;
constexpr float kWalkedOff = 150.0f;
constexpr float kAnswerTime = 12.0f;
constexpr float kCountdown = 3.0f;
constexpr float kFinishRadius = 45.0f;
constexpr float kRaceLimit = 400.0f;
constexpr float kHold = 1.0f;
constexpr float kBoost = 60.0f;
constexpr float kTrafficSpeed = 14.0f;
const glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
const glm::vec4 kGo{0.32f, 0.93f, 0.64f, 1.0f};

float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

tasks::Task* find_task(tasks::Tasks& list, std::optional<std::uint32_t> id) {
    if (!id) return nullptr;
    for (tasks::Task& t : list.tasks)
        if (t.id == *id) return &t;
    return nullptr;
}

}  // namespace

void run_race(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
              eng::Query<const eng::GlobalTransform&> placed, RivalCars cars, eng::ResMut<tasks::Tasks> tasks,
              eng::ResMut<economy::Stats> stats, eng::MessageReader<common::GameEvent> events, eng::Commands commands,
              eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::PlaySfx> sounds) {
    bool honked = false;
    for (const common::GameEvent& event : events.read()) {
        const auto* honk = std::get_if<common::event::Honk>(&event);
        if (honk && honk->by_player) honked = true;
    }
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* seen_at = seen ? placed.get(*seen) : nullptr;
    const float dt = time->delta_secs();
    constexpr std::uint8_t racer = chatter::code(SpeakerKind::Racer);

    for (auto [car, rival, driver, vehicle, at] : cars) {
        rival.age += dt;
        const glm::vec3 here = at.translation();
        const float t = seen_at ? glm::distance(seen_at->translation(), here)
                                : std::numeric_limits<float>::infinity();
        const float bubble = vehicle.half_extents.y + 2.0f;
        const std::string town =
            rival.town < layout->towns.size() ? layout->towns[rival.town].name : std::string("TOWN");
        auto say = [&](Topic topic) {
            says.write(chatter::say_line_ref(car, racer, chatter::code(topic), bubble));
        };
        auto stop_being_rival = [&] {
            commands.entity(car).remove<Rival>();
            driver.cruise_speed = kTrafficSpeed;
            driver.pull_over_timer = 0.0f;
        };
        auto tick = [&] {
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Click});
        };

        switch (rival.state) {
            case RivalState::Approaching:
                if (rival.age > kGiveUpAge || t > kLostSight) {
                    stop_being_rival();
                } else if (t < kChallengeRange) {
                    says.write(npc::Say{challenge_line(car.bits(), town, rival.stakes), car, bubble});
                    notices.write(common::Notify{"STREET RACE TO " + town + "? HONK (H) TO ACCEPT", 0});
                    sounds.write(common::PlaySfx{here, 1.0f, 1.2f, common::Sfx::Honk});
                    rival.state = RivalState::Challenged;
                    rival.timer = kAnswerTime;
                }
                break;
            case RivalState::Challenged:
                driver.pull_over_timer = kHold;
                if (honked && t < kHonkRange) {
                    rival.state = RivalState::Countdown;
                    rival.timer = kCountdown;
                    stamps.write(feedback::Stamp{"3", kGold});
                    tick();
                } else {
                    rival.timer -= dt;
                    if (rival.timer <= 0.0f || t > kWalkedOff) {
                        say(Topic::Coward);
                        stop_being_rival();
                    }
                }
                break;
            case RivalState::Countdown: {
                driver.pull_over_timer = kHold;
                const float before = rival.timer;
                rival.timer -= dt;
                if (const std::optional<const char*> stamp = countdown_stamp(before, rival.timer)) {
                    stamps.write(feedback::Stamp{*stamp, kGold});
                    tick();
                }
                if (rival.timer > 0.0f) break;
                stamps.write(feedback::Stamp{"GO!", kGo});
                sounds.write(common::PlaySfx{here, 1.0f, 0.9f, common::Sfx::Honk});
                say(Topic::Taunt);
                driver.pull_over_timer = 0.0f;
                driver.cruise_speed = 34.0f;
                driver.hurry_timer = kBoost;
                tasks::Task race;
                race.title = "Street Race to " + town;
                race.description = "Beat the rival to " + town + " (the end of this road). $" +
                                   std::to_string(rival.stakes) + " on it.";
                race.label = "Finish";
                race.target = rival.finish;
                race.goal = 1.0f;
                race.reward = std::int64_t(rival.stakes);
                race.radius = kFinishRadius;
                race.kind = 28;
                rival.task = tasks::post_task(*tasks, std::move(race), commands, tasks::Room::SparePosted);
                rival.state = RivalState::Racing;
                break;
            }
            case RivalState::Racing: {
                driver.hurry_timer = kBoost;
                driver.pull_over_timer = 0.0f;
                const bool player_there = seen_at && flat_distance(seen_at->translation(), rival.finish) < kFinishRadius;
                tasks::Task* task = find_task(*tasks, rival.task);
                if (player_there || vehicle.wrecked || toppled(at)) {
                    if (task) {
                        task->progress = task->goal;
                        task->reward = 0;
                    }
                    earnings.write(economy::Earn{"STREET RACE WON (" + town + ")", std::nullopt,
                                                 std::int64_t(rival.stakes), false});
                    stamps.write(feedback::Stamp{"WINNER!", kGold});
                    say(Topic::Lost);
                    stats->streetraces += 1;
                    stop_being_rival();
                    break;
                }
                const bool on = driver.road == rival.road && flat_distance(here, rival.finish) >= kFinishRadius &&
                                task && !task->done && rival.age <= kRaceLimit;
                if (on) break;
                const std::int64_t taken =
                    std::min(std::max<std::int64_t>(stats->money, 0), std::int64_t(rival.stakes));
                stats->money -= taken;
                std::erase_if(tasks->tasks, [&](const tasks::Task& x) { return x.id == *rival.task; });
                notices.write(common::Notify{fmt::format("THE RIVAL GOT TO {} FIRST. -${}", town, taken), 0});
                say(Topic::Won);
                stop_being_rival();
                break;
            }
        }
    }
}

}  // namespace rivals

// The regulars' systems: spawning and strolling, greetings and talks, labels and grudges.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "careers/careers.h"
#include "characters/characters.h"
#include "characters/look.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "common/common.h"
#include "daily/daily.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "friends/friends.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "venues/venues.h"

namespace friends {
namespace {

constexpr float kSpawnDelay = 3.0f;
constexpr float kGreetReach = 6.0f;
constexpr float kGreetPause = 45.0f;
constexpr float kTalkReach = 3.2f;
constexpr float kSayHeight = 2.3f;
constexpr glm::vec4 kHeartPink{1.0f, 0.45f, 0.6f, 1.0f};
// Each regular's own hat colour, so that the same friend is known again.
constexpr std::uint64_t kLookSelectors[kFriendCount] = {1, 2, 0, 5, 5, 3, 2, 5, 1, 5};

void spawn_friends(eng::Commands commands, eng::Res<eng::Time> time,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::Res<characters::CharacterAssets>> assets,
                   std::optional<eng::Res<careers::Careers>> careers, std::optional<eng::Res<venues::Venues>> venues,
                   eng::ResMut<Friends> friends) {
    if (friends->spawned || !layout || !assets || (*layout)->towns.empty()) return;
    friends->spawn_timer += time->delta_secs();
    if (friends->spawn_timer < kSpawnDelay) return;
    // The venues go up a moment after the three seconds (they wait for the workplaces): a regular
    // who belongs beside one waits for it rather than settle in town for good.
    if ((careers && !(*careers)->sites_built) || (venues && !(*venues)->placed)) return;
    friends->spawned = true;
    std::optional<std::vector<Site>> workplaces, haunts;
    if (careers) {
        workplaces.emplace();
        for (const careers::JobSite& site : (*careers)->sites) workplaces->push_back(Site{site.pad, site.career});
    }
    if (venues) {
        haunts.emplace();
        for (const venues::Venue& venue : (*venues)->list)
            haunts->push_back(Site{venue.centre, static_cast<std::uint8_t>(venues::index_of(venue.kind))});
    }
    auto view = [](const std::optional<std::vector<Site>>& list) -> std::optional<std::span<const Site>> {
        if (!list) return std::nullopt;
        return std::span<const Site>(*list);
    };
    const std::array<Placement, kFriendCount> spots = place_friends(**layout, view(workplaces), view(haunts));
    for (std::size_t i = 0; i < kFriendCount; ++i) {
        std::uint64_t seed = (31 * i + 61453) ^ 0x9e3779b97f4a7c15ull;
        characters::Look look = characters::random_look(seed);
        look.hat_colour = kLookSelectors[i];
        look.hat = kFriends[i].look_kind;
        const glm::vec3 at = spots[i].at;
        const eng::Entity e = characters::spawn_character(commands, **assets, at + glm::vec3(0.0f, 1.23f, 0.0f),
                                                          spots[i].facing, look);
        commands.entity(e).insert(RegularTag{i}, Haunt{at, at, 0.0f}, common::Interactable{},
                                  common::Hint{std::string(kFriends[i].name)});
        friends->regulars.push_back(e);
    }
    eng::log_info("Friends: {} regulars about", friends->regulars.size());
}

void wander_haunts(eng::Res<eng::Time> time,
                   eng::Query<const RegularTag&, Haunt&, const eng::GlobalTransform&, eng::Mut<characters::Character>,
                              eng::Mut<eng::LinearVelocity>, eng::Without<characters::Ragdoll>>
                       regulars) {
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    regulars.each([&](const RegularTag& tag, Haunt& haunt, const eng::GlobalTransform& where,
                      eng::Mut<characters::Character> body, eng::Mut<eng::LinearVelocity> velocity) {
        const Stroll step = wander(tag.index, haunt, where.translation(), velocity->value, dt, elapsed);
        if (step.velocity != velocity->value) velocity.write().value = step.velocity;
        if (step.facing) body.write().target_yaw = *step.facing;
    });
}

void talk_to_friends(
    eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
    std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
    eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, const RegularTag&, const eng::GlobalTransform&, eng::Mut<characters::Character>> regulars,
    eng::ResMut<Friends> friends, eng::ResMut<economy::Stats> stats, eng::MessageWriter<npc::Say> says,
    eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices) {
    if (!player || !(*player)->body) return;
    const eng::GlobalTransform* body = places.get(*(*player)->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();

    std::optional<eng::Entity> nearest;
    float nearest_distance = kTalkReach;
    regulars.each([&](eng::Entity e, const RegularTag& tag, const eng::GlobalTransform& where,
                      eng::Mut<characters::Character> character) {
        const std::size_t i = tag.index;
        if (i >= kFriendCount) return;
        const float d = glm::distance(where.translation(), p);
        float& cooldown = friends->greet_cooldown[i];
        cooldown -= dt;
        if (d < kGreetReach && cooldown <= 0.0f)
            if (const std::optional<std::string> hello = greeting(i, points_of(*stats, i), elapsed)) {
                cooldown = kGreetPause;
                says.write({*hello, e, kSayHeight});
                character.write().wave = 1.2f;
            }
        if (d < nearest_distance) {
            nearest_distance = d;
            nearest = e;
        }
    });

    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (!nearest) return;
    auto regular = regulars.get(*nearest);
    if (!regular) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    auto& [e, tag, where, character] = *regular;
    const glm::vec3 f = where.translation();
    const glm::vec3 d = p - f;
    characters::Character& c = character.write();
    c.target_yaw = std::atan2(-d.x, -d.z);
    c.wave = 1.0f;

    Talk said = talk(tag.index, *friends, *stats, daily::day_number());
    if (said.notice) notices.write(common::Notify{*said.notice, 2});
    for (economy::Earn& pay : said.pay) earnings.write(std::move(pay));
    for (std::string& s : said.stamps) stamps.write(feedback::Stamp{std::move(s), kHeartPink});
    if (said.heart_up) sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.3f, common::Sfx::Fanfare});
    says.write({std::move(said.line), e, kSayHeight});
    sounds.write(common::PlaySfx{f, 1.0f, 1.4f, common::Sfx::Pop});
}

void update_friend_labels(eng::Res<Friends> friends, eng::Res<economy::Stats> stats,
                          eng::Query<const RegularTag&, eng::Mut<common::Hint>> regulars,
                          eng::Local<std::string> text) {
    regulars.each([&](const RegularTag& tag, eng::Mut<common::Hint> hint) {
        if (tag.index >= kFriendCount) return;
        write_label(*text, tag.index, *friends, *stats);
        if (hint->text != *text) hint.write().text = *text;
    });
}

void remember_harm(eng::Commands commands, eng::MessageReader<common::Punch> punches,
                   eng::MessageReader<common::Hit> hits, eng::ResMut<economy::Stats> stats,
                   eng::Query<const RegularTag&, eng::Without<characters::Ragdoll>> regulars,
                   eng::MessageWriter<npc::Say> says) {
    const auto harm = [&](eng::Entity target, glm::vec3 v, std::uint32_t lost) {
        const RegularTag* tag = regulars.get(target);
        if (!tag || tag->index >= kFriendCount) return;
        characters::push_ragdoll(commands, target, v, glm::vec3(0.6f * v.z, 3.0f, -0.6f * v.x), 2.5f);
        std::uint32_t& points = points_of(*stats, tag->index);
        points = points > lost ? points - lost : 0;
        says.write({grudge_line(tag->index), target, kSayHeight});
    };
    for (const common::Punch& punch : punches.read())
        harm(punch.target, punch.dir * (0.3f * punch.strength + 6.0f) + glm::vec3(0.0f, 4.0f, 0.0f), 15);
    for (const common::Hit& hit : hits.read())
        if (hit.strength > 4.0f)  // a hit's strength is the speed it struck at
            harm(hit.target, hit.dir * hit.strength * 0.8f + glm::vec3(0.0f, 5.0f, 0.0f), 10);
}

}  // namespace

void FriendsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Friends>().add_message<npc::Say>().add_message<feedback::Stamp>();
    app.add_systems(eng::Update,
                    eng::systems<talk_to_friends, update_friend_labels, remember_harm, spawn_friends, wander_haunts>()
                        .in_set(common::UseKnown)
                        .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace friends

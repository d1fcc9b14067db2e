#include "talk.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bounty_state/bounty_state.h"
#include "brawl/brawl.h"
#include "chatter/chatter.h"
#include "chatter/say.h"
#include "common/common.h"
#include "engine/input.h"
#include "engine/numeric.h"
#include "explore/explore.h"
#include "gnomes/gnomes.h"
#include "landmark_sites/landmark_sites.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "player_state/player_state.h"
#include "secrets/secrets.h"
#include "stunts_state/stunts_state.h"

namespace talk {
namespace {

constexpr std::array<std::string_view, 30> kFirstNames{
    "Gary",  "Brenda", "Dave",  "Linda", "Kevin",   "Sharon", "Barry",  "Deborah", "Nigel", "Tracy",
    "Keith", "Janet",  "Clive", "Pam",   "Derek",   "Wendy",  "Trevor", "Sandra",  "Colin", "Beverly",
    "Steve", "Karen",  "Terry", "Doris", "Malcolm", "Gladys", "Norman", "Maureen", "Roger", "Val"};
constexpr std::array<std::string_view, 10> kSuffixes{
    "from Accounts",   "the Confused",   "(Senior)",           "Jr.",          "the Third", "from Next Door",
    "Who Knows a Guy", "the Unbothered", "of the Night Shift", "(no relation)"};

constexpr std::array<std::string_view, 3> kChallenges{"You know what? You look like you want a fight. Let's go.",
                                                      "Talk, talk, talk. How about FISTS?",
                                                      "I've been waiting for someone to say that. PUT 'EM UP."};
constexpr std::array<std::string_view, 4> kGiftLines{
    "Here, have ${}. You look like you need it.", "Take this. ${}. I found it in a cow.",
    "${} for you. Don't spend it on anything dorvel.", "Psst. ${}. For the hat fund."};

constexpr float kFightChance = 0.05f;
constexpr float kGiftChance = 0.13f;
constexpr float kRumourChance = 0.5f;
constexpr float kGossipChance = 0.75f;
constexpr float kStandSecs = 7.0f;
constexpr float kWaveSecs = 1.2f;
constexpr float kBubbleHeight = 2.3f;
constexpr std::uint64_t kSeedStep = 40503;
constexpr std::uint64_t kSeedMix = 0x9E3779B97F4A7C15ull;

// What the system remembers between conversations; neither is saved.
struct TalkMemory {
    std::uint64_t talks = 0;
    std::unordered_set<std::uint64_t> gave_gift;
    std::vector<glm::vec3> ramps;  // the ramps' positions, kept to spare an allocation a talk
};

// Where the places a rumour can point at are kept; any may be missing.
struct RumourPlaces {
    std::optional<eng::Res<landmarks::LandmarkSites>> landmarks;
    std::optional<eng::Res<gnomes::GnomeSpots>> gnomes;
    std::optional<eng::Res<stunts::StuntSites>> stunts;
    std::optional<eng::Res<secrets::SecretSites>> sites;
    std::optional<eng::Res<explore::Discoveries>> found;
    std::optional<eng::Res<bounty::Bounty>> bounty;
};

// What the rumour may point at, from whatever of it is in the game.
secrets::GossipViews rumour_views(const RumourPlaces& at, const economy::Stats* stats,
                                  eng::Query<const eng::GlobalTransform&>& places, std::vector<glm::vec3>& ramps) {
    secrets::GossipViews views;
    if (stats) {
        views.gnomes_found = stats->gnomes;
        views.stunts_done = stats->stunts;
        views.sights_seen = stats->sights;
    }
    if (at.gnomes) views.gnome_spots = (*at.gnomes)->spots;
    if (at.landmarks) views.landmarks = &**at.landmarks;
    ramps.clear();
    if (at.stunts)
        for (const stunts::StuntSite& site : (*at.stunts)->sites) ramps.push_back(site.position);
    views.stunt_sites = ramps;
    if (at.sites) views.sites = &**at.sites;
    if (at.found) views.secrets_found = (*at.found)->secrets;
    if (at.bounty && (*at.bounty)->target)
        if (const eng::GlobalTransform* wanted = places.get(*(*at.bounty)->target)) views.bounty = wanted->translation();
    return views;
}

// The facing (about +Y, forward -Z) that looks from `from` to `to` in the
// ground plane.
float yaw_toward(glm::vec3 from, glm::vec3 to) {
    glm::vec2 d{to.x - from.x, to.z - from.z};
    const float length = glm::length(d);
    d = length > 0.0f ? d / length : glm::vec2(0.0f, 1.0f);
    return std::atan2(-d.x, -d.y);
}

using People = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::Mut<npc::Pedestrian>,
                          eng::Mut<characters::Character>, npc::PedNav*, eng::Without<characters::Ragdoll>>;

void talk_to_pedestrian(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                        std::optional<eng::Res<common::UiFocus>> focus, eng::Res<eng::Time> time,
                        std::optional<eng::Res<player::PlayerState>> player,
                        eng::Query<const eng::GlobalTransform&> places, People people,
                        eng::Query<eng::Mut<characters::Character>, eng::Without<npc::Pedestrian>> bodies,
                        eng::Query<eng::Entity, eng::With<brawl::Brawler>> brawlers,
                        eng::Query<const eng::GlobalTransform&, eng::With<common::Interactable>> interactables,
                        std::optional<eng::Res<economy::Stats>> stats,
                        std::optional<eng::Res<landmarks::LandmarkSites>> sights,
                        std::optional<eng::Res<gnomes::GnomeSpots>> gnome_spots,
                        std::optional<eng::Res<stunts::StuntSites>> stunt_sites,
                        std::optional<eng::Res<secrets::SecretSites>> secret_sites,
                        std::optional<eng::Res<explore::Discoveries>> discoveries,
                        std::optional<eng::Res<bounty::Bounty>> wanted, eng::Local<TalkMemory> memory,
                        eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings,
                        eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (!player || (*player)->vehicle || !(*player)->body) return;
    const eng::Entity body = *(*player)->body;
    const eng::GlobalTransform* body_at = places.get(body);
    if (!body_at) return;
    const glm::vec3 p = body_at->translation();

    for (const eng::GlobalTransform& thing : interactables)
        if (glm::distance(thing.translation(), p) < kInteractReach) return;

    std::optional<eng::Entity> aimed;
    if ((*player)->aim) aimed = (*player)->aim->entity;
    const std::optional<eng::Entity> chosen = nearest_talker(keep_target_if_near(aimed, people, p), people, p);
    if (!chosen) return;
    auto person = people.get(*chosen);
    if (!person) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    auto& [who, where, walk, character, nav] = *person;
    const glm::vec3 q = where.translation();

    // They stop where they stand, turn to the player and wave.
    walk.write().target = glm::vec2(q.x, q.z);
    walk.write().dodge_timer = 0.0f;
    if (nav) {
        nav->chat_timer = kStandSecs;
    } else {
        npc::PedNav standing;
        standing.chat_timer = kStandSecs;
        commands.entity(who).insert(standing);
    }
    const float face = yaw_toward(q, p);
    character.write().yaw = face;
    character.write().target_yaw = face;
    character.write().wave = kWaveSecs;
    if (auto me = bodies.get(body)) {
        const float back = yaw_toward(p, q);
        me->write().yaw = back;
        me->write().target_yaw = back;
    }

    const std::uint64_t seed = talk_seed(who, memory->talks, time->elapsed_secs_f64());
    ++memory->talks;
    SplitMix64 rng{seed};
    const float w = rng.next_unit();
    SplitMix64 ahead = rng;
    const std::uint64_t y = ahead.next_u64();

    const std::string name = npc_name(who.bits());
    std::string line;
    if (w < kFightChance && brawlers.count() == 0) {
        brawl::start_brawl(commands, who, "", false);
        sounds.write(common::PlaySfx{q, 0.8f, 1.0f, common::Sfx::Bell});
        line = std::string(kChallenges[y % kChallenges.size()]);
        rng = ahead;
    } else if (w < kGiftChance && memory->gave_gift.insert(who.bits()).second) {
        const std::int64_t amount = static_cast<std::int64_t>(y % 21) + 5;
        earnings.write(economy::Earn{.reason = "A GIFT FROM " + name, .at = q, .amount = amount, .chaos = false});
        line = fill_placeholder(kGiftLines[ahead.next_u64() % kGiftLines.size()], fmt::format("{}", amount));
        rng = ahead;
    } else {
        // Below a half, a pointer somewhere comes first; a remark on the player's
        // deeds only when there is nowhere left to point.
        std::optional<std::string> said;
        if (w < kRumourChance) {
            const RumourPlaces at{sights, gnome_spots, stunt_sites, secret_sites, discoveries, wanted};
            const economy::Stats* counters = stats ? &**stats : nullptr;
            said = secrets::gossip_hint(q, rumour_views(at, counters, places, memory->ramps), rng.state);
        }
        if (!said && w < kGossipChance && stats) said = gossip_line(**stats, rng);
        line = said ? std::move(*said)
                    : chatter::line_ref_text(chatter::code(npc::personality_kind(who)),
                                             chatter::code(chatter::Topic::SmallTalk));
    }

    // Built in place: past the line itself, a conversation allocates only its bubble.
    std::string text;
    text.reserve(name.size() + 2 + line.size());
    text.append(name).append(": ").append(line);
    says.write(npc::Say{std::move(text), who, kBubbleHeight});
    sounds.write(common::PlaySfx{q, 0.5f, 1.3f + 0.6f * rng.next_unit(), common::Sfx::Pop});
}

}  // namespace

std::string npc_name(std::uint64_t seed) {
    const std::uint32_t x = static_cast<std::uint32_t>(seed);
    std::uint32_t h = (x ^ (x >> 16) ^ 0x9A3Eu) * 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    const std::string_view first = kFirstNames[h % kFirstNames.size()];
    if (h % 3 == 0) return fmt::format("{} {}", first, kSuffixes[(h / 7) % kSuffixes.size()]);
    return std::string(first);
}

std::optional<std::string> gossip_line(const economy::Stats& s, SplitMix64& generator) {
    std::vector<std::string> lines;
    auto offer = [&](bool holds, auto&& line) {
        if (holds) lines.emplace_back(line());
    };
    offer(s.fights > 0, [] {
        return "You're the one winning all those fist fights! My cousin still has "
               "a black eye. He's weirdly proud.";
    });
    offer(s.fightslost > 0, [] { return "Heard you lost a fight. Happens to the best of us. Mostly to me."; });
    offer(s.busted > 0, [] {
        return "Didn't I see you getting busted? Don't worry, I won't tell anyone. "
               "I'll tell everyone.";
    });
    offer(s.escapes > 0, [] {
        return "The police are looking for someone in a hard hat. No reason. Nice "
               "hat, by the way.";
    });
    offer(s.firerecord > 4, [] {
        return "Somebody set the forest on fire. The trees are very upset. The "
               "fire department loved it.";
    });
    offer(s.stampedes > 0, [] {
        return "The cows ran past my house yesterday. All of them. At once. Was "
               "that you?";
    });
    offer(s.trees > 19, [&] {
        return fmt::format(
            "{} trees you've knocked down, they say. The squirrels "
            "have started a petition.",
            s.trees);
    });
    offer(s.cows > 2, [] {
        return "I saw a cow fly past my window. Then another one. Be honest with "
               "me.";
    });
    offer(s.crashes > 19, [&] { return fmt::format("{} crashes! Have you considered: the brake?", s.crashes); });
    offer(s.roadrage > 0, [] {
        return "My neighbour got road rage because of you. He's never been "
               "happier.";
    });
    offer(s.money > 4999, [] { return "Look at you, rich! Lend me a tenner? I'll pay you back in cows."; });
    offer(s.rank > 2, [&] {
        return fmt::format("Wait, aren't you the {}? Can I have an autograph? On my forehead?",
                           economy::rank_title(s.rank));
    });
    offer(s.bestcombo > 9, [&] {
        return fmt::format("They say your chaos combo went to x{}. The chaos union wants a word.", s.bestcombo);
    });
    if (lines.empty()) return std::nullopt;
    return std::move(lines[generator.next_u64() % lines.size()]);
}

std::string fill_placeholder(std::string_view templ, std::string_view text) {
    std::string out;
    out.reserve(templ.size() + text.size());
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}') {
            out += text;
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

std::uint64_t talk_seed(eng::Entity person, std::uint64_t talks_before, double elapsed_secs) {
    const std::uint64_t tenths = eng::saturating_cast<std::uint64_t>(elapsed_secs * 10.0);
    return person.bits() ^ (talks_before * kSeedStep + kSeedStep) ^ kSeedMix ^ tenths;
}

void TalkPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.add_systems(
        eng::Update,
        eng::systems<talk_to_pedestrian>().in_set(common::UseAnyone).run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace talk

#pragma once
// Talking to pedestrians: G beside someone on foot stops them, they turn and
// wave and answer with small talk, a tip about something still to find, a
// remark on the player's deeds, now and then a little money or a fight. The
// names are shared: the encounters and the aim hint call people by them too.
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/traffic.h"

namespace talk {

// Aimed at, a person stays the one talked to up to this far (m).
inline constexpr float kKeepReach = 4.0f;
// Otherwise the nearest person closer than this (m).
inline constexpr float kTalkReach = 3.2f;
// An interactable closer than this (m) owns the G key.
inline constexpr float kInteractReach = 2.8f;

// A person's display name; only the low 32 bits of the seed (an entity's bits)
// count, so everyone keeps one name for the run.
std::string npc_name(std::uint64_t seed);

// A remark on the player's deeds, drawn with one draw from the ones the
// counters earn; none, and no draw, when nothing stands out.
std::optional<std::string> gossip_line(const economy::Stats& stats, SplitMix64& generator);

// `text` in place of every "{}" of `templ`.
std::string fill_placeholder(std::string_view templ, std::string_view text);

// The seed of one conversation: the person, how many talks came before and the
// clock in tenths of a second (NaN or below 0 counts 0, beyond u64 the
// largest).
std::uint64_t talk_seed(eng::Entity person, std::uint64_t talks_before, double elapsed_secs);

// Who may be talked to: people on the pavements, standing (not thrown about).
using Talkers = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
                           eng::With<characters::Character>, eng::Without<characters::Ragdoll>>;

// `aimed` when it is someone who may be talked to and stands less than 4 m
// away.
template <typename Query>
std::optional<eng::Entity> keep_target_if_near(std::optional<eng::Entity> aimed, Query& people, glm::vec3 player) {
    if (!aimed) return std::nullopt;
    const auto found = people.get(*aimed);
    if (!found) return std::nullopt;
    const eng::GlobalTransform& at = std::get<const eng::GlobalTransform&>(*found);
    if (glm::distance(at.translation(), player) < kKeepReach) return aimed;
    return std::nullopt;
}

// `chosen` when given, else the nearest person closer than 3.2 m (the first of
// a tie).
template <typename Query>
std::optional<eng::Entity> nearest_talker(std::optional<eng::Entity> chosen, Query& people, glm::vec3 player) {
    if (chosen) return chosen;
    std::optional<eng::Entity> best;
    float best_distance = kTalkReach;
    for (auto item : people) {
        const float d = glm::distance(std::get<const eng::GlobalTransform&>(item).translation(), player);
        if (d < best_distance) {
            best_distance = d;
            best = std::get<eng::Entity>(item);
        }
    }
    return best;
}

struct TalkPlugin {
    void build(eng::App& app) const;
};

}  // namespace talk

// Ringing phone booths, the calls they bring and the dares they hand out.
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "brawl/brawl.h"
#include "characters/characters.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "gadgets/gadgets.h"
#include "gadgets/helpers.h"
#include "noise/noise.h"
#include "worldgen/layout.h"

namespace gadgets {
namespace {

constexpr float kRingFor = 30.0f;
constexpr float kRingEvery = 1.7f;
constexpr float kRetryAfter = 20.0f;
constexpr float kArrivedWithin = 35.0f;
constexpr float kBoothSpeechHeight = 3.0f;
constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;
constexpr glm::vec4 kDareDone{0.32f, 0.93f, 0.64f, 1.0f};

constexpr std::array<std::string_view, 4> kPranks{
    "Is your fridge running? ...Then you'd better go and catch it!",
    "Hello, is this the pizza place? No? ...Do you WANT pizza?",
    "Press 1 to hear these options again. Press 2 to become a cow. Goodbye.",
    "*heavy breathing* ...sorry, I just ran here. Wrong number.",
};

constexpr std::array<std::string_view, 5> kLandmarkNames{
    "The Lighthouse of Mild Concern", "The Wind Farm (it farms wind)", "The Old Windmill (still grinding)",
    "The Wheel of Mild Fun", "The Giant Donut (not edible)",
};

float unit_of(std::uint64_t z) { return static_cast<float>(z >> 40) * (1.0f / 16777216.0f); }

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

void fall_quiet(eng::Commands& commands, eng::Entity booth, PhoneBooth& phone, common::Hint& hint) {
    phone.ring = 0.0f;
    if (hint.text != kBoothQuiet) hint.text = kBoothQuiet;
    commands.entity(booth).remove<common::Interactable>();
}

}  // namespace

Call call_for(float r, bool police_busy) {
    if (r < 0.20f) return Call::Prize;
    if (r < 0.35f) return Call::Crate;
    if (r < 0.55f) return Call::Dare;
    if (r < 0.65f) return Call::HushMoney;
    if (r < 0.75f) return Call::CowHotline;
    if (r < 0.84f) return Call::RoadRage;
    if (r < 0.89f && !police_busy) return Call::Police;
    return Call::Prank;
}

float dare_seconds(float distance) { return std::round(distance * 0.0625f + 25.0f); }

std::int64_t dare_reward(float distance) {
    return saturating_add(eng::saturating_cast<std::int64_t>(distance / 5.0f), 80);
}

std::vector<encounters::NamedPlace> dare_destinations(const landmarks::LandmarkSites* sites,
                                                      const worldgen::IslandLayout* layout) {
    std::vector<encounters::NamedPlace> out;
    if (sites)
        for (std::size_t kind = 0; kind < kLandmarkNames.size(); ++kind)
            for (const landmarks::LandmarkSite& site : sites->sites)
                if (static_cast<std::size_t>(site.kind) == kind) {
                    out.push_back({site.position, std::string(kLandmarkNames[kind])});
                    break;
                }
    if (layout)
        for (const worldgen::Town& town : layout->towns)
            out.push_back({{town.centre.x, town.base_height, town.centre.y}, town.name});
    return out;
}

CallOutcome take_call(std::uint64_t seed, glm::vec3 player, glm::vec3 booth,
                      const std::vector<encounters::NamedPlace>& destinations, bool police_busy) {
    SplitMix64 rng{seed};
    const std::uint64_t z1 = rng.next_u64();
    const std::uint64_t z2 = rng.next_u64();
    const std::uint64_t z3 = rng.next_u64();
    CallOutcome out;
    out.call = call_for(unit_of(z1), police_busy);
    switch (out.call) {
        case Call::Prize:
            out.earn = economy::Earn{"PHONE PRIZE", booth, 60 + std::int64_t(z2 % 81), false};
            out.line = "CONGRATULATIONS! You're our millionth caller. Of what? Don't worry about it.";
            break;
        case Call::Crate: {
            const float a = unit_of(z2) * 2.0f * std::numbers::pi_v<float>;
            const float d = 30.0f + 30.0f * unit_of(z3);
            out.crate = events::DropCrate{player.x + d * std::cos(a), player.z + d * std::sin(a)};
            out.notice = "A MYSTERY CRATE IS FALLING NEARBY";
            out.line = "Look up. No, further up. You're welcome. *click*";
            break;
        }
        case Call::Dare: {
            std::vector<encounters::NamedPlace> places = destinations;
            encounters::keep_destinations_in_range(places, player);
            if (places.empty()) {
                out.line = "Hello? ...Hello? Is anyone there? I can hear you breathing.";
                break;
            }
            const encounters::NamedPlace& place = places[z2 % places.size()];
            const float h = horizontal(place.position, player);
            const float seconds = dare_seconds(h);
            out.dare = Dare{place.name, dare_reward(h), place.position, seconds};
            out.notice = fmt::format("DARE: GET TO {} IN {:.0f} SECONDS", place.name, seconds);
            out.line = fmt::format("Bet you can't get to {} in {:.0f} seconds. Go! GO!", place.name, seconds);
            break;
        }
        case Call::HushMoney:
            out.earn = economy::Earn{"HUSH MONEY", booth, 50, false};
            out.line = "Hi, it's the developer. Please stop finding features. Here's $50 to look the other way.";
            break;
        case Call::CowHotline:
            out.earn = economy::Earn{"COW HOTLINE", booth, 15, false};
            out.line = "Moo. Moo moo? ...MOOOOO. *click*";
            break;
        case Call::RoadRage: {
            const glm::vec2 away(player.x - booth.x, player.z - booth.z);
            const float inverse = 1.0f / glm::length(away);
            const glm::vec2 v = std::isfinite(inverse) && inverse > 0.0f ? away * inverse : glm::vec2(1.0f, 0.0f);
            out.rager_at = glm::vec2(player.x, player.z) + 24.0f * v;
            out.line = "You cut me off yesterday. Stay right there. I'm coming over. *click*";
            break;
        }
        case Call::Police:
            out.police = true;
            out.line = "This is the police. We know what you did. Stay where you are. *sirens*";
            break;
        case Call::Prank:
            out.earn = economy::Earn{"PRANKED", booth, 1, false};
            out.line = std::string(kPranks[z2 % 4]);
            break;
    }
    return out;
}

void ring_phones(eng::Res<eng::Time> time, Player player, Bodies bodies, eng::ResMut<GadgetState> state, Booths booths,
                 Lamps lamps, eng::Commands commands, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    std::optional<glm::vec3> ringing;
    booths.each([&](eng::Entity e, PhoneBooth& booth, common::Hint& hint, const eng::GlobalTransform& at) {
        if (!(booth.ring > 0.0f)) return;
        if (!ringing) ringing = at.translation();
        booth.ring -= dt;
        booth.ring_sound -= dt;
        if (booth.ring_sound <= 0.0f) {
            booth.ring_sound = kRingEvery;
            sounds.write(common::PlaySfx{at.translation(), 1.0f, 1.0f, common::Sfx::PhoneRing});
        }
        if (auto lamp = lamps.get(booth.light)) {
            const bool lit = booth.ring > 0.0f && std::sin(7.0f * t) > 0.0f;
            const eng::Visibility::Mode mode = lit ? eng::Visibility::Inherited : eng::Visibility::Hidden;
            if ((*lamp)->mode != mode) lamp->write().mode = mode;
        }
        if (booth.ring <= 0.0f) fall_quiet(commands, e, booth, hint);
    });
    state->ringing_at = ringing;

    if (state->dare) return;
    state->ring_timer -= dt;
    if (state->ring_timer > 0.0f) return;
    const std::optional<glm::vec3> at = player_position(player, bodies);
    if (!at) return;
    const auto candidate = nearest_ring_candidate(booths, *at);
    if (!candidate) {
        state->ring_timer = kRetryAfter;
        return;
    }
    SplitMix64 rng{clock_seed(t, 613.0f) ^ 0x9E3779B97F4A820Bull};
    state->ring_timer = 80.0f + 120.0f * rng.next_unit();
    if (auto found = booths.get(candidate->first)) {
        auto& [e, booth, hint, place] = *found;
        booth.ring = kRingFor;
        booth.ring_sound = 0.0f;
        hint.text = kBoothRinging;
        commands.entity(e).insert(common::Interactable{});
    }
    if (!state->told_ringing) {
        state->told_ringing = true;
        notices.write(common::Notify{"A phone booth is ringing somewhere nearby. Go on. Answer it (G).", 2});
    }
}

void answer_phone(UseKeys keys, Focus focus, eng::Res<eng::Time> time, Player player, Bodies bodies,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                  std::optional<eng::Res<characters::CharacterAssets>> people, eng::ResMut<GadgetState> state,
                  std::optional<eng::ResMut<chase::Wanted>> wanted, eng::ResMut<economy::Stats> stats, Booths booths,
                  eng::Commands commands, eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<events::DropCrate> crates) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (!player || (*player)->vehicle || !(*player)->body) return;
    // With a star on the player the booth is a changing room, not a phone.
    if (wanted && chase::whole_level_byte((*wanted)->stars) > 0) return;
    const eng::GlobalTransform* body = bodies.get(*(*player)->body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    const std::optional<BoothFound> found = nearest_ringing_booth(booths, p);
    if (!found) return;
    const glm::vec3 q = found->position;
    (*keys)->consume(eng::KeyCode::KeyG);

    fall_quiet(commands, found->entity, *found->booth, *found->hint);
    if (stats->calls < std::numeric_limits<std::uint32_t>::max()) ++stats->calls;
    sounds.write(common::PlaySfx{q, 1.0f, 1.0f, common::Sfx::Click});

    const std::uint64_t seed = clock_seed(time->elapsed_secs(), 1453.0f) ^ stats->calls ^ kStep;
    const bool busy = wanted && (*wanted)->grace > 0.0f;
    std::vector<encounters::NamedPlace> places;
    if (call_for(unit_of(SplitMix64{seed}.next_u64()), busy) == Call::Dare)
        places = dare_destinations(sites ? &**sites : nullptr, layout ? &**layout : nullptr);
    CallOutcome call = take_call(seed, p, q, places, busy);

    if (call.earn) earnings.write(std::move(*call.earn));
    if (call.crate) crates.write(*call.crate);
    if (call.notice) notices.write(common::Notify{std::move(*call.notice), 0});
    if (call.dare) state->dare = std::move(*call.dare);
    if (call.police && wanted) {
        chase::Wanted& w = **wanted;
        w.stars = std::max(w.stars, 1.2f);
        w.last_seen = p;
    }
    if (call.rager_at && people && layout) {
        const glm::vec2 s = *call.rager_at;
        const glm::vec3 at{s.x, worldgen::height_at(**layout, s.x, s.y) + 0.83f + 0.4f, s.y};
        std::uint64_t look_state = seed + kStep;
        const characters::Look look = characters::random_look(look_state);
        const eng::Entity rager = characters::spawn_character(commands, **people, at, 0.0f, look);
        commands.entity(rager).insert(npc::Pedestrian{s, s, 40.0f, 5.0f, 0.0f, 10.0f, 0.0f});
        brawl::start_brawl(commands, rager, "THERE YOU ARE! YOU CUT ME OFF!", true);
    }
    std::string said = "PHONE: " + call.line;
    says.write(npc::Say{said, found->entity, kBoothSpeechHeight});
    notices.write(common::Notify{std::move(said), 2});
}

void tick_dare(eng::Res<eng::Time> time, Player player, Bodies bodies, eng::ResMut<GadgetState> state,
               eng::ResMut<economy::Stats> stats, eng::MessageWriter<economy::Earn> earnings,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps) {
    if (!state->dare) return;
    Dare& dare = *state->dare;
    dare.time_left -= time->delta_secs();
    // Arrival first: made it in the very last frame still pays.
    const std::optional<glm::vec3> at = player_position(player, bodies);
    if (at && horizontal(*at, dare.target) < kArrivedWithin) {
        earnings.write(economy::Earn{"DARE: MADE IT TO " + dare.destination, std::nullopt, dare.reward, false});
        stamps.write(feedback::Stamp{"DARE DONE!", kDareDone});
        if (stats->dares < std::numeric_limits<std::uint32_t>::max()) ++stats->dares;
        state->dare.reset();
        return;
    }
    if (dare.time_left <= 0.0f) {
        notices.write(common::Notify{"DARE FAILED. THE PHONE IS LAUGHING AT YOU.", 1});
        state->dare.reset();
    }
}

}  // namespace gadgets

// Fans: passers-by who know the player, what they shout in their town's language and about
// which deed, and what a vendor charges somebody famous.
#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <string_view>

#include "status/helpers.h"
#include "status/systems.h"
#include "worldgen/queries.h"

namespace status {
namespace {

using Lines = std::span<const std::string_view>;

constexpr float kOnTheHouse = 0.35f;
constexpr float kVeryBad = -60.0f;
constexpr float kVeryGood = 60.0f;
constexpr float kFanCheck = 0.25f;
constexpr float kFanMemory = 150.0f;
constexpr float kFastDriver = 7.0f;
constexpr float kCarReach = 10.0f;
constexpr float kFootReach = 14.0f;
constexpr float kCultureReach = 260.0f;
constexpr std::uint64_t kFanSeed = 0x9E3779B97F1D3B18ull;
constexpr std::array<float, 5> kRecognition{0.0f, 0.015f, 0.04f, 0.07f, 0.092f};

struct CultureShouts {
    Lines good, bad;
};

constexpr std::string_view kJapaneseGood[] = {"Sugoi! It's really you!", "Arigatou gozaimasu!"};
constexpr std::string_view kJapaneseBad[] = {"Abunai! It's them!", "Dame dame dame!"};
constexpr std::string_view kMedGood[] = {"Bravo! Bravissimo!", "Grazie mille!"};
constexpr std::string_view kMedBad[] = {"Mamma mia, not you again!", "Basta! Basta!"};
constexpr std::string_view kDutchGood[] = {"Kijk! Die van de krant! Topper!", "Held! Bedankt, hè!", "Goed bezig, joh!"};
constexpr std::string_view kDutchBad[] = {"Doe dorveel, man!", "Wegwezen, jij!", "Schandalig!"};
constexpr std::string_view kCaribGood[] = {"Mira! Ta e heroe!", "Danki, dushi!", "Bo ta un heroe!"};
constexpr std::string_view kCaribBad[] = {"Bai for di aki!", "Ai nò, bo atrobe!", "Kuidou! Ta e!"};
constexpr std::string_view kCityGood[] = {"Yo! It's the hero!", "You're a legend, pal!"};
constexpr std::string_view kCityBad[] = {"Hey, I'm walkin' here!", "Get outta here!"};
constexpr std::string_view kDesertGood[] = {"Howdy, hero!", "Much obliged, partner!"};
constexpr std::string_view kDesertBad[] = {"This town ain't big enough...", "Varmint!"};
constexpr std::string_view kNordicGood[] = {"Tack! Thank you!", "Hej, hjälten!"};
constexpr std::string_view kNordicBad[] = {"Nej, nej, nej...", "Not very lagom of you."};
constexpr std::string_view kAlpineGood[] = {"Servus, Held!", "Danke schön!"};
constexpr std::string_view kAlpineBad[] = {"Na servus...", "Unglaublich!"};

const std::array<CultureShouts, 9> kCultures{{
    {},
    {kJapaneseGood, kJapaneseBad},
    {kMedGood, kMedBad},
    {kDutchGood, kDutchBad},
    {kCaribGood, kCaribBad},
    {kCityGood, kCityBad},
    {kDesertGood, kDesertBad},
    {kNordicGood, kNordicBad},
    {kAlpineGood, kAlpineBad},
}};

constexpr std::string_view kGoodLines[] = {
    "My mum says you're a hero. My mum's never wrong.",
    "Everybody's talking about you. Good things!",
    "Thank you! For everything! (What did you do again? Thank you anyway!)",
    "You're taller in real life.",
    "Can I shake your hand? I'm never washing it again.",
    "Look, everyone! It's them!",
    "*claps*",
    "Hero! HERO!",
    "I named my cow after you.",
    "Can you sign my hard hat?",
};
constexpr std::string_view kBadLines[] = {
    "Boo! Booooo.",
    "Oh no. Not you again.",
    "Hide the cows. It's them.",
    "I'm telling the newspaper about you!",
    "Go home! ...Do you even have a home?",
    "Keep walking. Nothing to see here. Especially not you.",
    "Menace!",
    "Road hog!",
    "Cow botherer!",
    "You absolute hooligan!",
    "Lamppost assassin!",
    "*tuts very loudly*",
};
constexpr std::string_view kVeryBadLines[] = {"Run! It's them!", "Everybody inside!"};
constexpr std::string_view kNeutralLines[] = {
    "Hey... aren't you that person from the paper?",
    "Is that...? No. Maybe? IT IS!",
    "Mum! It's the one from DorvelNet!",
    "I've seen you somewhere. The news? A cow?",
    "Can I have your autograph? On my cow?",
    "Wait. You're... you! Wow.",
    "Selfie? No? Okay. Bye.",
};

std::string pick(Lines lines, SplitMix64& rng) { return std::string(lines[rng.next_u64() % lines.size()]); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return out;
}

}  // namespace

VendorAnswer vendor_fame_reaction(std::uint64_t price, const economy::Stats& stats, float roll) {
    if (!(stats.fame >= kKnown)) return {price, std::nullopt};
    const Title title = title_of(stats);
    switch (standing_side(stats.standing)) {
        case Side::Good:
            if (roll < kOnTheHouse) return {0, "\"On the house. For our " + lower(title.text) + ".\""};
            return {price, std::nullopt};
        case Side::Bad:
            return {2 * price,
                    "\"For you? Double.\" (They know who you are: " + title_with_article(title.text) + ".)"};
        case Side::Neutral: break;
    }
    return {price, std::nullopt};
}

std::uint8_t pick_deed(const std::vector<RememberedDeed>& deeds, const economy::Stats& stats, bool good,
                       SplitMix64& rng) {
    std::optional<std::uint8_t> newest;
    for (auto it = deeds.rbegin(); it != deeds.rend(); ++it) {
        if (good_deed(it->kind) != good) continue;
        if (!newest) newest = it->kind;
        if (rng.next_unit() < 0.55f) return it->kind;
    }
    if (newest) return *newest;

    const std::array<double, kDeedCounters> totals = counter_totals(stats);
    std::uint8_t best = kNoDeed;
    double best_score = 2.0;
    for (std::size_t i = 0; i < kDeedCounters; ++i) {
        const std::uint8_t kind = kCounterKinds[i];
        if (!(totals[i] > 0.0) || good_deed(kind) != good) continue;
        const double score = totals[i] * double(std::abs(deed_def(kind).standing));
        // The later of equal scores wins.
        if (score >= best_score) {
            best_score = score;
            best = kind;
        }
    }
    return best;
}

std::string compose_shout(const std::vector<RememberedDeed>& deeds, const economy::Stats& stats,
                          std::uint8_t culture, SplitMix64& rng) {
    const Title title = title_of(stats);
    const Side side = standing_side(stats.standing);
    if (side != Side::Neutral && culture >= 1 && culture < kCultures.size() && rng.next_unit() < 0.4f) {
        const CultureShouts& c = kCultures[culture];
        return pick(side == Side::Good ? c.good : c.bad, rng);
    }
    if (side == Side::Good) {
        const std::uint8_t kind = pick_deed(deeds, stats, true, rng);
        if (kind != kNoDeed && good_deed(kind) && rng.next_unit() < 0.45f) {
            const std::string_view phrase = deed_def(kind).fan_phrase;
            if (rng.next_unit() < 0.5f) return "It's you! Thank you for " + std::string(phrase) + "!";
            return "Hey! The " + lower(title.text) + "! Thank you for " + std::string(phrase) + "!";
        }
        return pick(kGoodLines, rng);
    }
    const std::uint8_t kind = pick_deed(deeds, stats, false, rng);
    const bool bad_kind = kind != kNoDeed && !good_deed(kind);
    if (side == Side::Bad) {
        if (bad_kind && rng.next_unit() < 0.45f) return "That's the one who " + std::string(deed_def(kind).fan_phrase) + "!";
        if (stats.standing < kVeryBad && rng.next_unit() < 0.4f) return pick(kVeryBadLines, rng);
        return pick(kBadLines, rng);
    }
    if (bad_kind && rng.next_unit() < 0.3f) return "You're the one who " + std::string(deed_def(kind).fan_phrase) + "! Right?";
    return pick(kNeutralLines, rng);
}

std::string fan_shout(const Status& status, const economy::Stats& stats, std::uint8_t culture, SplitMix64& rng) {
    std::string shout = compose_shout(status.deeds, stats, culture, rng);
    for (int tries = 1; tries < 5 && shout == status.last_shout; ++tries)
        shout = compose_shout(status.deeds, stats, culture, rng);
    return shout;
}

void fans_react(eng::Res<eng::Time> time, eng::ResMut<Status> status_res, eng::Res<economy::Stats> stats_res,
                eng::Res<player::PlayerState> player, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<const eng::GlobalTransform&, eng::Without<npc::Pedestrian>> places,
                eng::Query<const eng::LinearVelocity&> velocities, FanPedestrians pedestrians,
                eng::Query<characters::Character&> people, eng::MessageWriter<npc::Say> says,
                eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<std::vector<Candidate>> candidates) {
    const float dt = time->delta_secs();
    Status& s = *status_res;
    const economy::Stats& stats = *stats_res;
    s.fan_cooldown -= dt;
    for (auto it = s.fan_cooldowns.begin(); it != s.fan_cooldowns.end();) {
        it->second -= dt;
        it = it->second <= 0.0f ? s.fan_cooldowns.erase(it) : std::next(it);
    }
    s.fan_check_timer -= dt;
    if (s.fan_check_timer > 0.0f || s.fan_cooldown > 0.0f) return;
    s.fan_check_timer = kFanCheck;
    if (!(stats.fame >= kKnown)) return;

    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* at = seen ? places.get(*seen) : nullptr;
    if (!at) return;
    const glm::vec3 me = at->translation();
    float reach = kFootReach;
    if (player->vehicle) {
        const eng::LinearVelocity* v = velocities.get(*player->vehicle);
        if (v && glm::length(v->value) > kFastDriver) return;
        reach = kCarReach;
    }

    SplitMix64 rng{std::uint64_t(std::bit_cast<std::uint32_t>(time->elapsed_secs())) ^ kFanSeed};
    std::vector<Candidate>& near = *candidates;
    near.clear();
    pedestrians.each([&](eng::Entity e, const eng::GlobalTransform& place, eng::Mut<npc::Pedestrian> walker) {
        if (walker->dodge_timer > 0.0f || s.fan_cooldowns.contains(e)) return;
        const float d = glm::distance(place.translation(), me);
        if (d < reach) near.push_back({d, e});
    });
    std::sort(near.begin(), near.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.entity.bits() < b.entity.bits());
    });
    const std::uint8_t tier = fame_tier(stats.fame);
    const float chance = kRecognition[tier];
    std::optional<eng::Entity> fan;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, near.size()); ++i)
        if (rng.next_unit() < chance) {
            fan = near[i].entity;
            break;
        }
    if (!fan) return;

    s.fan_cooldowns[*fan] = kFanMemory;
    s.fan_cooldown = 2.5f + 2.0f * rng.next_unit();
    auto found = pedestrians.get(*fan);
    if (!found) return;
    auto& [e, place, walker] = *found;
    const glm::vec3 p = place.translation();
    walker.write().remark_cooldown = std::max(walker->remark_cooldown, 10.0f);
    characters::Character* person = people.get(*fan);
    if (person) {
        person->look_at = me + glm::vec3(0.0f, 1.2f, 0.0f);
        person->target_yaw = std::atan2(-(me.x - p.x), -(me.z - p.z));
    }

    std::uint8_t culture = 0;
    if (layout)
        if (const auto town = worldgen::nearest_town(**layout, p.x, p.z); town && town->distance < kCultureReach)
            culture = (*layout)->towns[town->town].culture;

    std::string shout = fan_shout(s, stats, culture, rng);
    switch (standing_side(stats.standing)) {
        case Side::Good: {
            if (person) person->wave = 2.5f;
            bool photo = false;
            if (tier != 1 && rng.next_unit() < 0.2f) {
                photo = true;
                effects.write(common::SpawnFx{p + glm::vec3(0.0f, 1.9f, 0.0f), glm::vec3(0.0f), 1, 0.25f,
                                              common::FxKind::Flash});
                sounds.write(common::PlaySfx{p, 1.0f, 1.6f, common::Sfx::Click});
            }
            if (!photo && stats.standing > kVeryGood && rng.next_unit() < 0.1f) {
                const std::int64_t amount = 10 * std::int64_t(1 + rng.next_u64() % 4);
                earnings.write(economy::Earn{"A GIFT FROM A FAN", p + glm::vec3(0.0f, 1.5f, 0.0f), amount, false});
            }
            break;
        }
        case Side::Bad: {
            const bool very = stats.standing < kVeryBad;
            const glm::vec2 away{p.x - me.x, p.z - me.z};
            const float len = glm::length(away);
            npc::Pedestrian& w = walker.write();
            // Standing right on top of the player, the fan has no way to call away.
            if (len > 0.0f && std::isfinite(len)) w.target = glm::vec2(p.x, p.z) + away / len * (very ? 22.0f : 9.0f);
            w.dodge_timer = very ? 3.0f : 1.4f;
            break;
        }
        case Side::Neutral:
            if (person) person->wave = 1.5f;
            break;
    }
    s.last_shout = shout;
    says.write(npc::Say{std::move(shout), *fan, kSaySecs});
}

}  // namespace status

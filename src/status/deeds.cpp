// Deeds: what the player did, read from the counters and from a few messages, turned into
// fame and standing; both fade with time, and the notable ones reach the feed.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/numeric.h"
#include "status/systems.h"

namespace status {
namespace {

constexpr float kFameTop = 100.0f;
constexpr float kStandingTop = 100.0f;
constexpr float kSlowing = 110.0f;
constexpr float kHitCooldown = 4.0f;
constexpr float kPunchReach = 3.0f;
constexpr float kRunOverStrength = 4.0f;
constexpr float kSnapshotSecs = 0.5f;
constexpr float kFeedCooldown = 75.0f;
constexpr float kFeedFame = 20.0f;
constexpr float kFameFade = 7200.0f;
constexpr float kStandingFade = 5400.0f;
constexpr float kForgetDeed = 900.0f;
constexpr std::uint8_t kMostStars = 5;
constexpr std::uint32_t kFeedKinds = 0x63F187u;
constexpr std::size_t kVoxelSlot = 19;  // `BuildingDown` in the counter order

constexpr std::array<DeedDef, kDeedKinds> kDeeds{{
    {0.8f, 1.2f, "putting out that fire", "put out a fire"},
    {4.0f, 5.0f, "catching that thief", "caught a thief"},
    {1.5f, 3.0f, "helping out", "helped somebody out"},
    {1.2f, 2.5f, "the favour", ""},
    {0.4f, 0.8f, "the lift", ""},
    {0.3f, 0.6f, "the delivery", ""},
    {1.5f, 2.0f, "all the hard work", ""},
    {3.0f, 3.0f, "dancing in the Gran Marcha", "danced in the gran marcha"},
    {1.5f, 1.5f, "the street party", "showed up at the street party"},
    {0.8f, 1.5f, "honking for the wedding", ""},
    {0.2f, 0.4f, "shopping at the vrijmarkt", ""},
    {0.2f, 0.5f, "tipping the musicians", ""},
    {2.0f, 0.5f, "won that race", "won a street race"},
    {2.0f, -1.0f, "got away from the police", "got away from the police"},
    {2.5f, -4.0f, "wrecked a police car", "wrecked a police car"},
    {3.0f, -3.0f, "got arrested", "got arrested"},
    {3.0f, -6.0f, "crashed into a wedding", "crashed into a wedding"},
    {1.5f, -5.0f, "ran somebody over", "ran somebody over"},
    {0.5f, -2.0f, "punches people", ""},
    {0.6f, -2.5f, "steals cars", ""},
    {0.6f, -1.2f, "blows things up", ""},
    {1.0f, -1.5f, "knocked a building down", "knocked a building down"},
    {2.0f, -3.0f, "started a stampede", "started a stampede"},
    {0.4f, -0.3f, "launches cows", ""},
    {1.0f, -1.5f, "had the police after them", ""},
    {1.0f, -1.5f, "starts fights", ""},
    {0.05f, -0.15f, "cuts down all the trees", ""},
    {0.05f, -0.2f, "sets off all the car alarms", ""},
    {0.5f, -1.0f, "got thrown out of the club", ""},
    {0.02f, -0.1f, "crashes into everything", ""},
    {0.1f, 0.0f, "drives like that", ""},
    {0.3f, 0.8f, "tidying up the street", ""},
}};

// The counters behind the kinds of `kCounterKinds`, one for one ("voxels" aside).
std::array<std::uint32_t, kDeedCounters> counter_values(const economy::Stats& s) {
    return {s.firesout, s.crooks,     s.favours,   s.errands,    s.rides,      s.deliveries, s.shifts,
            s.carnaval, s.parties,    s.weddingluck, s.vrijmarkt, s.tips,      s.streetraces, s.escapes,
            s.copswrecked, s.busted,  s.weddingscrashed, s.fights, s.explosions, 0,          s.trees,
            s.cows,     s.stampedes,  s.caralarms, s.thrownout,  s.crashes,    s.nearmisses, s.putback};
}

std::string_view feed_suffix(Side side, float elapsed) {
    static constexpr std::array<std::array<std::string_view, 3>, 3> kSuffixes{{
        {"!! legend", "!! what a day", ". we love to see it"},
        {"!! wow", ". as you do", "?? (yes)"},
        {". of course", ". again", ". hide your cows"},
    }};
    const std::uint64_t index = eng::saturating_cast<std::uint64_t>(elapsed) % 3;
    return kSuffixes[std::size_t(side)][index];
}

}  // namespace

const std::array<std::uint8_t, kDeedCounters> kCounterKinds{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                            10, 11, 12, 13, 14, 15, 16, 25, 20, 21,
                                                            26, 23, 22, 27, 28, 29, 30, 31};

const DeedDef& deed_def(std::uint8_t kind) { return kDeeds[std::min<std::size_t>(kind, kDeedKinds - 1)]; }
bool good_deed(std::uint8_t kind) { return kind <= 11 || kind == 31; }
bool feed_deed(std::uint8_t kind) { return kind < kDeedKinds && ((kFeedKinds >> kind) & 1u); }

CounterReading read_counters(const economy::Stats& stats) { return {stats.voxels, counter_values(stats)}; }

std::array<double, kDeedCounters> counter_totals(const economy::Stats& stats) {
    const std::array<std::uint32_t, kDeedCounters> counts = counter_values(stats);
    std::array<double, kDeedCounters> out{};
    for (std::size_t i = 0; i < kDeedCounters; ++i) out[i] = double(counts[i]);
    out[kVoxelSlot] = double(stats.voxels) / 100.0;
    return out;
}

void apply_deed(economy::Stats& stats, std::vector<RememberedDeed>& deeds, std::uint8_t kind, float n) {
    const DeedDef& d = deed_def(kind);
    stats.fame = std::clamp(stats.fame + d.fame * n * (1.0f - stats.fame / kSlowing), 0.0f, kFameTop);
    // Blame slows as standing sinks, praise (and everything else) as it grows.
    const bool blame = kind >= 13 && kind <= 30;
    const float m = blame ? 1.0f + std::min(stats.standing, 0.0f) / kSlowing
                          : 1.0f - std::max(stats.standing, 0.0f) / kSlowing;
    stats.standing = std::clamp(stats.standing + d.standing * n * m, -kStandingTop, kStandingTop);
    std::erase_if(deeds, [&](const RememberedDeed& r) { return r.kind == kind; });
    deeds.push_back({kind, 0.0f});
    if (deeds.size() > kRememberedDeeds) deeds.erase(deeds.begin());
}

void track_fame(eng::Res<eng::Time> time, eng::ResMut<economy::Stats> stats_res, eng::ResMut<Status> status,
                eng::Res<player::PlayerState> player, std::optional<eng::Res<chase::Wanted>> wanted,
                eng::MessageReader<common::Hit> hits, eng::MessageReader<common::Punch> punches,
                eng::MessageReader<common::CarJacked> thefts, Walkers walkers,
                eng::Query<const eng::GlobalTransform&> places, eng::MessageWriter<feed::Post> posts) {
    const float dt = time->delta_secs();
    economy::Stats& stats = *stats_res;
    Status& s = *status;

    // What happened last frame reaches the feed now, if the feed is listening.
    s.feed_cooldown -= dt;
    const std::uint8_t pending = std::exchange(s.pending_deed, kNoDeed);
    if (pending != kNoDeed && s.feed_cooldown <= 0.0f && stats.fame >= kFeedFame && feed_deed(pending)) {
        s.feed_cooldown = kFeedCooldown;
        const Title title = title_of(stats);
        std::string text = title_with_article(title.text);
        text += " just ";
        text += deed_def(pending).feed_phrase;
        text += feed_suffix(standing_side(stats.standing), time->elapsed_secs());
        posts.write(feed::Post{std::move(text)});
    }

    for (auto it = s.hit_cooldowns.begin(); it != s.hit_cooldowns.end();) {
        it->second -= dt;
        it = it->second <= 0.0f ? s.hit_cooldowns.erase(it) : std::next(it);
    }

    for (const common::Hit& hit : hits.read()) {
        if (!(hit.strength > kRunOverStrength) || !player->vehicle || hit.by != player->vehicle) continue;
        if (!walkers.contains(hit.target) || s.hit_cooldowns.contains(hit.target)) continue;
        s.hit_cooldowns[hit.target] = kHitCooldown;
        apply_deed(stats, s.deeds, std::uint8_t(Deed::RanOver), 1.0f);
        s.pending_deed = std::uint8_t(Deed::RanOver);
    }

    const eng::GlobalTransform* body = player->body && !player->vehicle ? places.get(*player->body) : nullptr;
    for (const common::Punch& punch : punches.read()) {
        if (!body) continue;
        if (!walkers.contains(punch.target) || s.hit_cooldowns.contains(punch.target)) continue;
        if (!(glm::distance(punch.at, body->translation()) <= kPunchReach)) continue;
        s.hit_cooldowns[punch.target] = kHitCooldown;
        apply_deed(stats, s.deeds, std::uint8_t(Deed::Punching), 1.0f);
    }

    for ([[maybe_unused]] const common::CarJacked& theft : thefts.read())
        apply_deed(stats, s.deeds, std::uint8_t(Deed::CarTheft), 1.0f);

    const std::uint8_t stars = std::min(wanted ? chase::whole_level_byte((*wanted)->stars) : std::uint8_t(0), kMostStars);
    for (std::uint8_t k = s.wanted_stars; k < stars; ++k)
        apply_deed(stats, s.deeds, std::uint8_t(Deed::PoliceChase), 1.0f);
    s.wanted_stars = stars;

    s.snapshot_timer -= dt;
    if (s.snapshot_timer <= 0.0f) {
        s.snapshot_timer = kSnapshotSecs;
        const CounterReading now = read_counters(stats);
        // The first reading is the save's: what it brings along is nothing new.
        if (s.counter_snapshot) {
            const CounterReading& before = *s.counter_snapshot;
            for (std::size_t i = 0; i < kDeedCounters; ++i) {
                const std::uint8_t kind = kCounterKinds[i];
                float n = 0.0f;
                if (i == kVoxelSlot)
                    n = now.voxels > before.voxels ? float(double(now.voxels - before.voxels) / 100.0) : 0.0f;
                else
                    n = now.counts[i] > before.counts[i] ? float(now.counts[i] - before.counts[i]) : 0.0f;
                if (!(n > 0.0f)) continue;
                apply_deed(stats, s.deeds, kind, n);
                if (feed_deed(kind)) s.pending_deed = kind;
            }
        }
        s.counter_snapshot = now;
    }

    stats.fame *= std::exp(-dt / kFameFade);
    stats.standing *= std::exp(-dt / kStandingFade);

    for (RememberedDeed& d : s.deeds) d.age += dt;
    std::erase_if(s.deeds, [](const RememberedDeed& d) { return d.age >= kForgetDeed; });
}

}  // namespace status

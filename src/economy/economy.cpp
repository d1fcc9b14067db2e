#include "economy/economy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "common/common.h"
#include "difficulty/difficulty.h"
#include "engine/kind.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "player_state/player_state.h"

namespace economy {
namespace {

using common::AppState;
using common::GameEvent;
using common::Notify;
using common::PlaySfx;
using common::Sfx;
using common::SpawnFx;

constexpr Sfx kCoinSound = Sfx::Coin;
constexpr Sfx kPromotionSound = Sfx::Fanfare;
constexpr float kComboSecs = 3.2f;
constexpr float kIdleLimitSecs = 30.0f;

struct RankRow {
    std::int64_t xp;
    const char* title;
};
constexpr std::array<RankRow, 15> kRanks{{
    {0, "Unemployed Tree Puncher"},
    {400, "Local Nuisance"},
    {1200, "Professional Inconvenience"},
    {2600, "Logistics Enthusiast"},
    {5000, "Regional Menace"},
    {8500, "Small Business Owner"},
    {13000, "Industrialist"},
    {20000, "Accidental Tycoon"},
    {30000, "Minor Deity of Chaos"},
    {45000, "QUILLMOOR"},
    {65000, "QUILLMOOR+"},
    {95000, "QUILLMOOR PRO MAX"},
    {140000, "Suspiciously Dorvel"},
    {200000, "Legally Distinct Deity"},
    {300000, "Dorvel (Final Form)"},
}};
constexpr std::array<const char*, 8> kTopTitles{
    "Cosmically Dorvel", "Dorvel Beyond Measure", "Unreasonably Dorvel", "The Dorvelest",
    "Dorvel Incarnate",  "Legend of Dorvel",      "Dorvel: The Sequel",  "Dorvel (Director's Cut)"};
constexpr std::array<const char*, 9> kNumerals{"II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};
constexpr std::int64_t kXpPerTopRank = 150'000;

PlaySfx coin_sound(float pitch) { return PlaySfx{std::nullopt, 1.0f, pitch, kCoinSound}; }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Pay for a float amount keeps its whole part (saturating; NaN pays nothing).
std::int64_t whole(float v) { return eng::saturating_cast<std::int64_t>(v); }

void tick_economy(eng::Res<eng::Time> time, eng::Res<eng::RealTime> real, eng::Res<eng::VirtualTime> clock,
                  eng::ResMut<Stats> stats, eng::ResMut<Buffs> buffs, eng::MessageWriter<Notify> notices,
                  eng::MessageWriter<PlaySfx> sounds) {
    const float dt = time->delta_secs();
    buffs->double_pay = std::max(0.0f, buffs->double_pay - dt);
    buffs->chaos_cooldown = std::max(0.0f, buffs->chaos_cooldown - dt);
    Stats& s = *stats;
    // Hours played are the player's hours, however slowly the frames come.
    s.playtime += common::play_step(*real, *clock);
    for (auto it = s.repeats.begin(); it != s.repeats.end();) {
        it->second -= dt / 20.0f;
        it = it->second <= 0.0f ? s.repeats.erase(it) : std::next(it);
    }
    if (s.combo_timer > 0.0f) {
        s.combo_timer -= dt;
        if (s.combo_timer <= 0.0f) {
            if (s.combo >= 3) {
                notices.write(Notify{fmt::format("Chaos combo x{} banked: ${}", s.combo, format_thousands(s.combo_bank)), 2});
                sounds.write(coin_sound(1.3f));
            }
            s.combo = 0;
            s.combo_bank = 0;
        }
    }
}

struct EventScoring {
    float kaboom_cooldown = 0.0f;
    std::uint64_t pending_blocks = 0;
    float batch_secs = 0.0f;
};

void score_game_events(eng::Res<eng::Time> time, eng::MessageReader<GameEvent> events, eng::ResMut<Stats> stats,
                       eng::MessageWriter<Earn> earnings, eng::Local<EventScoring> local) {
    const float dt = time->delta_secs();
    EventScoring& st = *local;
    st.kaboom_cooldown -= dt;
    Stats& s = *stats;
    auto chaos = [&](std::string reason, std::int64_t amount) {
        earnings.write(Earn{std::move(reason), std::nullopt, amount, true});
    };
    for (const GameEvent& ev : events.read()) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                namespace ev = common::event;
                if constexpr (std::is_same_v<E, ev::TreeFelled>) {
                    ++s.trees;
                    chaos(e.deforestation ? "DEFORESTATION" : "TREE PUNCHED (BLOCK GAME MOMENT)", 6);
                } else if constexpr (std::is_same_v<E, ev::Demolished>) {
                    s.voxels += e.blocks;
                    if (!e.no_batch) st.pending_blocks += e.blocks;
                } else if constexpr (std::is_same_v<E, ev::Airtime>) {
                    s.airtime = std::max(s.airtime, e.secs);
                    chaos(fmt::format("AIRTIME {:.1f}s", e.secs), whole(std::pow(12.0f * e.secs, 1.1f)));
                } else if constexpr (std::is_same_v<E, ev::Crash>) {
                    ++s.crashes;
                    if (e.speed_kmh > 70.0f)
                        chaos(fmt::format("CRASH TEST {:.0f} KM/H", e.speed_kmh), whole((e.speed_kmh - 55.0f) * 0.6f));
                } else if constexpr (std::is_same_v<E, ev::Mined>) {
                    s.mined += e.amount;
                    if (e.resource < s.resources.size()) {
                        std::uint32_t& stock = s.resources[e.resource];
                        stock = stock > UINT32_MAX - e.amount ? UINT32_MAX : stock + e.amount;
                    }
                } else if constexpr (std::is_same_v<E, ev::Flip>) {
                    ++s.flips;
                    chaos("SICK FLIP (UNINTENTIONAL)", 150);
                } else if constexpr (std::is_same_v<E, ev::Splash>) {
                    ++s.splashes;
                    chaos("BOAT MODE ENGAGED", 60);
                } else if constexpr (std::is_same_v<E, ev::Launched>) {
                    if (e.what == "cow") ++s.cows;
                    chaos(fmt::format("{} LAUNCHED {:.0f}m", e.what, e.distance), whole(2.0f * e.distance) + 10);
                } else if constexpr (std::is_same_v<E, ev::Placed>) {
                    ++s.placed;
                } else if constexpr (std::is_same_v<E, ev::Exploded>) {
                    ++s.explosions;
                    if (st.kaboom_cooldown <= 0.0f) {
                        chaos("KABOOM", 80);
                        st.kaboom_cooldown = 10.0f;
                    }
                } else if constexpr (std::is_same_v<E, ev::PartLost>) {
                    ++s.parts;
                    chaos("WEIGHT REDUCTION", 12);
                } else if constexpr (std::is_same_v<E, ev::TotalLoss>) {
                    chaos("TOTAL LOSS", 120);
                } else if constexpr (std::is_same_v<E, ev::TrafficJam>) {
                    chaos(fmt::format("TRAFFIC JAM x{}", e.cars), 10 * std::int64_t(e.cars));
                } else if constexpr (std::is_same_v<E, ev::MeteorLanded>) {
                    ++s.meteors;
                } else if constexpr (std::is_same_v<E, ev::Flop>) {
                    s.personal_records.flop_height = std::max(s.personal_records.flop_height, e.height);
                    chaos(fmt::format("FLOP {:.0f}m", e.height), whole(4.0f * e.height + 12.0f * e.style));
                }
            },
            ev);
    }
    // Demolitions are paid in batches, half a second after a batch's first block.
    st.batch_secs += dt;
    if (st.batch_secs > 0.5f && st.pending_blocks > 0) {
        chaos("URBAN RENEWAL", std::clamp<std::int64_t>(whole(float(st.pending_blocks) * 0.5f), 1, 300));
        st.pending_blocks = 0;
        st.batch_secs = 0.0f;
    }
    if (st.pending_blocks == 0) st.batch_secs = 0.0f;
}

void apply_earnings(eng::MessageReader<Earn> earnings, eng::ResMut<Stats> stats, eng::Res<Buffs> buffs,
                    eng::Res<Idle> idle, std::optional<eng::ResMut<EarnLedger>> ledger,
                    eng::MessageWriter<Notify> notices, eng::MessageWriter<PlaySfx> sounds) {
    Stats& s = *stats;
    const float f = difficulty_factor(difficulty::level());
    const bool doubled = buffs->double_pay > 0.0f;
    for (const Earn& e : earnings.read()) {
        const std::int64_t m0 = s.money;
        if (!e.chaos) {
            if (e.amount < 1) {
                s.money += e.amount;
            } else {
                std::int64_t p = eng::round_to<std::int64_t>(float(e.amount) * f);
                if (doubled) p *= 2;
                s.money += p;
                if (p > 0) {
                    s.xp += p;
                    notices.write(Notify{fmt::format("+${} {}{}", format_thousands(p), e.reason, doubled ? " (x2!)" : ""), 1});
                    sounds.write(coin_sound(1.0f));
                }
            }
        } else {
            if (idle->still_secs > kIdleLimitSecs) continue;
            ++s.combo;
            s.bestcombo = std::max(s.bestcombo, s.combo);
            s.combo_timer = kComboSecs;
            const float m = 1.0f + std::min(0.1f * float(s.combo - 1), 1.0f);
            float& repeats = s.repeats[repeat_key(e.reason)];
            const float c = repeats;
            repeats += 1.0f;
            const float r = 1.0f / (1.0f + 0.35f * c);
            std::int64_t p = eng::round_to<std::int64_t>(float(e.amount) * m * r * 0.35f * f);
            if (p < 2) p = 1;
            if (doubled) p *= 2;
            s.money += p;
            s.xp += p;
            s.combo_bank += p;
            s.last_chaos_reason = e.reason;
            std::string text = fmt::format("+${} {}", format_thousands(p), e.reason);
            if (m > 1.01f) text += fmt::format(" x{:.2f}", m);
            if (r < 0.7f) text += " (again)";
            if (doubled) text += " (x2!)";
            notices.write(Notify{std::move(text), 1});
        }
        if (ledger && s.money > m0) {
            EarnLedger::Entry& entry = (*ledger)->entries[ledger_key(e.reason, e.chaos)];
            entry.total += s.money - m0;
            ++entry.count;
        }
    }
}

using Placed = eng::Query<const eng::GlobalTransform&>;

// The player's vehicle while driving, else the body.
std::optional<glm::vec3> player_position(const std::optional<eng::Res<player::PlayerState>>& state,
                                         Placed& placed) {
    if (!state) return std::nullopt;
    const std::optional<eng::Entity> who = (*state)->vehicle ? (*state)->vehicle : (*state)->body;
    if (!who) return std::nullopt;
    const eng::GlobalTransform* t = placed.get(*who);
    if (!t) return std::nullopt;
    return t->translation();
}

void track_idle(eng::Res<eng::Time> time, eng::ResMut<Idle> idle,
                std::optional<eng::Res<player::PlayerState>> state, Placed placed) {
    const std::optional<glm::vec3> at = player_position(state, placed);
    if (!at) return;
    if (glm::distance(*at, idle.read().pos) > 4.0f) {
        idle->pos = *at;
        idle->still_secs = 0.0f;
    } else {
        idle->still_secs += time->delta_secs();
    }
}

void promote(eng::ResMut<Stats> stats, std::optional<eng::Res<player::PlayerState>> state, Placed placed,
             eng::MessageWriter<Notify> notices, eng::MessageWriter<PlaySfx> sounds,
             eng::MessageWriter<SpawnFx> effects) {
    const std::uint64_t r = rank_for_xp(stats.read().xp);
    if (r <= stats.read().rank) return;
    stats->rank = r;
    notices.write(Notify{"PROMOTED: " + upper(rank_title(r)), 0});
    notices.write(Notify{"New things are available in the Garage (TAB).", 2});
    sounds.write(PlaySfx{std::nullopt, 1.0f, 1.0f, kPromotionSound});
    const glm::vec3 at = player_position(state, placed).value_or(glm::vec3(0.0f)) + glm::vec3(0.0f, 2.0f, 0.0f);
    effects.write(SpawnFx{at, glm::vec3(0.0f), 120, 1.0f, common::FxKind::Confetti});
}

void log_ledger(eng::Res<eng::Time> time, std::optional<eng::Res<EarnLedger>> ledger, eng::Local<float> timer) {
    if (!ledger) return;
    *timer += time->delta_secs();
    if (*timer < 60.0f) return;
    *timer = 0.0f;
    std::vector<std::pair<std::string, EarnLedger::Entry>> rows((*ledger)->entries.begin(), (*ledger)->entries.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
    std::int64_t sum = 0;
    for (const auto& row : rows) sum += row.second.total;
    std::string joined;
    for (std::size_t i = 0; i < rows.size() && i < 14; ++i) {
        if (i) joined += "; ";
        joined += fmt::format("{} ${} ({}x)", rows[i].first, rows[i].second.total, rows[i].second.count);
    }
    eng::log_info("[ledger] ${} so far: {}", sum, joined);
}

}  // namespace

bool feature_active(const Stats& stats, Feature feature) {
    std::size_t owned = upgrade::kSuperJump;
    switch (feature) {
        case Feature::SuperJump: owned = upgrade::kSuperJump; break;
        case Feature::RocketBoost: owned = upgrade::kRocketBoost; break;
        case Feature::AlienEngine: owned = upgrade::kAlienEngine; break;
        case Feature::AutoRepair: owned = upgrade::kAutoRepair; break;
    }
    return stats.upgrades[owned] != 0 && (stats.upgrades[upgrade::kSwitchedOff] & eng::code_of(feature)) == 0;
}

std::uint32_t tuning_levels(const Stats& stats, std::uint8_t kind) {
    const auto it = stats.tuning.find(kind);
    if (it == stats.tuning.end()) return 0;
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < it->second.size(); ++i) packed |= std::uint32_t(it->second[i]) << (8 * i);
    return packed;
}

std::string rank_title(std::uint64_t rank) {
    if (rank < kRanks.size()) return kRanks[rank].title;
    const std::uint64_t n = rank - kRanks.size();
    const char* top = kTopTitles[n % kTopTitles.size()];
    if (n < kTopTitles.size()) return top;
    const std::uint64_t numeral = n / kTopTitles.size();
    if (numeral <= kNumerals.size()) return fmt::format("{} {}", top, kNumerals[numeral - 1]);
    return fmt::format("{} +", top);
}

std::uint64_t rank_for_xp(std::int64_t xp) {
    const std::int64_t last = kRanks.back().xp;
    if (xp >= last) return std::min<std::uint64_t>(kMaxRank, 14 + std::uint64_t((xp - last) / kXpPerTopRank));
    std::uint64_t r = 0;
    for (std::size_t i = 1; i < kRanks.size(); ++i)
        if (xp >= kRanks[i].xp) r = i;
    return r;
}

std::int64_t rank_start_xp(std::uint64_t rank) {
    if (rank < kRanks.size()) return kRanks[rank].xp;
    // From the top of the table on, ranks are evenly spaced.
    // Unsigned, where the highest ranks' product may pass the signed range before the offset.
    constexpr auto kStep = std::uint64_t(kXpPerTopRank);
    constexpr auto kOffset = kStep * (kRanks.size() - 1) - std::uint64_t(kRanks.back().xp);
    constexpr std::uint64_t kLast = (std::uint64_t(std::numeric_limits<std::int64_t>::max()) + kOffset) / kStep;
    if (rank > kLast) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(kStep * rank - kOffset);
}

float difficulty_factor(std::uint8_t level) {
    switch (level) {
        case 0: return 1.5f;
        case 2: return 0.85f;
        default: return 1.0f;
    }
}

std::string repeat_key(const std::string& reason) {
    std::string key;
    for (char c : reason)
        if (std::isalpha(static_cast<unsigned char>(c)) || c == ' ') key += c;
    const auto first = key.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return key.substr(first, key.find_last_not_of(' ') - first + 1);
}

std::string ledger_key(const std::string& reason, bool chaos) {
    const std::string head = reason.substr(0, reason.find_first_of("(!"));
    std::string key = chaos ? "chaos: " : "";
    bool first = true;
    std::size_t at = 0;
    while (at < head.size()) {
        while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
        std::size_t end = at;
        while (end < head.size() && !std::isspace(static_cast<unsigned char>(head[end]))) ++end;
        const std::string word = head.substr(at, end - at);
        at = end;
        if (word.empty() || word.find_first_of("0123456789") != std::string::npos) continue;
        if (!first) key += ' ';
        key += word;
        first = false;
    }
    return key;
}

void EconomyPlugin::build(eng::App& app) const {
    app.init_resource<Stats>()
        .init_resource<Buffs>()
        .init_resource<Idle>()
        .add_message<Earn>()
        .add_systems(eng::Update, eng::systems<track_idle, score_game_events, apply_earnings, tick_economy, promote, log_ledger>()
                                      .run_if(eng::in_state(AppState::Playing)));
}

}  // namespace economy

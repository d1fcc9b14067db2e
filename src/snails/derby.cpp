// The derby's rules and models: the site search, the odds, the bets, the race and the texts.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "snails/snails.h"
#include "worldgen/queries.h"

namespace snails {
namespace {

constexpr std::uint64_t kSearchSalt = 0x9e3779b97f4a2db7ull;
constexpr std::uint8_t kDutch = 3;
constexpr float kMaxSpread = 0.45f;
constexpr float kMinGround = 1.0f;
constexpr float kCountdown = 8.0f;
constexpr float kCarryBack = 4.0f;
constexpr float kLift = 0.915f;
const glm::vec4 kGoldStamp{1.0f, 0.83f, 0.26f, 1.0f};
const glm::vec4 kBlueStamp{0.38f, 0.82f, 1.0f, 1.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

float uniform(std::uint64_t& state) {
    attractions::SplitMix m{state};
    const float u = m.uniform();
    state = m.state;
    return u;
}

std::uint64_t draw(std::uint64_t& state) {
    attractions::SplitMix m{state};
    const std::uint64_t v = m.next();
    state = m.state;
    return v;
}

float lane_z(std::size_t i) { return 0.4f * static_cast<float>(i) - 0.8f; }

constexpr std::array<std::string_view, 3> kNapLines{"{} has stopped for a little sleep. Mid-race. Bold.",
                                                    "{} is having a think about things.", "{} has seen a leaf."};

std::string winner_line(std::size_t w, bool paid) {
    const std::string_view name = RACERS[w].name;
    switch (w) {
        case 2: return "Poko Poko wins! Poko poko, step by step: the oldest plan there is.";
        case 4: return "Oma's Pride wins! Oma is not surprised. Oma is never surprised.";
        case 3:
            if (paid) return "The Kadushi Kid wins it! And you had money on him. Dushi!";
            break;
        default:
            if (paid) return fmt::format("{} wins by a whisker. Snails don't have whiskers. You win anyway.", name);
            break;
    }
    return fmt::format("{} wins by a whisker. (Snails don't have whiskers.) Next race in a moment.", name);
}

}  // namespace

const std::array<Racer, kRacers> RACERS{{
    {"Snelle Henk", {0.9f, 0.15f, 0.12f, 1.0f}},
    {"Turbo Gerrit", {0.15f, 0.4f, 0.9f, 1.0f}},
    {"Poko Poko", {1.0f, 0.8f, 0.12f, 1.0f}},
    {"Kadushi Kid", {0.2f, 0.7f, 0.3f, 1.0f}},
    {"Oma's Pride", {0.6f, 0.3f, 0.8f, 1.0f}},
}};

std::vector<std::size_t> town_order(const worldgen::IslandLayout& layout) {
    std::vector<std::size_t> order(layout.towns.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return (layout.towns[a].culture == kDutch) > (layout.towns[b].culture == kDutch);
    });
    return order;
}

std::size_t town_for_try(const std::vector<std::size_t>& order, int t) {
    const std::size_t slot = std::min(static_cast<std::size_t>(t / 300), order.size() - 1);
    return order[slot];
}

Frame frame_towards(glm::vec2 candidate, glm::vec2 town_centre) {
    const glm::vec2 to = town_centre - candidate;
    const float len = glm::length(to);
    const glm::vec2 f = len > 0.0f && std::isfinite(len) ? to / len : glm::vec2(1.0f, 0.0f);
    return {{f.y, 0.0f, -f.x}, {f.x, 0.0f, f.y}};
}

glm::quat table_rotation(const Frame& f) {
    return glm::quat_cast(glm::mat3(f.track, glm::vec3(0.0f, 1.0f, 0.0f), f.front));
}

std::optional<float> table_ground(const worldgen::IslandLayout& layout, glm::vec2 candidate, const Frame& f) {
    std::array<glm::vec2, 9> samples;
    std::size_t n = 0;
    for (float a : {-3.5f, 0.0f, 3.5f})
        for (float b : {-1.6f, 0.0f, 2.8f})
            samples[n++] = candidate + a * glm::vec2(f.track.x, f.track.z) + b * glm::vec2(f.front.x, f.front.z);
    using attractions::kind_bit;
    const std::uint32_t refused = kind_bit(worldgen::GroundKind::Sand) | kind_bit(worldgen::GroundKind::Road) |
                                  kind_bit(worldgen::GroundKind::Runway);
    const attractions::GroundSpan g = attractions::sample_ground(layout, samples, refused, kMinGround);
    if (!g.ok || g.highest - g.lowest > kMaxSpread) return std::nullopt;
    return g.highest;
}

std::optional<Site> find_site(const worldgen::IslandLayout& layout, const attractions::BoxFree& box_free,
                              int* tries_used) {
    if (tries_used) *tries_used = 0;
    if (layout.towns.empty()) return std::nullopt;
    const std::vector<std::size_t> order = town_order(layout);
    std::uint64_t rng = layout.seed ^ kSearchSalt;
    for (int t = 0; t < kTries; ++t) {
        if (tries_used) *tries_used = t + 1;
        const worldgen::Town& town = layout.towns[town_for_try(order, t)];
        const float angle = 2.0f * std::numbers::pi_v<float> * uniform(rng);
        const float distance = (0.25f + 0.9f * uniform(rng)) * town.radius;
        const glm::vec2 c = town.centre + distance * glm::vec2(std::cos(angle), std::sin(angle));
        const Frame f = frame_towards(c, town.centre);
        const std::optional<float> top = table_ground(layout, c, f);
        if (!top) continue;
        const glm::vec3 centre{c.x + 0.6f * f.front.x, *top + 1.6f, c.y + 0.6f * f.front.z};
        if (!box_free({3.75f, 1.5f, 2.75f}, centre, table_rotation(f))) continue;
        return Site{{c.x, *top, c.y}, f};
    }
    return std::nullopt;
}

std::array<std::int64_t, kRacers> quote_odds(const std::array<float, kRacers>& paces,
                                             const std::array<float, kRacers>& draws) {
    std::array<std::size_t, kRacers> rank{0, 1, 2, 3, 4};
    std::stable_sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) { return paces[a] > paces[b]; });
    // Each rank's usual quote and the swap it takes 15 % of the time; the middle never swaps.
    constexpr std::array<std::pair<std::int64_t, std::int64_t>, kRacers> kQuotes{
        {{2, 10}, {3, 6}, {4, 4}, {6, 3}, {10, 2}}};
    std::array<std::int64_t, kRacers> odds{};
    for (std::size_t r = 0; r < kRacers; ++r)
        odds[rank[r]] = draws[r] < 0.15f ? kQuotes[r].second : kQuotes[r].first;
    return odds;
}

void reset_race(Derby& d) {
    std::array<float, kRacers> paces{};
    for (std::size_t i = 0; i < d.snails.size() && i < kRacers; ++i) {
        DerbySnail& s = d.snails[i];
        s.base_speed = 0.75f + 0.5f * uniform(d.rng);
        s.speed = s.base_speed;
        s.progress = 0.0f;
        s.nap = 0.0f;
        paces[i] = s.base_speed;
    }
    std::array<float, kRacers> draws{};
    for (float& u : draws) u = uniform(d.rng);
    const std::array<std::int64_t, kRacers> odds = quote_odds(paces, draws);
    for (std::size_t i = 0; i < d.snails.size() && i < kRacers; ++i) d.snails[i].odds = odds[i];
    d.bets.fill(0);
}

void DerbyOutput::clear() {
    notices.clear();
    sounds.clear();
    stamps.clear();
    earnings.clear();
    effects.clear();
    moved = false;
}

void place_bet(Derby& d, economy::Stats& stats, std::size_t i, DerbyOutput& out) {
    if (i >= d.snails.size()) return;
    if (d.race_clock) {
        out.notices.push_back({"THEY'RE OFF. NO MORE BETS. (THEY'RE VERY SLOWLY OFF.)", 1});
        return;
    }
    if (d.carry_back) {
        out.notices.push_back({"THE SNAILS ARE BEING CARRIED BACK TO THE START. GENTLY.", 1});
        return;
    }
    d.last_winner.reset();
    if (stats.money < kStake) {
        out.notices.push_back({fmt::format("${} A BET. THE SNAILS CAN TELL WHEN YOU'RE SKINT.", kStake), 1});
        return;
    }
    stats.money -= kStake;
    d.bets[i] += kStake;
    stats.snail_bets += 1;
    out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    out.notices.push_back({fmt::format("${} ON {} ({} TO 1)", d.bets[i], RACERS[i].name, d.snails[i].odds), 1});
    if (!d.countdown) {
        d.countdown = kCountdown;
        out.notices.push_back({"The Slakkenrace: the bell goes in eight seconds. Any more bets? Any more bets?", 2});
    }
}

bool dozes_off(float e, float c, float progress) { return e < 0.15f * c && progress > 0.6f && progress < 4.4f; }

std::optional<std::size_t> race_winner(const Derby& d) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < d.snails.size(); ++i) {
        if (!(d.snails[i].progress >= kTrack)) continue;
        if (!best || d.snails[i].progress >= d.snails[*best].progress) best = i;
    }
    return best;
}

glm::vec3 snail_position(const Derby& d, std::size_t i) {
    const glm::vec3 base = d.table.value_or(glm::vec3(0.0f));
    return base + d.track_dir * (d.snails[i].progress - 2.5f) + d.front_dir * lane_z(i) + glm::vec3(0.0f, kLift, 0.0f);
}

void run_derby(Derby& d, economy::Stats& stats, float dt, DerbyOutput& out) {
    if (!d.table) return;
    const float c = std::min(dt, 0.05f);
    if (d.carry_back) {
        *d.carry_back -= c;
        if (*d.carry_back <= 0.0f) {
            d.carry_back.reset();
            reset_race(d);
            out.moved = true;
        }
        return;
    }
    if (d.countdown) {
        *d.countdown -= c;
        if (*d.countdown <= 0.0f) {
            d.countdown.reset();
            d.race_clock = 0.0f;
            d.lines_said = 0;
            out.sounds.push_back({*d.table + glm::vec3(0.0f, 1.5f, 0.0f), 1.0f, 1.3f, common::Sfx::Bell});
            out.stamps.push_back({"AND THEY'RE OFF!", kGoldStamp});
        }
        return;
    }
    if (!d.race_clock) return;
    *d.race_clock += c;
    std::optional<std::string> line;
    for (DerbySnail& s : d.snails) {
        if (s.nap > 0.0f) {
            s.nap -= c;
            continue;
        }
        const std::string_view name = RACERS[static_cast<std::size_t>(&s - d.snails.data())].name;
        const float e = uniform(d.rng);
        if (dozes_off(e, c, s.progress)) {
            s.nap = 2.0f + 2.0f * uniform(d.rng);
            if (!line) line = fmt::format(fmt::runtime(kNapLines[draw(d.rng) % 3]), name);
        } else if (e > 1.0f - 0.12f * c) {
            s.speed = 1.8f * s.base_speed;
            if (!line) line = fmt::format("{} has found a second wind! Snails have wind!", name);
        }
        s.speed += (0.6f * uniform(d.rng) - 0.3f) * c + (s.base_speed - s.speed) * 0.4f * c;
        s.progress += std::max(s.speed, 0.2f) * 0.14f * c;
    }
    if (line && *d.race_clock > static_cast<float>(d.lines_said) * 6.0f + 3.0f) {
        out.notices.push_back({std::move(*line), 2});
        d.lines_said += 1;
    }
    out.moved = true;
    const std::optional<std::size_t> won = race_winner(d);
    if (!won) return;
    const std::size_t w = *won;
    d.race_clock.reset();
    d.last_winner = w;
    const glm::vec3 at = *d.table + d.track_dir * 2.5f + d.front_dir * lane_z(w) + glm::vec3(0.0f, 1.0f, 0.0f);
    out.effects.push_back({at, glm::vec3(0.0f), 30, 1.0f, common::FxKind::Confetti});
    out.sounds.push_back({at, 1.0f, 1.6f, common::Sfx::Bell});
    const std::int64_t payout = d.snails[w].odds * d.bets[w];
    const bool staked = std::any_of(d.bets.begin(), d.bets.end(), [](std::int64_t b) { return b > 0; });
    const std::string_view name = RACERS[w].name;
    if (payout >= 1) {
        stats.snail_wins += 1;
        stats.snail_best = std::max(stats.snail_best, eng::saturating_cast<std::uint32_t>(static_cast<double>(payout)));
        if (d.snails[w].odds > 9) stats.snail_longshots += 1;
        out.stamps.push_back({fmt::format("{} WINS! YOU WIN ${}!", name, payout), kGoldStamp});
        out.earnings.push_back({"THE SLAKKENRACE", std::nullopt, payout, false});
    } else if (staked) {
        out.stamps.push_back({fmt::format("{} WINS. (NOT YOURS.)", name), kBlueStamp});
    }
    out.notices.push_back({winner_line(w, payout >= 1), 2});
    d.carry_back = kCarryBack;
}

void write_post_hint(std::string& out, const Derby& d, std::size_t i) {
    out.clear();
    const auto to = std::back_inserter(out);
    if (d.race_clock)
        fmt::format_to(to, "{}: racing", RACERS[i].name);
    else
        fmt::format_to(to, "{}: {} to 1. G to back it (${})", RACERS[i].name, d.snails[i].odds, kStake);
    if (d.bets[i] >= 1) fmt::format_to(to, "  (you: ${})", d.bets[i]);
}

std::string post_hint(const Derby& d, std::size_t i) {
    std::string out;
    write_post_hint(out, d, i);
    return out;
}

bool write_chip_line(std::string& out, const Derby& d) {
    const bool staked = std::any_of(d.bets.begin(), d.bets.end(), [](std::int64_t b) { return b > 0; });
    if (!staked || d.snails.empty() || !(d.countdown || d.race_clock)) return false;
    out.clear();
    const auto to = std::back_inserter(out);
    if (d.countdown) {
        fmt::format_to(to, "SLAKKENRACE  the bell in {:.0f}...", std::ceil(*d.countdown));
        return true;
    }
    std::array<std::size_t, kRacers> rank{0, 1, 2, 3, 4};
    const std::size_t n = std::min(d.snails.size(), kRacers);
    // An insertion sort: stable like std::stable_sort, without its scratch buffer every frame.
    for (std::size_t a = 1; a < n; ++a)
        for (std::size_t b = a; b > 0 && d.snails[rank[b]].progress > d.snails[rank[b - 1]].progress; --b)
            std::swap(rank[b], rank[b - 1]);
    out += "SLAKKENRACE  ";
    for (std::size_t p = 0; p < 3 && p < n; ++p)
        fmt::format_to(to, "{}{}. {}{}", p > 0 ? "   " : "", p + 1, RACERS[rank[p]].name, d.bets[rank[p]] > 0 ? "*" : "");
    return true;
}

std::optional<std::string> chip_line(const Derby& d) {
    std::string out;
    if (!write_chip_line(out, d)) return std::nullopt;
    return out;
}

// ---- models --------------------------------------------------------------------------------

meshgen::MeshBuilder table_mesh() {
    meshgen::MeshBuilder m;
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 brown = lin(0.45f, 0.3f, 0.18f), green = lin(0.2f, 0.5f, 0.25f), white = lin(0.97f, 0.97f, 0.95f),
                    black = lin(0.05f, 0.05f, 0.05f), orange = lin(1.0f, 0.5f, 0.1f);
    for (const glm::vec2 s : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)})
        meshgen::add_box(m, {2.9f * s.x, 0.25f, 1.0f * s.y}, {0.06f, 0.65f, 0.06f}, level, brown, 1.0f);
    meshgen::add_box(m, {0.0f, 0.86f, 0.0f}, {3.0f, 0.04f, 1.1f}, level, brown, 1.0f);
    meshgen::add_box(m, {0.0f, 0.905f, 0.0f}, {2.95f, 0.005f, 1.05f}, level, green, 1.0f);
    for (int j = 0; j < 6; ++j)
        meshgen::add_box(m, {-0.15f, 0.913f, 0.4f * static_cast<float>(j) - 1.0f}, {2.6f, 0.003f, 0.008f}, level,
                         white, 1.0f);
    meshgen::add_box(m, {-2.5f, 0.9145f, 0.0f}, {0.015f, 0.003f, 1.0f}, level, white, 1.0f);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 2; ++c)
            meshgen::add_box(m, {2.55f + 0.1f * static_cast<float>(c), 0.9145f, 0.2f * static_cast<float>(r) - 0.9f},
                             {0.05f, 0.003f, 0.1f}, level, (r + c) % 2 == 0 ? white : black, 1.0f);
    for (float s : {-1.0f, 1.0f}) meshgen::add_box(m, {3.2f * s, 1.0f, -1.3f}, {0.05f, 1.0f, 0.05f}, level, brown, 1.0f);
    meshgen::add_box(m, {0.0f, 1.75f, -1.3f}, {3.3f, 0.38f, 0.04f}, level, orange, 1.0f);
    const auto lines = landmarks::layout_sign_lines({"SLAKKENRACE", "THE GRAND SNAIL DERBY - $5 A GO"}, 6.0f, 0.62f, 0.04f);
    landmarks::add_block_text(m, lines, {0.0f, 1.75f, -1.255f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.008f, {white});
    return m;
}

void add_shell_ring(meshgen::MeshBuilder& b, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments) {
    meshgen::add_torus(b, centre, rotation, ring_radius, tube_radius, ring_segments, tube_segments,
                       lin(0.97f, 0.95f, 0.85f));
}

meshgen::MeshBuilder snail_mesh(std::size_t i) {
    meshgen::MeshBuilder m;
    const glm::vec4 tan = lin(0.75f, 0.62f, 0.45f), dark_tan = lin(0.55f, 0.45f, 0.3f), eye = lin(1.0f, 1.0f, 1.0f),
                    eye_grey = lin(0.9f, 0.9f, 0.9f), pupil = lin(0.02f, 0.02f, 0.02f);
    meshgen::add_ellipsoid(m, {0.0f, 0.025f, 0.0f}, {0.12f, 0.025f, 0.045f}, 4, 10, tan, dark_tan, 0.0f, 0);
    meshgen::add_ellipsoid(m, {0.1f, 0.05f, 0.0f}, {0.035f, 0.04f, 0.032f}, 4, 8, tan, dark_tan, 0.0f, 0);
    for (float s : {-1.0f, 1.0f}) {
        const glm::quat lean = glm::angleAxis(-0.3f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                               glm::angleAxis(0.25f * s, glm::vec3(1.0f, 0.0f, 0.0f));
        meshgen::add_cylinder(m, {0.115f, 0.1f, 0.015f * s}, lean, 0.006f, 0.006f, 0.035f, 5, tan, tan, false);
        meshgen::add_ellipsoid(m, {0.13f, 0.14f, 0.025f * s}, glm::vec3(0.017f), 4, 8, eye, eye_grey, 0.0f, 0);
        meshgen::add_ellipsoid(m, {0.145f, 0.14f, 0.025f * s}, glm::vec3(0.008f), 3, 6, pupil, pupil, 0.0f, 0);
    }
    const glm::vec4 shell = RACERS[i].colour;
    meshgen::add_ellipsoid(m, {-0.02f, 0.1f, 0.0f}, {0.075f, 0.075f, 0.05f}, 6, 12, shell,
                           shell * glm::vec4(0.6f, 0.6f, 0.6f, 1.0f), 0.0f, 0);
    // The spiral's cream ring sits on each flank of the shell, where it shows.
    for (float s : {-1.0f, 1.0f})
        add_shell_ring(m, {-0.02f, 0.1f, 0.046f * s}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.035f, 0.008f, 14, 5);
    return m;
}

meshgen::MeshBuilder post_mesh(std::size_t i) {
    meshgen::MeshBuilder m;
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    meshgen::add_box(m, {0.0f, 0.55f, 0.0f}, {0.04f, 0.55f, 0.04f}, level, lin(0.45f, 0.3f, 0.18f), 1.0f);
    meshgen::add_box(m, {0.0f, 1.2f, 0.0f}, {0.24f, 0.13f, 0.03f}, level, RACERS[i].colour, 1.0f);
    const auto lines = landmarks::layout_sign_lines({std::to_string(i + 1)}, 0.2f, 0.2f, 0.03f);
    landmarks::add_block_text(m, lines, {0.0f, 1.2f, 0.035f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.01f,
                              {lin(0.97f, 0.97f, 0.95f)});
    return m;
}

}  // namespace snails

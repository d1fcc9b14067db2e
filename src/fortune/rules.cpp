// Madame Dorvela's rules without an app: her eighteen visions, where the tent goes, what it
// looks like, selling a prophecy and judging it.
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <iterator>

#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "engine/render.h"
#include "fortune/fortune.h"
#include "fortune/helpers.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"

namespace fortune {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
const glm::vec3 kPurple{0.7f, 0.48f, 1.0f};
constexpr std::uint32_t kNoArcade = 17;  // "play a game at the arcade": there is no arcade

glm::vec4 lin(glm::vec3 c) { return eng::srgb_to_linear(glm::vec4(c, 1.0f)); }

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float unit_of(std::uint64_t state) { return static_cast<float>(mix(state) >> 40) * (1.0f / 16777216.0f); }

std::uint32_t whole(float t) { return eng::saturating_cast<std::uint32_t>(std::floor(t)); }

}  // namespace

const std::array<ProphecyKind, 18> PROPHECIES{{
    {"a cow. In the air. Higher than a cow should ever be.", "launch a cow",
     [](const economy::Stats& s) { return s.cows; }},
    {"water, and you, arriving in it. Loudly.", "make a splash", [](const economy::Stats& s) { return s.splashes; }},
    {"you, going round and round and ending up where you started. Like life. Like a carousel.",
     "ride the Cow-rousel", [](const economy::Stats& s) { return s.carousel_rides; }},
    {"a vegetable that changes your life. Or at least your wallet.", "harvest something at the volkstuin",
     [](const economy::Stats& s) { return s.garden_harvests; }},
    {"you, falling upwards. Then down. Then up again. The spirits say: boing.", "bounce on a trampoline",
     [](const economy::Stats& s) { return s.tramp_bounces; }},
    {"a snail holding your fate. A slow one. They are all slow ones.", "back a snail at the Slakkenrace",
     [](const economy::Stats& s) { return s.snail_bets; }},
    {"you, flying. Not as a bird. Not in a plane. Under a sheet.", "go paragliding",
     [](const economy::Stats& s) { return s.glides; }},
    {"fire. But the good kind: the kind you put out.", "put out a fire",
     [](const economy::Stats& s) { return s.firesout; }},
    {"someone on the road being very, very cross with you.", "cause some road rage",
     [](const economy::Stats& s) { return s.roadrage; }},
    {"a picture. Of what? The spirits are cropping it.", "post on Zerorivazi",
     [](const economy::Stats& s) { return s.dg_posts; }},
    {"a fish. Wet. Disappointed. Yours.", "catch a fish", [](const economy::Stats& s) { return s.fishcaught; }},
    {"a bell ringing, and it's your doing. Hit it like you mean it.", "ring the High Striker's bell",
     [](const economy::Stats& s) { return s.striker_bells; }},
    {"a tree falling, and you standing near it. Suspiciously near it.", "fell a tree",
     [](const economy::Stats& s) { return s.trees; }},
    {"the stars, watching you. Watch them back.", "find a constellation (the telescope, at night)",
     [](const economy::Stats& s) { return static_cast<std::uint32_t>(std::popcount(s.constellations)); }},
    {"a crash. A big one. And you, walking away from it, whistling.", "crash something",
     [](const economy::Stats& s) { return s.crashes; }},
    {"the police, wanting a word. You, not giving them one.", "escape the police",
     [](const economy::Stats& s) { return s.escapes; }},
    {"sand. A tower. A flag. Then the sea, having opinions.", "finish a sandcastle",
     [](const economy::Stats& s) { return s.sandcastles; }},
    {"a machine eating your coin. Then giving you joy. Or a hat.", "play a game at the arcade",
     [](const economy::Stats& s) { return s.arcade_plays; }},
}};

std::uint32_t pick_prophecy(std::uint32_t told, std::int64_t money, float player_x) {
    const std::uint64_t seed = (std::uint64_t{told} << 17) ^ static_cast<std::uint64_t>(money) ^
                               std::uint64_t{std::bit_cast<std::uint32_t>(player_x)} ^ kGolden;
    std::uint32_t index = static_cast<std::uint32_t>(mix(seed + kGolden) % PROPHECIES.size());
    // A deed the island has no place for passes the pick on to the next row.
    while (index == kNoArcade) index = static_cast<std::uint32_t>((index + 1) % PROPHECIES.size());
    return index;
}

std::string clock_text(float seconds) {
    return fmt::format("{}:{:02}", whole(seconds / 60.0f), whole(std::fmod(seconds, 60.0f)));
}

glm::quat facing_rotation(glm::vec3 x_axis, glm::vec3 z_axis) {
    return glm::quat_cast(glm::mat3(x_axis, glm::vec3(0.0f, 1.0f, 0.0f), z_axis));
}

meshgen::MeshBuilder build_tent_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec3 purple{0.45f, 0.15f, 0.6f}, gold{1.0f, 0.8f, 0.2f}, dark{0.08f, 0.04f, 0.1f}, wood{0.3f, 0.2f, 0.12f};
    const glm::vec4 P = lin(purple), G = lin(gold), D = lin(dark), W = lin(wood);
    const auto rim = [](float a, float y) { return glm::vec3(2.4f * std::cos(a), y, 2.4f * std::sin(a)); };
    const glm::vec3 peak{0.0f, 4.2f, 0.0f};
    for (int j = 0; j < 14; ++j) {
        const float a0 = static_cast<float>(j) * kTwoPi / 14.0f, a1 = a0 + kTwoPi / 14.0f;
        const glm::vec4 c = j % 2 == 0 ? P : G;
        meshgen::add_triangle(m, rim(a0, 2.2f), peak, rim(a1, 2.2f), c);
        meshgen::add_triangle(m, rim(a1, 2.2f), peak, rim(a0, 2.2f), c);
        const float middle = 0.5f * (a0 + a1);
        if (std::fabs(middle - kTwoPi / 4.0f) < 0.4f) continue;  // the door, facing +Z
        meshgen::add_quad(m, rim(a0, -0.3f), rim(a0, 2.2f), rim(a1, 2.2f), rim(a1, -0.3f), c);
        meshgen::add_quad(m, rim(a1, -0.3f), rim(a1, 2.2f), rim(a0, 2.2f), rim(a0, -0.3f), c);
    }
    meshgen::add_cylinder(m, {0.0f, 1.0f, 0.0f}, kLevel, 2.3f, 2.3f, 1.3f, 14, D, D, false);
    meshgen::add_ellipsoid(m, {0.0f, 4.3f, 0.0f}, glm::vec3(0.15f), 4, 8, G, G, 0.0f, 0);
    meshgen::add_cylinder(m, {0.0f, 0.4f, 2.9f}, kLevel, 0.06f, 0.06f, 0.4f, 6, W, W, true);
    meshgen::add_cylinder(m, {0.0f, 0.82f, 2.9f}, kLevel, 0.45f, 0.45f, 0.03f, 16, P, P, true);
    meshgen::add_cylinder(m, {0.0f, 0.88f, 2.9f}, kLevel, 0.12f, 0.12f, 0.04f, 10, G, G, true);
    meshgen::add_ellipsoid(m, {0.0f, 1.07f, 2.9f}, glm::vec3(0.17f), 6, 12, lin({0.75f, 0.85f, 1.0f}),
                           lin({0.55f, 0.45f, 0.9f}), 0.0f, 0);
    meshgen::add_box(m, {1.6f, 0.8f, 3.0f}, {0.04f, 0.8f, 0.04f}, kLevel, W, 1.0f);
    meshgen::add_box(m, {1.6f, 2.0f, 3.0f}, {0.75f, 0.42f, 0.03f}, kLevel, D, 1.0f);
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines({"MADAME", "DORVELA", "FORTUNES $3", "NEVER WRONG*"}, 1.35f, 0.75f, 0.03f);
    landmarks::add_block_text(m, lines, {1.6f, 2.0f, 3.035f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.005f, {G});
    return m;
}

std::optional<TentPick> find_tent_site(const worldgen::IslandLayout& layout, glm::vec2 base,
                                       std::optional<glm::vec3> carousel, const CylinderFree& free) {
    std::uint64_t r = layout.seed ^ 0x9E3779B97F4A8CE2ull;
    const std::size_t w = layout.grid_width, rows = layout.grid_rows;
    for (int i = 0; i < 400; ++i) {
        const float u1 = unit_of(r + kGolden), u2 = unit_of(r + 2 * kGolden);
        r += 2 * kGolden;
        const float a = kTwoPi * u1;
        const float rho = 9.0f + u2 * (17.0f + 0.5f * static_cast<float>(i));
        const glm::vec2 p = base + rho * glm::vec2(std::cos(a), std::sin(a));
        if (carousel && glm::length(glm::vec2(carousel->x, carousel->z) - p) < 13.0f) continue;
        bool ok = true;
        float lowest = 0.0f, highest = 0.0f;
        for (int k = -1; k < 8 && ok; ++k) {
            const float t = static_cast<float>(k) * kTwoPi / 8.0f;
            const glm::vec2 s = k < 0 ? p : p + 3.4f * glm::vec2(std::cos(t), std::sin(t));
            const std::size_t cell = worldgen::nearest_cell(s.y, rows) * w + worldgen::nearest_cell(s.x, w);
            if (cell < layout.occupancy.size() && layout.occupancy[cell] != 0) ok = false;
            if (cell < layout.ground_kinds.size() && (layout.ground_kinds[cell] == worldgen::GroundKind::Road ||
                                                      layout.ground_kinds[cell] == worldgen::GroundKind::Runway))
                ok = false;
            const float h = worldgen::height_at(layout, s.x, s.y);
            lowest = k < 0 ? h : std::min(lowest, h);
            highest = k < 0 ? h : std::max(highest, h);
        }
        if (!ok || !(lowest >= 1.0f) || !(highest - lowest <= 0.6f)) continue;
        if (free && !free(3.6f, 2.2f, {p.x, highest + 2.4f, p.y})) continue;
        glm::vec2 d = base - p;
        const float len = glm::length(d);
        d = len > 0.0f && std::isfinite(len) ? d / len : glm::vec2(1.0f, 0.0f);
        TentPick pick;
        pick.tent = {p.x, highest, p.y};
        pick.teller_spot = {p.x + 3.4f * d.x, highest, p.y + 3.4f * d.y};
        pick.rotation = facing_rotation({d.y, 0.0f, -d.x}, {d.x, 0.0f, d.y});
        return pick;
    }
    return std::nullopt;
}

void FortuneOutput::clear() {
    notices.clear();
    stamps.clear();
    sounds.clear();
    earnings.clear();
}

void consult(Fortune& fortune, economy::Stats& stats, float player_x, FortuneOutput& out) {
    if (fortune.prophecy) {
        const Prophecy& p = *fortune.prophecy;
        out.notices.push_back({fmt::format("ONE PROPHECY AT A TIME. THE UNIVERSE HAS A QUEUE. ({}, {} LEFT)",
                                           PROPHECIES[p.index].goal, clock_text(p.time_left)),
                               1});
        return;
    }
    if (stats.money < PRICE) {
        out.notices.push_back({fmt::format("${}. MADAME DORVELA SEES... THAT YOU CAN'T AFFORD IT.", PRICE), 1});
        return;
    }
    stats.money -= PRICE;
    const std::uint32_t index = pick_prophecy(fortune.told, stats.money, player_x);
    fortune.told += 1;
    const ProphecyKind& row = PROPHECIES[index];
    fortune.prophecy = Prophecy{index, row.counter(stats), kProphecySecs};
    out.stamps.push_back({"MADAME DORVELA SEES...", glm::vec4(kPurple, 1.0f)});
    out.notices.push_back({fmt::format("Madame Dorvela looks into the crystal ball. She sees: {}", row.vision), 2});
    out.notices.push_back({fmt::format("THE PROPHECY: {}. EIGHT MINUTES.", row.goal), 1});
    out.sounds.push_back({std::nullopt, 0.6f, 0.6f, common::Sfx::CarouselWaltz});
}

void judge_prophecy(Fortune& fortune, economy::Stats& stats, float dt, FortuneOutput& out) {
    if (!fortune.prophecy) return;
    Prophecy& p = *fortune.prophecy;
    if (PROPHECIES[p.index].counter(stats) > p.baseline) {
        fortune.prophecy.reset();
        stats.fortunes_true += 1;
        out.stamps.push_back({"THE PROPHECY IS FULFILLED!", glm::vec4(kPurple, 1.0f)});
        out.earnings.push_back({"MADAME DORVELA WAS RIGHT", std::nullopt, 25, false});
        out.sounds.push_back({std::nullopt, 1.0f, 0.8f, common::Sfx::Bell});
        static constexpr std::array<std::string_view, 3> kLines{
            "Madame Dorvela was right. She always is. (Mostly because of you.)",
            "It came true! Madame Dorvela nods, slowly, as if she knew. She did. Probably.",
            "The prophecy is fulfilled. Somewhere, a crystal ball glows smugly."};
        out.notices.push_back({std::string(kLines[stats.fortunes_true % 3]), 2});
        return;
    }
    p.time_left -= dt;
    if (p.time_left > 0.0f) return;
    fortune.prophecy.reset();
    stats.fortunes_false += 1;
    out.notices.push_back({"Madame Dorvela was... wrong. She has never been wrong before. (She has. Often. Don't "
                           "bring it up.)",
                           2});
}

void write_chip_text(std::string& out, const Prophecy& p) {
    out.clear();
    const float t = p.time_left;
    fmt::format_to(std::back_inserter(out), "THE PROPHECY  {}  {}:{:02}", PROPHECIES[p.index].goal,
                   whole(t / 60.0f), whole(std::fmod(t, 60.0f)));
}

}  // namespace fortune

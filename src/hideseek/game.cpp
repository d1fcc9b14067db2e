// Hide and seek's rules: the sign's place and model, where the children hide, a game's frames
// and the chip's line.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "characters/look.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "hideseek/hideseek.h"
#include "landmarks/landmarks.h"
#include "worldgen/queries.h"

namespace hideseek {
namespace {

constexpr float kNearest = 12.0f, kFarthest = 75.0f;
constexpr float kApart = 8.0f;
constexpr std::size_t kMaxKids = 5;
constexpr float kSeekTime = 90.0f;
const glm::vec4 kGoldStamp{1.0f, 0.83f, 0.26f, 1.0f};
const glm::vec4 kBlueStamp{0.38f, 0.82f, 1.0f, 1.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace

SignPlace sign_place(const worldgen::Town& town) {
    const float c = std::cos(town.angle), s = std::sin(town.angle);
    const glm::vec2 u{c - s, s + c};
    SignPlace p;
    p.centre = town.centre + 22.0f * u;
    p.sign = p.centre - 13.0f * u;
    const glm::vec2 d = glm::normalize(p.centre - p.sign);
    p.yaw = std::atan2(-d.x, -d.y) + std::numbers::pi_v<float>;
    return p;
}

meshgen::MeshBuilder sign_mesh() {
    meshgen::MeshBuilder m;
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    meshgen::add_box(m, {0.0f, 0.7f, 0.0f}, {0.05f, 0.7f, 0.05f}, level, lin(0.4f, 0.28f, 0.16f), 1.0f);
    meshgen::add_box(m, {0.0f, 1.45f, 0.0f}, {0.55f, 0.32f, 0.03f}, level, lin(1.0f, 0.85f, 0.3f), 1.0f);
    const auto lines = landmarks::layout_sign_lines({"HIDE AND", "SEEK"}, 0.9f, 0.45f, 0.03f);
    landmarks::add_block_text(m, lines, {0.0f, 1.47f, 0.035f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.006f,
                              {lin(0.8f, 0.15f, 0.4f), lin(0.15f, 0.4f, 0.85f)});
    return m;
}

std::optional<glm::vec3> next_standing_tree(std::span<const TreeSpot> trees, std::size_t& cursor, glm::vec3 centre) {
    while (cursor < trees.size()) {
        const TreeSpot& t = trees[cursor++];
        const float d = glm::length(glm::vec2(t.at.x - centre.x, t.at.z - centre.z));
        if (!t.fallen && t.rooted && d >= kNearest && d < kFarthest) return t.at;
    }
    return std::nullopt;
}

std::vector<Hide> plan_hiding(const worldgen::IslandLayout& layout, glm::vec3 sign, glm::vec3 centre,
                              std::span<const TreeSpot> trees, std::uint32_t games_played) {
    attractions::SplitMix rng{(std::uint64_t{games_played} * 7777u + 3u) ^ 0x9E3779B97F4A7C15ull};
    std::vector<glm::vec3> usable;
    std::size_t cursor = 0;
    while (const std::optional<glm::vec3> t = next_standing_tree(trees, cursor, centre)) usable.push_back(*t);
    for (std::size_t n = usable.size(); n >= 2; --n) std::swap(usable[n - 1], usable[rng.next() % n]);
    std::vector<Hide> hides;
    for (const glm::vec3& t : usable) {
        if (hides.size() >= kMaxKids) break;
        glm::vec2 d{t.x - sign.x, t.z - sign.z};
        const float len = glm::length(d);
        d = len > 0.0f && std::isfinite(len) ? d / len : glm::vec2(1.0f, 0.0f);
        const glm::vec3 h{t.x + 1.1f * d.x, t.y, t.z + 1.1f * d.y};
        const bool crowded = std::any_of(hides.begin(), hides.end(), [&](const Hide& o) {
            return glm::length(h - o.spot) < kApart;
        });
        if (crowded || worldgen::occupied_at(layout, h.x, h.z) != 0) continue;
        const float g = worldgen::pavement_height_at(layout, h.x, h.z).value_or(worldgen::height_at(layout, h.x, h.z));
        Hide hide;
        hide.look = characters::random_look(rng.state);
        hide.spot = {h.x, g, h.z};
        hide.heading = std::atan2(d.x, d.y);
        hides.push_back(hide);
    }
    return hides;
}

void SeekOutput::clear() {
    notices.clear();
    sounds.clear();
    stamps.clear();
    earnings.clear();
    effects.clear();
    found.clear();
    ended.clear();
}

void step_game(HideSeek& h, economy::Stats& stats, std::optional<glm::vec3> seeker, float dt, SeekOutput& out) {
    if (!h.game) return;
    Game& g = *h.game;
    if (g.count_left > 0.0f) {
        const float before = std::ceil(g.count_left);
        g.count_left -= dt;
        if (g.count_left > 0.0f && std::ceil(g.count_left) < before)
            out.notices.push_back(
                {fmt::format("{}...", eng::saturating_cast<std::uint32_t>(std::ceil(g.count_left * 0.25f * 10.0f))), 1});
        if (g.count_left <= 0.0f) out.notices.push_back({"READY OR NOT, HERE I COME!", 0});
        return;
    }
    g.time_left -= dt;
    h.giggle_in -= dt;
    if (seeker && !g.kids.empty()) {
        float nearest = std::numeric_limits<float>::max();
        std::optional<std::size_t> who;
        for (std::size_t i = 0; i < g.kids.size(); ++i) {
            if (g.kids[i].found) continue;
            const float d = glm::length(*seeker - g.kids[i].spot);
            if (d < nearest) {
                nearest = d;
                who = i;
            }
        }
        if (h.giggle_in <= 0.0f && nearest < kGiggleReach && who) {
            h.giggle_in = nearest * 0.25f + 2.0f;
            out.sounds.push_back({g.kids[*who].spot + glm::vec3(0.0f, 1.0f, 0.0f), 0.7f, 1.7f, common::Sfx::Babble});
        }
        for (HiddenKid& k : g.kids) {
            if (k.found || !(glm::length(*seeker - k.spot) < kFindReach)) continue;
            k.found = true;
            stats.kids_found += 1;
            out.found.push_back(k.entity);
            out.effects.push_back({k.spot + glm::vec3(0.0f, 1.2f, 0.0f), glm::vec3(0.0f), 20, 1.0f,
                                   common::FxKind::Confetti});
            out.sounds.push_back({std::nullopt, 1.0f, 1.3f, common::Sfx::Coin});
            out.earnings.push_back({"FOUND ONE", std::nullopt, 20, false});
        }
    }
    const auto found = static_cast<std::size_t>(
        std::count_if(g.kids.begin(), g.kids.end(), [](const HiddenKid& k) { return k.found; }));
    const std::size_t total = g.kids.size();
    if (found == total) {
        const float elapsed = kSeekTime - std::max(g.time_left, 0.0f);
        stats.hide_wins += 1;
        std::int64_t reward = 100;
        if (elapsed < 45.0f) {
            stats.hide_quick += 1;
            reward = 200;
        }
        out.earnings.push_back({"FOUND THEM ALL", std::nullopt, reward, false});
        out.stamps.push_back({fmt::format("FOUND THEM ALL! ({:.0f} s)", elapsed), kGoldStamp});
    } else if (seeker && g.time_left > 0.0f && glm::length(*seeker - h.centre) <= kPlayArea) {
        return;
    } else {
        out.stamps.push_back(
            {fmt::format("{} OF {} FOUND. THE REST ARE STILL OUT THERE. PROBABLY.", found, total), kBlueStamp});
    }
    stats.hide_games += 1;
    for (const HiddenKid& k : g.kids) out.ended.push_back({k.entity, k.found ? 6.0f : 0.5f});
    h.game.reset();
}

void write_seek_line(std::string& out, const Game& g) {
    out.clear();
    if (g.count_left > 0.0f) {
        out += "HIDE AND SEEK: counting... (no peeking)";
        return;
    }
    const auto found = std::count_if(g.kids.begin(), g.kids.end(), [](const HiddenKid& k) { return k.found; });
    fmt::format_to(std::back_inserter(out), "HIDE AND SEEK: {} of {} found   {:.0f} s   (listen for giggling)", found,
                   g.kids.size(), std::max(g.time_left, 0.0f));
}

std::string seek_line(const Game& g) {
    std::string out;
    write_seek_line(out, g);
    return out;
}

}  // namespace hideseek
